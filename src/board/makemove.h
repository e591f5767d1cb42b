// Incremental make and unmake of moves and null moves.
#pragma once

#include "board/move.h"
#include "board/position.h"

extern const int CastleRookFrom[2][8];
extern const int CastleRookTo[2][8];
extern const uint8_t KingMoveCastleMask[2];
extern const int EpCaptureOffset[2];

// Start square of the rook that a castling move takes along: the corner in
// standard chess, the right's rook in a Chess960 position.
inline int castlingRookSquare(const Position& pos, Move castle) {
    const int us = rankOf(moveFrom(castle)) == 0 ? WHITE : BLACK;
    const int kingFile = fileOf(moveTo(castle));
    if (!pos.chess960) return CastleRookFrom[us][kingFile];
    return pos.castlingRook[castlingIndex(us, kingFile == 6)];
}

void makeMove(Position& pos, Move m);
void unmakeMove(Position& pos, Move m);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);
