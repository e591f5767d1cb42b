// Search limits and the time budget.
#pragma once

#include <cstdint>

#include "search/state.h"

// Records the start time, clears the poll counter and stop reason, computes
// the time budget and returns the iteration ceiling; counts the search.
int startSearchClock(Worker& s);

// Microseconds the search has taken: on the wall clock, or, under a node
// rate, its nodes (every thread's) at that rate.
double searchElapsedUs(const Worker& s);

// Nodes of the running (or last) search: every thread's, and in a cluster
// the other processes' too.
uint64_t searchedNodes(const Worker& s);

// Search limit defaults of a new game.
void resetLimits(Worker& s);

// The limits and the input, from pollSearch: `due` when pollInterval calls
// have passed, `before` the poll counter before this call.
int pollLimits(Worker& s, int before, bool due);

// Called at every node: 1 to continue, 0 to stop. Checks the main search's
// stop signal (in a helper thread) and the node limit (of all threads) at
// every call and, every pollInterval calls, the clock and the input. Inline,
// since most calls only count.
inline int pollSearch(Worker& s) {
    // A helper thread stops as soon as the main search has ended.
    if (s.threads.stopSignal && s.threads.stopSignal->load(std::memory_order_relaxed)) {
        s.control.clock.stopReason = StopReason::Limit;
        return 0;
    }
    // With helper threads each node of this thread stands for one node of
    // every thread: this thread gets only its share of the processors, and
    // the input and the clock are still read as often as with one thread.
    const int before = s.control.clock.pollCounter;
    s.control.clock.pollCounter += 1 + s.threads.activeHelpers;
    bool due = false;
    if (uint32_t(s.control.clock.pollCounter) >= uint32_t(s.control.clock.pollInterval)) {
        s.control.clock.pollCounter -= s.control.clock.pollInterval;
        due = true;
    }
    // Between two polls only a node limit needs a look.
    if (!due && s.control.clock.nodeLimit == NO_NODE_LIMIT) return 1;
    return pollLimits(s, before, due);
}
