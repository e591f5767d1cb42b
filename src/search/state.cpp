#include "search/state.h"

#include <cstring>

Worker::Worker() {
    clearPosition(pos);
    memset(stack, 0, sizeof(stack));
    memset(history, 0, sizeof(history));
    memset(rootLines, 0, sizeof(rootLines));
    memset(excludedMoves, 0, sizeof(excludedMoves));
}
