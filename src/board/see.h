// Static exchange evaluation.
#pragma once

#include "board/position.h"

extern const int SeeValue[8];

int see(const Position& pos, Move m);

// see(pos, m) >= 0, found with less work.
bool seeNotNegative(const Position& pos, Move m);
