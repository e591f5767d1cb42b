// Staged move picker, ordering scores, sort, killers and history.
#pragma once

#include "board/movegen.h"

struct Search;

// Ordering scores the picker gives the two killer moves; the node search
// never reduces a killer.
const int FIRST_KILLER_SCORE = 45010;
const int SECOND_KILLER_SCORE = 45000;

// Ordering values: none, pawn, knight, bishop, rook, queen, king.
extern const int OrderValue[8];

// Initialise a ply's picker: stage 1 (not in check) or 9 (in check).
void initPicker(Search& s, int ply, Move ttMove, bool inCheck);

// Next move of the ply's picker, MOVE_NONE when exhausted; *score gets its ordering score.
Move nextMove(Search& s, int ply, int* score);

// The move the ply's picker holds ready to return next (it may still be
// skipped as a duplicate), or MOVE_NONE when the next one is not generated yet.
Move peekNextMove(const Search& s, int ply);

// Descending, not stable: for i in 1..n-1, for j in 0..i-1, swap when score(i) > score(j).
void sortMoves(MoveEntry* entries, int n);

void updateKillersAndHistory(Search& s, int ply, Move m, int colour, int depth);
void clearKillersAndHistory(Search& s);
