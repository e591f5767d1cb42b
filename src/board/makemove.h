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

// The key the position will have after the move, but for castling: the
// castling rook and any change of rights are left out. Cheaper than making
// the move, it lets the search start loading a child's table entry early.
inline uint64_t keyAfterMoveHint(const Position& pos, Move m) {
    const int us = pos.side, them = pos.xside, piece = movePiece(m), to = moveTo(m);
    const int placed = movePromotion(m) ? movePromotion(m) : piece;
    uint64_t key = pos.key ^ ZobristSide ^ ZobristPiece[piece][us][moveFrom(m)] ^ ZobristPiece[placed][us][to];
    // (Masked: a stored move from a key collision may be no move here.)
    if (moveCaptured(m)) key ^= ZobristPiece[moveCaptured(m)][them][isEnPassant(m) ? (to + EpCaptureOffset[us]) & 63 : to];
    if (pos.epFile) key ^= ZobristEpFile[pos.epFile - 1];
    if (isDoublePush(m)) key ^= ZobristEpFile[to & 7];
    return key;
}

void makeMove(Position& pos, Move m);
void unmakeMove(Position& pos, Move m);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);
