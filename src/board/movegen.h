// Pseudo-legal move generation in a fixed order, attack tests and the
// playability test for stored moves.
#pragma once

#include "board/bitboard.h"
#include "board/move.h"
#include "board/position.h"

struct MoveEntry {
    Move move;
    int32_t score;
};

// One ply's list.
struct MoveList {
    uint32_t count;
    MoveEntry entries[MAX_MOVES];
};

// Each generator writes at most `room` entries and returns how many it wrote.
// Ordinary positions can never fill a list; only positions from a FEN with
// many promoted pieces take the guarded path, which drops what does not fit.
int generateCaptures(const Position& pos, MoveEntry* out, int room = MAX_MOVES);
int generateQuiets(const Position& pos, MoveEntry* out, int room = MAX_MOVES);
int generateEvasions(const Position& pos, MoveEntry* out, int room = MAX_MOVES);
int generateMoves(const Position& pos, MoveEntry* out, bool inCheck, int room = MAX_MOVES);
// The castling moves allowed now (at most two; not in check).
int generateCastlings(const Position& pos, MoveEntry* out);

bool isAttacked(const Position& pos, int square, int byColour);

// Whether `by` attacks the square with the board's pieces but the given
// occupancy (a square about to be emptied or filled).
inline bool attackedWith(const Position& pos, int sq, int by, Bitboard occupied) {
    if (PawnAttacks[by ^ 1][sq] & pos.pieces[by][PAWN]) return true;
    if (KnightAttacks[sq] & pos.pieces[by][KNIGHT]) return true;
    const Bitboard queens = pos.pieces[by][QUEEN];
    if (bishopAttacks(sq, occupied) & (pos.pieces[by][BISHOP] | queens)) return true;
    if (rookAttacks(sq, occupied) & (pos.pieces[by][ROOK] | queens)) return true;
    return (KingAttacks[sq] & pos.pieces[by][KING]) != 0;
}

// The side to move's castling move towards the h-file (kingSide) or the
// a-file when it holds that right (whether it may castle now or not), else
// MOVE_NONE; and the one whose rook stands on the square.
Move castlingMove(const Position& pos, bool kingSide);
Move castlingMoveWithRook(const Position& pos, int rookSquare);
bool isPseudoLegal(const Position& pos, Move m);

inline bool sideInCheck(const Position& pos) {
    return isAttacked(pos, pos.kingSquare[pos.side], pos.xside);
}

// After makeMove: true when the side that moved left its own king attacked.
inline bool moverInCheck(const Position& pos) {
    return isAttacked(pos, pos.kingSquare[pos.xside], pos.side);
}

// Sliders among `straight` and `diagonal` that reach `square` with the given
// occupancy along a line of their kind, when `through` lies on such a line
// from it (none when the two squares share no line).
inline bool slidersAttackThrough(int square, int through, Bitboard occupied, Bitboard straight,
                                 Bitboard diagonal) {
    const int line = LineKind[square][through];
    if (!line) return false;
    if (line <= 2) return straight && (rookAttacks(square, occupied) & straight);
    return diagonal && (bishopAttacks(square, occupied) & diagonal);
}

// The same for the sliders of `colour` on the board.
inline bool colourSlidersAttackThrough(const Position& pos, int square, int through, int colour) {
    const Bitboard queens = pos.pieces[colour][QUEEN];
    return slidersAttackThrough(square, through, pos.occupied, pos.pieces[colour][ROOK] | queens,
                                pos.pieces[colour][BISHOP] | queens);
}

// Whether a piece of `us` of the given type on `to` attacks the king square
// (a slider along a line of its kind with nothing between).
inline bool pieceChecksFrom(int type, int us, int to, int king, Bitboard occupied) {
    switch (type) {
    case PAWN:
        return (PawnAttacks[us][to] & SquareBit[king]) != 0;
    case KNIGHT:
        return (KnightAttacks[to] & SquareBit[king]) != 0;
    case KING:
        return (KingAttacks[to] & SquareBit[king]) != 0;
    default: {
        const int line = LineKind[to][king];
        const bool alongLine = type == QUEEN ? line != 0 : type == ROOK ? line == 1 || line == 2 : line >= 3;
        return alongLine && !(Between[to][king] & occupied);
    }
    }
}

