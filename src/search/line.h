// A line of moves with their scores: a node's principal variation, a root
// line, a line shared between threads or processes.
#pragma once

#include <cstdint>

#include "core/types.h"

struct PvEntry {
    Move move;
    int32_t score;
};

struct PvLine {
    PvEntry entries[MAX_PLY];
    uint32_t count;
};

inline void clearPv(PvLine& pv) {
    pv.count = 0;
    pv.entries[0].move = MOVE_NONE;
}

inline void copyLine(PvLine& to, const PvLine& from) {
    uint32_t n = from.count < uint32_t(MAX_PLY) ? from.count : uint32_t(MAX_PLY);
    for (uint32_t i = 0; i < n; i++) to.entries[i] = from.entries[i];
    to.count = n;
}

// A node's line becomes (move, score) followed by its child's line, at most
// MAX_PLY - 1 entries.
inline void extendLine(PvLine& line, Move m, int score, const PvLine& child) {
    uint32_t length = child.count + 1;
    if (length > MAX_PLY - 1) length = MAX_PLY - 1;
    line.entries[0].move = m;
    line.entries[0].score = score;
    for (uint32_t i = 1; i < length; i++) line.entries[i] = child.entries[i - 1];
    line.count = length;
}
