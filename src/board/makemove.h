// Incremental make and unmake of moves and null moves.
#pragma once

#include "board/position.h"

extern const int CastleRookFrom[2][8];
extern const int CastleRookTo[2][8];
extern const uint8_t KingMoveCastleMask[2];
extern const int EpCaptureOffset[2];

void makeMove(Position& pos, Move m);
void unmakeMove(Position& pos, Move m);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);
