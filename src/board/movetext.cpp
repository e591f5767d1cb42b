#include "board/movetext.h"

#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"

const char PromotionLetters[8] = "0pnbrqk";
const char PieceLetters[8] = "  NBRQK";

void moveToCoordinate(Move m, char* buffer) {
    int from = moveFrom(m), to = moveTo(m);
    char* p = buffer;
    *p++ = char('a' + fileOf(from));
    *p++ = char('1' + rankOf(from));
    *p++ = char('a' + fileOf(to));
    *p++ = char('1' + rankOf(to));
    if (movePromotion(m)) *p++ = PromotionLetters[movePromotion(m)];
    *p = 0;
}

void moveToLongAlgebraic(Move m, char* buffer) {
    char* p = buffer;
    if (m == MOVE_NONE) {
        *p = 0;
        return;
    }
    int from = moveFrom(m), to = moveTo(m);
    if (isCastle(m)) {
        strcpy(buffer, fileOf(to) == 6 ? "O-O" : "O-O-O");
        return;
    }
    if (movePiece(m) != PAWN) *p++ = PieceLetters[movePiece(m)];
    *p++ = char('a' + fileOf(from));
    *p++ = char('1' + rankOf(from));
    *p++ = moveCaptured(m) ? 'x' : '-';
    *p++ = char('a' + fileOf(to));
    *p++ = char('1' + rankOf(to));
    if (isEnPassant(m)) {
        memcpy(p, "e.p", 3);
        p += 3;
    }
    if (movePromotion(m)) {
        *p++ = '=';
        *p++ = PieceLetters[movePromotion(m)];
    }
    *p = 0;
}


void moveToText(const Position& pos, Move m, CastlingText style, char* buffer) {
    if (!isCastle(m) || style == CastlingText::KingStep) {
        moveToCoordinate(m, buffer);
    } else if (style == CastlingText::Sign) {
        strcpy(buffer, fileOf(moveTo(m)) == 6 ? "O-O" : "O-O-O");
    } else {
        moveToCoordinate(makeMoveCode(moveFrom(m), castlingRookSquare(pos, m), KING), buffer);
    }
}
