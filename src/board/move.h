// The 32-bit move encoding.
//   bits 0-5 from, 6-11 to, 12-14 piece, 15-17 captured, 18-20 promotion,
//   21 castling, 22 double push, 23 en passant.
#pragma once

#include "core/types.h"

const Move MOVE_CASTLE = 1u << 21;
const Move MOVE_DOUBLE_PUSH = 1u << 22;
const Move MOVE_EN_PASSANT = 1u << 23;

const Move WHITE_SHORT_CASTLE = 0x206184;
const Move WHITE_LONG_CASTLE = 0x206084;
const Move BLACK_SHORT_CASTLE = 0x206FBC;
const Move BLACK_LONG_CASTLE = 0x206EBC;

inline Move makeMoveCode(int from, int to, int piece, int captured = 0, int promotion = 0) {
    return Move(from) | (Move(to) << 6) | (Move(piece) << 12) | (Move(captured) << 15) |
           (Move(promotion) << 18);
}

inline int moveFrom(Move m) { return int(m & 63); }
inline int moveTo(Move m) { return int((m >> 6) & 63); }
inline int movePiece(Move m) { return int((m >> 12) & 7); }
inline int moveCaptured(Move m) { return int((m >> 15) & 7); }
inline int movePromotion(Move m) { return int((m >> 18) & 7); }
inline bool isCastle(Move m) { return (m & MOVE_CASTLE) != 0; }
inline bool isDoublePush(Move m) { return (m & MOVE_DOUBLE_PUSH) != 0; }
inline bool isEnPassant(Move m) { return (m & MOVE_EN_PASSANT) != 0; }

// Lower-case promotion letters and upper-case piece letters, by piece type.
extern const char PromotionLetters[8];  // "0pnbrqk"
extern const char PieceLetters[8];      // "  NBRQK"