// The same answers as moverInCheck and sideInCheck right after makeMove(m),
// found from the move: before it, the side not to move stood out of check (as
// in every reachable position), and for moverInCheckAfter `wasInCheck` tells
// whether the mover stood in check. Only the moved piece and sliders seen
// through its start square can have changed an answer.
inline bool moverInCheckAfter(const Position& pos, Move m, bool wasInCheck) {
    // A king move, en passant (two squares emptied) or a check before the
    // move: the full test.
    if (wasInCheck || movePiece(m) == KING || isEnPassant(m)) return moverInCheck(pos);
    return colourSlidersAttackThrough(pos, pos.kingSquare[pos.xside], moveFrom(m), pos.side);
}

inline bool sideInCheckAfter(const Position& pos, Move m) {
    // Castling moves a rook too, en passant empties a second square.
    if (isCastle(m) || isEnPassant(m)) return sideInCheck(pos);
    const int us = pos.xside, king = pos.kingSquare[pos.side];
    const int placed = movePromotion(m) ? movePromotion(m) : movePiece(m);
    if (pieceChecksFrom(placed, us, moveTo(m), king, pos.occupied)) return true;
    return colourSlidersAttackThrough(pos, king, moveFrom(m), us);
}

// sideInCheckAfter for the last move made, kept in the move's undo record:
// the search asks once for the check extension and once more in the node
// below, which then reads the answer.
inline bool sideInCheckAfterLastMove(Position& pos) {
    UndoRecord& last = pos.undo[pos.undoCount - 1];
    if (last.checkAfter < 0) last.checkAfter = sideInCheckAfter(pos, last.move) ? 1 : 0;
    return last.checkAfter != 0;
}

// The two answers for a quiet move (no capture, promotion or castling) from
// a position not in check, found before the move is made: whether it would
// leave the mover's king attacked, and whether it would check.
struct QuietMoveTests {
    bool illegal;
    bool givesCheck;
};

inline QuietMoveTests testQuietMove(const Position& pos, Move m) {
    const int us = pos.side, them = pos.xside;
    const int from = moveFrom(m), to = moveTo(m), piece = movePiece(m);
    const Bitboard occupied = pos.occupied ^ SquareBit[from] ^ SquareBit[to];
    QuietMoveTests t;
    if (piece == KING) {
        t.illegal = attackedWith(pos, to, them, occupied);
    } else {
        const Bitboard queens = pos.pieces[them][QUEEN];
        t.illegal = slidersAttackThrough(pos.kingSquare[us], from, occupied, pos.pieces[them][ROOK] | queens,
                                         pos.pieces[them][BISHOP] | queens);
    }
    const int king = pos.kingSquare[them];
    t.givesCheck = pieceChecksFrom(piece, us, to, king, occupied);
    if (!t.givesCheck) {
        // A check uncovered through the start square, a moved slider counted
        // where it lands.
        const Bitboard moved = SquareBit[from] | SquareBit[to];
        const Bitboard queens = pos.pieces[us][QUEEN] ^ (piece == QUEEN ? moved : 0);
        const Bitboard straight = (pos.pieces[us][ROOK] ^ (piece == ROOK ? moved : 0)) | queens;
        const Bitboard diagonal = (pos.pieces[us][BISHOP] ^ (piece == BISHOP ? moved : 0)) | queens;
        t.givesCheck = slidersAttackThrough(king, from, occupied, straight, diagonal);
    }
    return t;
}

// Legal moves: a generated move is legal when, made, it leaves the mover's
// king unattacked. Each test makes and unmakes the move, so the position is
// as it was after every call.
bool leavesKingSafe(Position& pos, Move m);
// The moves of `moves` that are legal, in their order, written to `legal`
// (which may be `moves` itself); returns how many.
int keepLegalMoves(Position& pos, const MoveEntry* moves, int count, MoveEntry* legal);
// Every legal move of the side to move; returns how many.
int generateLegalMoves(Position& pos, MoveEntry* legal);
// Number of legal moves of the side to move.
int countLegalMoves(Position& pos);
