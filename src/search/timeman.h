// Search limits and the time budget.
#pragma once

struct Search;

// Records the start time, clears the poll counter and stop reason, computes
// the time budget and returns the iteration ceiling; counts the search.
int startSearchClock(Search& s);

// Search limit defaults of a new game.
void resetLimits(Search& s);

// Called at every node: 1 to continue, 0 to stop. Checks the main search's
// stop signal (in a helper thread) and the node limit (of all threads) at
// every call and, every pollInterval calls, the clock and the input.
int pollSearch(Search& s);
