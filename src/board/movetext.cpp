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

namespace {

// Whether the move would leave the mover's king attacked, found without
// making it: the occupancy after the move, a captured piece no longer
// attacking.
bool leavesKingAttacked(const Position& pos, Move m) {
    const int us = pos.side, them = pos.xside;
    const int from = moveFrom(m), to = moveTo(m);
    Bitboard occupied = pos.occupied & ~SquareBit[from];
    Bitboard captured = 0;
    int king = movePiece(m) == KING ? to : pos.kingSquare[us];
    if (isCastle(m)) {
        const int rookFrom = castlingRookSquare(pos, m);
        occupied = (occupied & ~SquareBit[rookFrom]) | SquareBit[CastleRookTo[us][fileOf(to)]];
    } else if (isEnPassant(m)) {
        captured = SquareBit[to + EpCaptureOffset[us]];
    } else if (moveCaptured(m)) {
        captured = SquareBit[to];
    }
    occupied = (occupied & ~captured) | SquareBit[to];
    const Bitboard remaining = ~captured;
    const Bitboard queens = pos.pieces[them][QUEEN] & remaining;
    return (PawnAttacks[us][king] & pos.pieces[them][PAWN] & remaining) ||
           (KnightAttacks[king] & pos.pieces[them][KNIGHT] & remaining) ||
           (bishopAttacks(king, occupied) & ((pos.pieces[them][BISHOP] & remaining) | queens)) ||
           (rookAttacks(king, occupied) & ((pos.pieces[them][ROOK] & remaining) | queens)) ||
           (KingAttacks[king] & pos.pieces[them][KING]);
}

// A move of the generated list that keeps the mover's king safe. The list
// rejects impossible geometry and a pawn reaching the last rank without a
// promotion letter.
bool isLegalMove(const Position& pos, Move m) {
    if (!isPseudoLegal(pos, m)) return false;
    MoveEntry list[MAX_MOVES];
    const int count = generateMoves(pos, list, sideInCheck(pos));
    bool listed = false;
    for (int i = 0; i < count && !listed; i++) listed = list[i].move == m;
    return listed && !leavesKingAttacked(pos, m);
}

}  // namespace

int readSquare(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return makeSquare(text[0] - 'a', text[1] - '1');
}

int promotionPieceOf(char letter) {
    switch (letter) {
    case 'q': return QUEEN;
    case 'r': return ROOK;
    case 'b': return BISHOP;
    case 'n': return KNIGHT;
    default: return NO_PIECE;
    }
}

Move legalMoveFromSquares(const Position& pos, int from, int to, int promotion, CastlingText castling) {
    const int piece = pos.board[from];
    if (castling != CastlingText::KingStep && from == pos.kingSquare[pos.side] && !promotion &&
        pos.board[to] == ROOK && colourAt(pos, to) == pos.side) {
        const Move castle = castlingMoveWithRook(pos, to);
        if (castle != MOVE_NONE) return isLegalMove(pos, castle) ? castle : MOVE_NONE;
    }
    Move m = makeMoveCode(from, to, piece, pos.board[to], promotion);
    if (piece == PAWN) {
        if (rankOf(to) - rankOf(from) == 2 || rankOf(from) - rankOf(to) == 2) m |= MOVE_DOUBLE_PUSH;
        if (!pos.board[to] && fileOf(from) != fileOf(to) && pos.epFile)
            m = makeMoveCode(from, to, PAWN, PAWN, promotion) | MOVE_EN_PASSANT;
    } else if (castling == CastlingText::KingStep && piece == KING &&
               (fileOf(to) - fileOf(from) == 2 || fileOf(from) - fileOf(to) == 2)) {
        m |= MOVE_CASTLE;
    }
    return isLegalMove(pos, m) ? m : MOVE_NONE;
}

Move readMoveText(const Position& pos, const char* text, CastlingText castling) {
    if (castling == CastlingText::Sign && (strcmp(text, "O-O") == 0 || strcmp(text, "O-O-O") == 0)) {
        const Move castle = castlingMove(pos, text[3] == '\0');
        return castle != MOVE_NONE && isLegalMove(pos, castle) ? castle : MOVE_NONE;
    }
    const int from = readSquare(text);
    const int to = from < 0 ? -1 : readSquare(text + 2);
    if (to < 0) return MOVE_NONE;
    int promotion = NO_PIECE;
    if (strlen(text) == 5) {
        promotion = promotionPieceOf(text[4]);
        if (promotion == NO_PIECE) return MOVE_NONE;
    }
    return legalMoveFromSquares(pos, from, to, promotion, castling);
}
