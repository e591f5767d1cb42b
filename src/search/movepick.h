// Staged move picker, ordering scores, sort, killers and history.
#pragma once

#include "board/movegen.h"
#include "search/node.h"

struct Worker;

// Ordering scores, shared by the picker and quiescence: the table move
// first, then captures (CAPTURE_BASE plus their victim and promotion weighed
// VICTIM_WEIGHT times the capturing piece, by material value), the killers,
// and quiet moves (QUIET_BASE plus a history counter that stays below the
// killers). The node search never reduces a killer.
const int TT_MOVE_SCORE = 100000;
const int CAPTURE_BASE = 50000;
const int VICTIM_WEIGHT = 16;
const int FIRST_KILLER_SCORE = 45010;
const int SECOND_KILLER_SCORE = 45000;
const int QUIET_BASE = 4000;

// Initialise a ply's picker: stage 1 (not in check) or 9 (in check).
void initPicker(Worker& s, int ply, Move ttMove, bool inCheck);

// Next move of the ply's picker, MOVE_NONE when exhausted; *score gets its
// ordering score. One copy for each node type that walks the picker, so that
// each has one caller, into which the optimiser inlines it.
template <NodeType Type>
Move nextMove(Worker& s, int ply, int* score);

// The move the ply's picker holds ready to return next (it may still be
// skipped as a duplicate), or MOVE_NONE when the next one is not generated yet.
Move peekNextMove(const Worker& s, int ply);

// Descending, not stable: for i in 1..n-1, for j in 0..i-1, swap when score(i) > score(j).
void sortMoves(MoveEntry* entries, int n);

void updateKillersAndHistory(Worker& s, int ply, Move m, int colour, int depth);
void clearKillersAndHistory(Worker& s);
// Clears the killers and halves the history: a helper's start of a search.
void ageKillersAndHistory(Worker& s);
