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

// One ply's list, with the room the search's staged picker keeps beside it.
struct MoveList {
    uint32_t stage;
    uint32_t index;
    uint32_t badIndex;
    uint32_t ttMove;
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

// Sliders of `colour` that reach `square` along the line joining it to
// `through` (none when the two squares share no line).
inline bool sliderAttacksThrough(const Position& pos, int square, int through, int colour) {
    const int line = LineKind[square][through];
    if (!line) return false;
    const Bitboard queens = pos.pieces[colour][QUEEN];
    if (line <= 2) {
        const Bitboard straight = pos.pieces[colour][ROOK] | queens;
        return straight && (rookAttacks(square, pos.occupied) & straight);
    }
    const Bitboard diagonal = pos.pieces[colour][BISHOP] | queens;
    return diagonal && (bishopAttacks(square, pos.occupied) & diagonal);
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
    return sliderAttacksThrough(pos, pos.kingSquare[pos.xside], moveFrom(m), pos.side);
}

inline bool sideInCheckAfter(const Position& pos, Move m) {
    // Castling moves a rook too, en passant empties a second square.
    if (isCastle(m) || isEnPassant(m)) return sideInCheck(pos);
    const int us = pos.xside, king = pos.kingSquare[pos.side];
    const int to = moveTo(m);
    const int placed = movePromotion(m) ? movePromotion(m) : movePiece(m);
    switch (placed) {
    case PAWN:
        if (PawnAttacks[us][to] & SquareBit[king]) return true;
        break;
    case KNIGHT:
        if (KnightAttacks[to] & SquareBit[king]) return true;
        break;
    case KING:
        if (KingAttacks[to] & SquareBit[king]) return true;
        break;
    default: {
        // A slider reaches the king along a line of its kind with nothing between.
        const int line = LineKind[to][king];
        const bool alongLine = placed == QUEEN ? line != 0 : placed == ROOK ? line == 1 || line == 2 : line >= 3;
        if (alongLine && !(Between[to][king] & pos.occupied)) return true;
        break;
    }
    }
    return sliderAttacksThrough(pos, king, moveFrom(m), us);
}

// Number of legal moves of the side to move (makes and unmakes each).
int countLegalMoves(Position& pos);
