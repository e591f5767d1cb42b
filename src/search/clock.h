// A search's clock and stop state: when it started, the time it may take,
// why it stopped, and whether it is pondering. The main search's clock is
// driven by the engine's actions (stop, ponder hit, abort) and by the poll.
#pragma once

#include <cstdint>

#include "core/console.h"  // the clock's time type

// Why a search stops: its limit (or "stop"), the end of pondering (the
// opponent's move differs, or "stop" during a ponder search), or an abort
// (quit, a new game, lines that need the board).
enum class StopReason { None = 0, Limit = 1, PonderEnd = 2, Abort = 3 };

// Nodes between two looks at the clock and the input.
const int POLL_INTERVAL = 30000;
// A search that no node count ends.
const uint64_t NO_NODE_LIMIT = UINT64_MAX;

struct SearchClock {
    timeval startTime = {0, 0};
    uint64_t budgetUs = 7500;  // held in 64 bits so large clocks never wrap
    StopReason stopReason = StopReason::None;
    bool pondering = false;
    // The clock stops a search only once its first iteration has chosen a
    // move: a player short of time still answers with a legal move.
    bool armed = true;
    // The node count that ends the search (every thread's nodes; set when it
    // starts), and whether it did.
    uint64_t nodeLimit = NO_NODE_LIMIT;
    bool nodeLimitReached = false;
    // After two seconds the search also reports each iteration's start and
    // the root move it is on.
    bool twoSecondsElapsed = false;
    // Nodes between two looks at the clock and the input: POLL_INTERVAL, or
    // fewer under a node rate, whose clock advances by nodes (set when the
    // search starts).
    int pollInterval = POLL_INTERVAL;
    int pollCounter = 0;
    // Searches since the game began: the first ones get more time.
    int searchesThisGame = 0;

    bool stopped() const { return stopReason != StopReason::None; }
};
