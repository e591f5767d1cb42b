// Perft: the number of legal move sequences of a given length.
#pragma once

#include <cstdint>

#include "board/movegen.h"

const int MAX_PERFT_DEPTH = 127;

// Counts on `pos` (left as it was). A depth of 0 counts like 1.
uint64_t perftCount(Position& pos, int depth);

struct PerftDetails {
    uint64_t nodes, captures, enPassants, checks, mates, promotions;
};
PerftDetails perftDetailedCount(Position& pos, int depth);
