// Recursive principal-variation node search.
#pragma once

#include "core/types.h"

struct Worker;

// Shared by the node search, quiescence and the root search.
// The deepest ply a node may have; deeper ones return a draw score, so that
// the child's entries of the ply tables always exist.
const int MAX_SEARCH_PLY = MAX_PLY - 2;
// The halfmove clock at which the fifty-move rule draws.
const int FIFTY_MOVE_PLIES = 100;
// Rank indices (0 = first rank) of White's and Black's seventh rank: a pawn
// moving there is extended.
const int WHITE_SEVENTH_RANK = 6;
const int BLACK_SEVENTH_RANK = 1;

int search(Worker& s, int depth, int alpha, int beta, bool nullAllowed, int ply);

// Draw by insufficient material: no pawns and at most one minor piece's worth
// of material in all (DRAWN_MATERIAL_LIMIT).
bool insufficientMaterial(const struct Position& pos);
// Repetition within the reversible part of the key history.
bool isRepetition(const struct Position& pos);

// The ply's principal variation becomes (move, score) followed by the next
// ply's, at most 127 entries.
void extendPv(Worker& s, int ply, Move m, int score);
