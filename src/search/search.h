// Recursive principal-variation node search.
#pragma once

#include "core/types.h"

struct Search;

int search(Search& s, int depth, int alpha, int beta, bool nullAllowed, int ply);

// Draw by insufficient material: no pawns and at most 325 of material in all.
bool insufficientMaterial(const struct Position& pos);
// Repetition within the reversible part of the key history.
bool isRepetition(const struct Position& pos);

// The ply's principal variation becomes (move, score) followed by the next
// ply's, at most 127 entries.
void extendPv(Search& s, int ply, Move m, int score);
