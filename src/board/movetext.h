// Move text: coordinate and long algebraic output, coordinate input.
#pragma once

#include "board/move.h"

void moveToCoordinate(Move m, char* buffer);    // e2e4, e7e8q; at least 6 bytes
void moveToLongAlgebraic(Move m, char* buffer); // Nb1-c3, e5xd6e.p, O-O; at least 16 bytes
