// What bounds a search: a plain value that the protocols fill from the front
// end's commands and hand to the engine with each search.
#pragma once

#include <climits>
#include <cstdint>

#include "core/types.h"

// What ends a search besides "stop".
enum class LimitMode { Depth = 0, Nodes = 1, MoveTime = 3, Clock = 5, Infinite = 7 };

// The deepest iteration: deeper ones do not fit the table's depth field.
const int MAX_ITERATION_DEPTH = 127;
// A clock nobody has set yet: five minutes each.
const int DEFAULT_CLOCK_MS = 300000;

struct SearchLimits {
    LimitMode mode = LimitMode::MoveTime;
    int depth = 8;                  // iterations, under LimitMode::Depth
    uint64_t nodes = 2000000;       // under LimitMode::Nodes
    int64_t moveTimeUs = 5000000;   // under LimitMode::MoveTime (and the node limit's clock)
    // The clock's rate in nodes per second (xboard's "nps"): the time a search
    // has taken is then its nodes divided by this rate, for every time limit
    // and for the times it reports; 0: the wall clock.
    uint64_t nodesPerSecond = 0;
    // The chess clock, under LimitMode::Clock: milliseconds left and the
    // increment per move for each colour, and the moves to the next control
    // (0: the rest of the game).
    float timeLeft[2] = {float(DEFAULT_CLOCK_MS), float(DEFAULT_CLOCK_MS)};
    int increment[2] = {0, 0};
    int movesToGo = 40;
    // A mate target ("go mate N"): the search ends once it has proved a mate
    // in at most this many moves for the side to move; 0: none.
    int mateTarget = 0;
    // The root moves a front end asked for ("go searchmoves", xboard's
    // exclusions); none: every move. When none of them is legal, every move
    // is searched.
    Move rootMoves[MAX_MOVES] = {};
    int rootMoveCount = 0;
    // Limits given beside the one that chose the mode ("go wtime 100 btime
    // 100 depth 9"): each applies as well, and whichever is reached first
    // ends the search. The largest value of each type: none.
    int depthCap = INT_MAX;
    uint64_t nodeCap = UINT64_MAX;
    int64_t moveTimeCapUs = INT64_MAX;
};
