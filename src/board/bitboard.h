// Bit primitives and precomputed attack tables (magic bitboards for sliders).
#pragma once

#include "core/bits.h"  // popCount, lsb, msb and the 32-bit choice
#include "core/types.h"

// Whole ranks and the edge files.
constexpr Bitboard RANK_1 = 0x00000000000000FFULL;
constexpr Bitboard RANK_2 = RANK_1 << 8;
constexpr Bitboard RANK_3 = RANK_1 << 16;
constexpr Bitboard RANK_6 = RANK_1 << 40;
constexpr Bitboard RANK_7 = RANK_1 << 48;
constexpr Bitboard RANK_8 = RANK_1 << 56;
constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;

extern Bitboard SquareBit[64];
extern Bitboard SquareClear[64];
extern Bitboard KingAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard PawnAttacks[2][64];
extern Bitboard Between[64][64];
extern uint8_t LineKind[64][64];  // 0 none, 1 file, 2 rank, 3 diagonal, 4 anti-diagonal

extern Bitboard* RookAttackBase[64];
extern Bitboard* BishopAttackBase[64];
extern Bitboard RookAttackTable[102400];
extern Bitboard BishopAttackTable[5248];

extern const Bitboard RookMask[64];
extern const Bitboard BishopMask[64];
extern const int RookShift[64];
extern const int BishopShift[64];
extern const Bitboard RookMagic[64];
extern const Bitboard BishopMagic[64];

// Fills every table above; same result each time it runs.
void initBoardTables();

inline int popLsb(Bitboard& b) {
    int s = lsb(b);
    b &= b - 1;
    return s;
}

// Index into a square's block of the shared attack table.
inline uint32_t magicIndex(Bitboard occupancy, Bitboard mask, Bitboard magic, int shift) {
    Bitboard m = occupancy & mask;
#if defined(VASKOR_32BIT)
    uint32_t product = (uint32_t(m) * uint32_t(magic)) ^ (uint32_t(m >> 32) * uint32_t(magic >> 32));
    return product >> shift;
#else
    return uint32_t((m * magic) >> shift);
#endif
}

inline Bitboard rookAttacks(int sq, Bitboard occupancy) {
    return RookAttackBase[sq][magicIndex(occupancy, RookMask[sq], RookMagic[sq], RookShift[sq])];
}

inline Bitboard bishopAttacks(int sq, Bitboard occupancy) {
    return BishopAttackBase[sq][magicIndex(occupancy, BishopMask[sq], BishopMagic[sq], BishopShift[sq])];
}

inline Bitboard queenAttacks(int sq, Bitboard occupancy) {
    return rookAttacks(sq, occupancy) | bishopAttacks(sq, occupancy);
}
