#include "board/bitboard.h"

#include <cstring>

Bitboard SquareBit[64];
Bitboard SquareClear[64];
Bitboard KingAttacks[64];
Bitboard KnightAttacks[64];
Bitboard PawnAttacks[2][64];
Bitboard Between[64][64];
uint8_t LineKind[64][64];

Bitboard* RookAttackBase[64];
Bitboard* BishopAttackBase[64];
Bitboard RookAttackTable[102400];
Bitboard BishopAttackTable[5248];

namespace {

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

void addTarget(Bitboard& set, int file, int rank) {
    if (onBoard(file, rank)) set |= Bitboard(1) << makeSquare(file, rank);
}

int sign(int v) { return (v > 0) - (v < 0); }

// Attacks of a slider along four rays, stopping after the first blocker.
Bitboard slidingAttacks(int sq, Bitboard blockers, const int (*dirs)[2]) {
    Bitboard attacks = 0;
    for (int d = 0; d < 4; d++) {
        int f = fileOf(sq) + dirs[d][0], r = rankOf(sq) + dirs[d][1];
        while (onBoard(f, r)) {
            int target = makeSquare(f, r);
            attacks |= Bitboard(1) << target;
            if ((blockers >> target) & 1) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return attacks;
}

const int RookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BishopDirections[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

void fillSliderTable(Bitboard* table, Bitboard** base, const Bitboard* masks, const Bitboard* magics,
                     const int* shifts, const int (*dirs)[2]) {
    size_t offset = 0;
    for (int sq = 0; sq < 64; sq++) {
        base[sq] = table + offset;
        Bitboard mask = masks[sq];
        Bitboard subset = 0;
        do {
            base[sq][magicIndex(subset, mask, magics[sq], shifts[sq])] = slidingAttacks(sq, subset, dirs);
            subset = (subset - mask) & mask;
        } while (subset);
        offset += size_t(1) << popCount(mask);
    }
}

}  // namespace

void initBoardTables() {
    for (int sq = 0; sq < 64; sq++) {
        SquareBit[sq] = Bitboard(1) << sq;
        SquareClear[sq] = ~SquareBit[sq];
    }
    for (int sq = 0; sq < 64; sq++) {
        int f = fileOf(sq), r = rankOf(sq);
        Bitboard king = 0, knight = 0;
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++)
                if (df || dr) addTarget(king, f + df, r + dr);
        const int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        for (const auto& j : jumps) addTarget(knight, f + j[0], r + j[1]);
        KingAttacks[sq] = king;
        KnightAttacks[sq] = knight;
        PawnAttacks[WHITE][sq] = 0;
        PawnAttacks[BLACK][sq] = 0;
        if (sq < 56) {
            addTarget(PawnAttacks[WHITE][sq], f - 1, r + 1);
            addTarget(PawnAttacks[WHITE][sq], f + 1, r + 1);
        }
        if (sq >= 8) {
            addTarget(PawnAttacks[BLACK][sq], f - 1, r - 1);
            addTarget(PawnAttacks[BLACK][sq], f + 1, r - 1);
        }
    }
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
            uint8_t kind = 0;
            if (a != b) {
                if (df == 0) kind = 1;
                else if (dr == 0) kind = 2;
                else if (df == dr) kind = 3;
                else if (df == -dr) kind = 4;
            }
            LineKind[a][b] = kind;
            Bitboard between = 0;
            if (kind) {
                int sf = sign(df), sr = sign(dr);
                int f = fileOf(a) + sf, r = rankOf(a) + sr;
                while (makeSquare(f, r) != b) {
                    between |= Bitboard(1) << makeSquare(f, r);
                    f += sf;
                    r += sr;
                }
            }
            Between[a][b] = between;
        }
    }
    memset(RookAttackTable, 0, sizeof(RookAttackTable));
    memset(BishopAttackTable, 0, sizeof(BishopAttackTable));
    fillSliderTable(BishopAttackTable, BishopAttackBase, BishopMask, BishopMagic, BishopShift, BishopDirections);
    fillSliderTable(RookAttackTable, RookAttackBase, RookMask, RookMagic, RookShift, RookDirections);
}
