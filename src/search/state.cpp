/*
 * Starts a worker from an empty position, with its ply stack, history table, root lines and
 * excluded moves zeroed.
 */
#include "search/state.h"

#include <cstring>

Worker::Worker() {
    clearPosition(pos);
    memset(stack, 0, sizeof(stack));
    memset(history, 0, sizeof(history));
    memset(root.lines, 0, sizeof(root.lines));
    memset(root.excludedMoves, 0, sizeof(root.excludedMoves));
}
