// Bit primitives on 64-bit boards: population count and bit scans, in the
// form each processor does them best. Inline and free of any indirection:
// the move generator and the evaluation call them at every node.
#pragma once

#include "core/types.h"

// 32-bit x86: the scans and the board's magic indexing work on 32-bit halves.
#if defined(__i386__)
#define VASKOR_32BIT 1
#endif

// The compiler's count where it is one instruction: the x86 popcnt program,
// and every processor outside x86 (AArch64 has its own count). The other x86
// programs count in software, for processors without the instruction.
#if defined(VASKOR_HW_POPCNT) || !(defined(__x86_64__) || defined(__i386__))
#define VASKOR_BUILTIN_POPCOUNT 1
#endif

inline int popCount(Bitboard b) {
#if defined(VASKOR_BUILTIN_POPCOUNT)
    return __builtin_popcountll(b);
#elif defined(VASKOR_32BIT)
    // Same steps as the 64-bit software count, on the two 32-bit halves.
    uint32_t lo = uint32_t(b), hi = uint32_t(b >> 32);
    lo -= (lo >> 1) & 0x55555555u;
    hi -= (hi >> 1) & 0x55555555u;
    lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
    hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
    lo = (lo + (lo >> 4)) & 0x0F0F0F0Fu;
    hi = (hi + (hi >> 4)) & 0x0F0F0F0Fu;
    return int(((lo + hi) * 0x01010101u) >> 24);
#else
    b -= (b >> 1) & 0x5555555555555555ULL;
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#endif
}

// Index of the lowest set bit; b must not be empty.
inline int lsb(Bitboard b) {
#if defined(VASKOR_32BIT)
    uint32_t lo = uint32_t(b);
    return lo ? __builtin_ctz(lo) : 32 + __builtin_ctz(uint32_t(b >> 32));
#else
    return __builtin_ctzll(b);
#endif
}

// Index of the highest set bit; b must not be empty.
inline int msb(Bitboard b) {
#if defined(VASKOR_32BIT)
    uint32_t hi = uint32_t(b >> 32);
    return hi ? 63 - __builtin_clz(hi) : 31 - __builtin_clz(uint32_t(b));
#else
    return 63 - __builtin_clzll(b);
#endif
}
