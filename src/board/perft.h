// Perft: the number of legal move sequences of a given length.
#pragma once

#include <cstdint>

#include "board/movegen.h"

const int MAX_PERFT_DEPTH = 127;

// Counts on `pos` (left as it was). A depth of 0 counts like 1.
uint64_t perftCount(Position& pos, int depth);

// The count below each legal move of `pos` (left as it was), in generation
// order: one per move at depth 1 or less. `out` has room for MAX_MOVES;
// returns the number of legal moves.
struct RootMoveCount {
    Move move;
    uint64_t count;
};
int perftRootCounts(Position& pos, int depth, RootMoveCount* out);

struct PerftDetails {
    uint64_t nodes, captures, enPassants, checks, mates, promotions;
};
PerftDetails perftDetailedCount(Position& pos, int depth);
