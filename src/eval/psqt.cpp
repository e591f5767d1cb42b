#include "eval/psqt.h"

#include <cstring>

#include "core/types.h"

int PieceSquareMg[2][8][64];
int PieceSquareEg[2][8][64];

namespace {

// White's values, written as the board is seen: rank 8 on the first line.
const int PawnMg[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,  10,  10,   0,   0,   0,
     -4,  -2,  -2,  20,  20,  -2,  -2,  -4,
     -2,  -1,  -1,  10,  10,  -1,  -1,  -2,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

const int KnightMg[64] = {
    -40, -24, -20, -20, -20, -20, -24, -40,
    -24,  -8,   0,   0,   0,   0,  -8, -24,
    -20,   2,   2,   2,   2,   2,   2, -20,
    -20,   2,   4,   4,   4,   4,   2, -20,
    -20,   2,   8,   8,   8,   8,   2, -20,
    -20,   2,   8,   8,   8,   8,   2, -20,
    -24,  -8,   4,   4,   4,   4,  -8, -24,
    -40, -24, -20, -20, -20, -20, -24, -40,
};

const int BishopMg[64] = {
    -40,  -8,  -8,  -8,  -8,  -8,  -8, -40,
     -8,   0,   0,   0,   0,   0,   0,  -8,
     -8,   2,   2,   2,   2,   2,   2,  -8,
     -8,   2,   4,   4,   4,   4,   2,  -8,
     -8,   2,   6,   8,   8,   6,   2,  -8,
     -8,   2,   6,   8,   8,   6,   2,  -8,
     -8,   8,   4,   4,   4,   4,   8,  -8,
    -40,  -8,  -8,  -8,  -8,  -8,  -8, -40,
};

const int RookMgByFile[8] = {-4, -2, -1, 0, 0, -1, -2, -4};

const int KingMg[64] = {
    -32, -32, -32, -32, -32, -32, -32, -32,
    -32, -32, -32, -32, -32, -32, -32, -32,
    -32, -32, -32, -32, -32, -32, -32, -32,
    -32, -32, -32, -32, -32, -32, -32, -32,
    -32, -32, -32, -32, -32, -32, -32, -32,
    -32, -32, -32, -32, -32, -32, -32, -32,
    -16, -16, -16, -16, -16, -16, -16, -16,
     -8,  32,  32,  -8,   0,  -8,  32,  -8,
};

// Knights and bishops share one endgame table.
const int MinorEg[64] = {
    -40, -16,  -8,  -8,  -8,  -8, -16, -40,
    -16,   0,   2,   2,   2,   2,   0, -16,
     -8,   2,   2,   4,   4,   2,   2,  -8,
     -8,   2,   4,   8,   8,   4,   2,  -8,
     -8,   2,   4,   8,   8,   4,   2,  -8,
     -8,   2,   2,   4,   4,   2,   2,  -8,
    -16,   0,   2,   2,   2,   2,   0, -16,
    -40, -16,  -8,  -8,  -8,  -8, -16, -40,
};

const int QueenEg[64] = {
    -32, -16,  -2,  -2,  -2,  -2, -16, -32,
    -16,   0,   8,   8,   8,   8,   0, -16,
     -2,   8,  10,  12,  12,  10,   8,  -2,
     -2,   8,  12,  16,  16,  12,   8,  -2,
     -2,   8,  12,  16,  16,  12,   8,  -2,
     -2,   8,  10,  12,  12,  10,   8,  -2,
    -16,   0,   8,   8,   8,   8,   0, -16,
    -32, -16,  -2,  -2,  -2,  -2, -16, -32,
};

const int KingEg[64] = {
    -50, -30, -30, -30, -30, -30, -30, -50,
    -30,   0,   0,   0,   0,   0,   0, -30,
    -30,   0,  16,  16,  16,  16,   0, -30,
    -30,   0,  16,  32,  32,  16,   0, -30,
    -30,   0,  16,  32,  32,  16,   0, -30,
    -30,   0,  16,  16,  16,  16,   0, -30,
    -30,   0,   0,   0,   0,   0,   0, -30,
    -50, -30, -30, -30, -30, -30, -30, -50,
};

// A table written rank 8 first holds White's value for square s at s ^ 56;
// Black's value for s is White's for s ^ 56, that is the entry at s.
void fill(int (&dest)[2][8][64], int type, const int* drawn) {
    for (int sq = 0; sq < 64; sq++) {
        dest[WHITE][type][sq] = drawn[sq ^ 56];
        dest[BLACK][type][sq] = drawn[sq];
    }
}

}  // namespace

void initPieceSquareTables() {
    std::memset(PieceSquareMg, 0, sizeof PieceSquareMg);
    std::memset(PieceSquareEg, 0, sizeof PieceSquareEg);

    int rookMg[64];
    for (int sq = 0; sq < 64; sq++) rookMg[sq] = RookMgByFile[fileOf(sq)];

    fill(PieceSquareMg, PAWN, PawnMg);
    fill(PieceSquareMg, KNIGHT, KnightMg);
    fill(PieceSquareMg, BISHOP, BishopMg);
    fill(PieceSquareMg, ROOK, rookMg);
    fill(PieceSquareMg, KING, KingMg);

    fill(PieceSquareEg, KNIGHT, MinorEg);
    fill(PieceSquareEg, BISHOP, MinorEg);
    fill(PieceSquareEg, QUEEN, QueenEg);
    fill(PieceSquareEg, KING, KingEg);
}
