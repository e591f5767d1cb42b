// Xboard protocol handler and its game state.
#pragma once

struct Search;

extern int forceMode;
extern int levelMoves;
extern int movesLeft;
extern int userMovesReceived;
extern int firstGoDone;
extern char pendingUserMove[8];

// Returns 1 to go on, 0 to end the program.
int xboardHandleLine(Search& s, char* line);

// Time-control counters of a new game (also used by the deferred reset).
void resetXboardCounters(Search& s);
