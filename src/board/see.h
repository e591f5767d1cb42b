// Static exchange evaluation.
#pragma once

#include "board/position.h"

extern const int SeeValue[8];

int see(const Position& pos, Move m);
