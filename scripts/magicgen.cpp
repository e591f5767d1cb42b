// Finds collision-free magic multipliers for the rook and bishop masks, for
// both indexing schemes (64-bit product, and the 32-bit xor of two 32-bit
// products), and prints them as C++ tables. Run once; the output is pasted
// into src/board/magics.cpp.
//   g++ -O2 -o /tmp/magicgen scripts/magicgen.cpp && /tmp/magicgen > /tmp/magics.txt
#include <cstdint>
#include <cstdio>
#include <vector>

typedef uint64_t U64;

// Fixed seed, so every run prints the same tables.
static U64 rng = 0x9E3779B97F4A7C15ULL;
static U64 next64() {  // xorshift64*
    rng ^= rng >> 12; rng ^= rng << 25; rng ^= rng >> 27;
    return rng * 2685821657736338717ULL;
}
// ANDing three draws leaves each bit set with probability 1/8, giving sparse candidates.
static U64 sparse() { return next64() & next64() & next64(); }

// With maskOnly, each ray stops one square short of the edge and occ is ignored, because edge
// squares never block further travel. Example: a rook on a1 gets b1..g1 and a2..a7, 12 bits.
// Otherwise each ray runs to and includes the first occupied square.
static U64 slide(int sq, U64 occ, const int (*dirs)[2], bool maskOnly) {
    U64 r = 0;
    for (int d = 0; d < 4; d++) {
        int f = sq % 8, k = sq / 8;
        for (;;) {
            f += dirs[d][0]; k += dirs[d][1];
            if (f < 0 || f > 7 || k < 0 || k > 7) break;
            if (maskOnly) {
                int nf = f + dirs[d][0], nk = k + dirs[d][1];
                if (nf < 0 || nf > 7 || nk < 0 || nk > 7) break;
            }
            r |= 1ULL << (k * 8 + f);
            if (!maskOnly && (occ >> (k * 8 + f) & 1)) break;
        }
    }
    return r;
}

static const int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
static const int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

static uint32_t index64(U64 m, U64 magic, int bits) { return uint32_t((m * magic) >> (64 - bits)); }
static uint32_t index32(U64 m, U64 magic, int bits) {
    // Multiplies the low halves and the high halves separately in 32 bits, XORs the two products,
    // and keeps the top bits.
    uint32_t p = (uint32_t(m) * uint32_t(magic)) ^ (uint32_t(m >> 32) * uint32_t(magic >> 32));
    return p >> (32 - bits);
}

static U64 find(int sq, bool rook, bool scheme32) {
    const int (*dirs)[2] = rook ? RookDirs : BishopDirs;
    U64 mask = slide(sq, 0, dirs, true);
    int bits = __builtin_popcountll(mask);
    std::vector<U64> occ, att;
    U64 s = 0;
    // Carry-Rippler loop: (s - mask) & mask steps through every subset of mask and returns to 0
    // after 2^bits of them, for example 4096 for the a1 rook.
    do { occ.push_back(s); att.push_back(slide(sq, s, dirs, false)); s = (s - mask) & mask; } while (s);
    std::vector<U64> used(1u << bits);
    // Tagging each slot with the try number marks it stale without clearing the table on each
    // attempt.
    std::vector<int> stamp(1u << bits, -1);
    for (int tries = 0;; tries++) {
        U64 magic = sparse();
        // A cheap filter that skips 64-bit candidates whose product leaves fewer than 6 bits in
        // the top byte.
        if (!scheme32 && __builtin_popcountll((mask * magic) & 0xFF00000000000000ULL) < 6) continue;
        bool ok = true;
        for (size_t i = 0; i < occ.size() && ok; i++) {
            uint32_t idx = scheme32 ? index32(occ[i], magic, bits) : index64(occ[i], magic, bits);
            // Two occupancies may share an index when their attack sets are equal; only differing
            // sets reject the magic.
            if (stamp[idx] != tries) { stamp[idx] = tries; used[idx] = att[i]; }
            else if (used[idx] != att[i]) ok = false;
        }
        if (ok) return magic;
    }
}

int main() {
    const char* names[2] = {"64", "32"};
    for (int scheme = 0; scheme < 2; scheme++) {
        for (int rook = 1; rook >= 0; rook--) {
            printf("// %s magics, %s indexing\n", rook ? "Rook" : "Bishop", names[scheme]);
            for (int sq = 0; sq < 64; sq++)
                printf("    0x%016llXULL,%s", (unsigned long long)find(sq, rook, scheme == 1), sq % 4 == 3 ? "\n" : "");
        }
    }
}
