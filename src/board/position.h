// The board record: redundant bitboards, square board, incremental material,
// phase and keys, and the undo and key history that make-move pushes.
#pragma once

#include "core/types.h"

struct UndoRecord {
    uint64_t key;
    uint64_t pawnKey;
    Move move;  // MOVE_NONE for a null move
    uint8_t castling;
    uint8_t epFile;
    uint8_t halfmoveClock;
    uint8_t phaseClass;
    // Whether the move left the side to move in check: -1 until asked (see
    // sideInCheckAfterLastMove).
    int8_t checkAfter;
};

struct Position {
    Bitboard occupied;
    Bitboard colourPieces[2];
    Bitboard pieces[2][8];
    uint64_t key;
    uint64_t pawnKey;
    int32_t material[2];
    int32_t side;
    int32_t xside;
    int32_t phaseClass;
    int32_t phase[2];
    uint64_t materialSignature;
    uint8_t castling;       // 1 white short, 2 white long, 4 black short, 8 black long
    // The rook each right castles with, by right index (castlingIndex); set
    // with the position and fixed for the game, since a right only ever goes.
    uint8_t castlingRook[4];
    // Some right's king or rook starts off e1/e8 and the corners (Chess960):
    // castling takes the general path.
    uint8_t chess960;
    uint8_t epFile;         // en-passant file + 1, 0 = none
    uint8_t halfmoveClock;  // modulo 256
    int32_t kingSquare[2];
    uint8_t board[64];      // piece type on each square
    int32_t undoCount;
    UndoRecord undo[MAX_UNDO];
    int32_t historyCount;
    uint64_t historyKeys[MAX_UNDO];
};

// Material values by type: none, pawn, knight, bishop, rook, queen, king
// (never captured, never counted). The position's material, the evaluation
// and the move ordering count with this one table; the exchange evaluation
// adds a value for the king.
inline constexpr int PieceValue[8] = {0, 100, 325, 325, 500, 975, 0, 0};
// No pawns and at most this much material in all, a single minor piece:
// neither side can mate.
const int DRAWN_MATERIAL_LIMIT = PieceValue[KNIGHT];
static_assert(PieceValue[KNIGHT] == PieceValue[BISHOP], "a lone minor piece of either kind");
extern const int PhaseWeight[8];
extern const int PhaseClassTable[32];
extern const uint64_t MaterialSignatureUnit[2][8];

extern const uint64_t ZobristPiece[8][2][64];
extern const uint64_t ZobristCastling[16];
extern const uint64_t ZobristEpFile[8];
extern const uint64_t ZobristSide;

// Phase sums above 31 (many promoted pieces) count as the opening class.
inline int phaseClassOf(int phaseSum) {
    return phaseSum < 32 ? PhaseClassTable[phaseSum] : 0;
}

// Number of pieces of a colour and type, read from the material signature.
inline int pieceCount(const Position& pos, int colour, int type) {
    return int((pos.materialSignature >> (colour * 32 + (type - 1) * 4)) & 15);
}

// Index of a castling right: its bit in `castling` is 1 << index.
inline int castlingIndex(int colour, bool kingSide) { return (colour == WHITE ? 0 : 2) + (kingSide ? 0 : 1); }

inline int colourAt(const Position& pos, int sq) {
    return (pos.colourPieces[WHITE] >> sq) & 1 ? WHITE : BLACK;
}

uint64_t computeKey(const Position& pos);
uint64_t computePawnKey(const Position& pos);
void setStartPosition(Position& pos);

// An empty board with white to move and every castling right set: the state
// of a board before anything is set up on it.
void clearPosition(Position& pos);

// The corner rooks of standard chess for every castling right.
void setStandardCastlingRooks(Position& pos);

// Recomputes every redundant field from pieces[][] (used by the FEN reader and tests).
void rebuildDerivedFields(Position& pos);

// True when every redundant field agrees with a fresh computation.
bool positionIsConsistent(const Position& pos);
