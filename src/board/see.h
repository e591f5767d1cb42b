// Static exchange evaluation.
#pragma once

#include "board/position.h"

// Exchange values: the material values, and for the king a value above all
// the other pieces together.
extern const int SeeValue[8];

int see(const Position& pos, Move m);

// see(pos, m) >= 0, found with less work.
bool seeNotNegative(const Position& pos, Move m);
