// King and pawn against king: one bit per position, set when the side with the
// pawn wins with best play.
#pragma once

#include <cstdint>

// Index bits: 0-5 defending king, 6-11 attacking king, 12-13 pawn file (a..d),
// 14-16 pawn rank, 17 set when the pawn side is to move. The pawn moves
// toward rank 8; callers mirror other positions into this form.
const int KPK_INDEX_COUNT = 1 << 18;

// Bit i is bit (i % 8) of byte i / 8.
extern uint8_t KPKBitbase[KPK_INDEX_COUNT / 8];

// Solves every position by retrograde analysis and fills KPKBitbase.
void buildKPKBitbase();

inline int kpkIndex(int attackingKing, int defendingKing, int pawn, bool pawnSideToMove) {
    return defendingKing | (attackingKing << 6) | ((pawn & 7) << 12) | ((pawn >> 3) << 14) |
           (int(pawnSideToMove) << 17);
}

// Squares in the table's form: pawn moving up, on files a to d.
inline bool kpkProbe(int attackingKing, int defendingKing, int pawn, bool pawnSideToMove) {
    int index = kpkIndex(attackingKing, defendingKing, pawn, pawnSideToMove);
    return (KPKBitbase[index >> 3] >> (index & 7)) & 1;
}
