#include "search/state.h"

#include <cstring>

Worker::Worker() {
    clearPosition(pos);
    memset(moveLists, 0, sizeof(moveLists));
    memset(nodeFlags, 0, sizeof(nodeFlags));
    memset(pvTable, 0, sizeof(pvTable));
    memset(killers, 0, sizeof(killers));
    memset(history, 0, sizeof(history));
    memset(rootLines, 0, sizeof(rootLines));
    memset(excludedMoves, 0, sizeof(excludedMoves));
}
