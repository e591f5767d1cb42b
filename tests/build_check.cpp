// Checks one build's own arithmetic (software or hardware population count,
// 64-bit or 32-bit magic indexing) without GoogleTest, so that the 32-bit
// program's library is checked too: bit primitives, every attack table
// against a slow reference, and perft counts.
#include <cstdio>
#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/perft.h"
#include "engine_probe.h"
#include "search/state.h"
#include "silent_search.h"

namespace {

// Counts every failed check; main turns any nonzero count into exit status 1.
int failures = 0;

// Every failure is counted, but only the first 19 are printed, each with one number (a bitboard,
// square or node count), so a broken table does not flood the output.
void check(bool ok, const char* what, long long detail = 0) {
    if (!ok) {
        failures++;
        if (failures < 20) printf("FAILED: %s (%lld)\n", what, detail);
    }
}

// A fixed seed makes every run draw the same sequence, so a reported failure can be reproduced.
uint64_t rngState = 0x1234567887654321ULL;
// Three shift-and-xor steps on the state, then a multiply on the value returned; the state itself
// is never multiplied.
uint64_t random64() {
    rngState ^= rngState >> 12;
    rngState ^= rngState << 25;
    rngState ^= rngState >> 27;
    return rngState * 2685821657736338717ULL;
}

// Reference attacks found by walking each ray one square at a time: directions 0 to 3 are the
// rook's and 4 to 7 the bishop's. A blocker's square is included and then ends the ray. Example: a
// rook on square 0 with square 1 occupied gets square 1 plus squares 8, 16, up to 56.
Bitboard slowSlider(int sq, Bitboard occupied, bool rook) {
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    Bitboard result = 0;
    for (int d = rook ? 0 : 4; d < (rook ? 4 : 8); d++) {
        int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            result |= Bitboard(1) << (r * 8 + f);
            if ((occupied >> (r * 8 + f)) & 1) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return result;
}

int slowPopCount(Bitboard b) {
    int n = 0;
    for (int i = 0; i < 64; i++) n += int((b >> i) & 1);
    return n;
}


SilentEngine engineForChecks;

void checkBitPrimitives() {
    check(popCount(0) == 0, "popCount(0)");
    check(popCount(~Bitboard(0)) == 64, "popCount(all)");
    for (int i = 0; i < 100000; i++) {
        // Anding two draws leaves about a quarter of the bits set, which gives sparser boards than
        // raw values.
        Bitboard b = random64() & random64();
        check(popCount(b) == slowPopCount(b), "popCount", (long long)b);
        if (b) {
            // The lowest and highest set bits are found by plain scanning as references; this runs
            // only for nonzero b, because on zero the scans would not stop.
            int low = 0, high = 63;
            while (!((b >> low) & 1)) low++;
            while (!((b >> high) & 1)) high--;
            check(lsb(b) == low, "lsb", (long long)b);
            check(msb(b) == high, "msb", (long long)b);
        }
    }
    for (int sq = 0; sq < 64; sq++) {
        check(lsb(Bitboard(1) << sq) == sq && msb(Bitboard(1) << sq) == sq, "single-bit scans", sq);
    }
}

void checkAttackTables() {
    for (int sq = 0; sq < 64; sq++) {
        check(rookAttacks(sq, 0) == slowSlider(sq, 0, true), "rook empty board", sq);
        check(bishopAttacks(sq, 0) == slowSlider(sq, 0, false), "bishop empty board", sq);
        // Every odd iteration ands in a third draw, so about one square in eight is occupied
        // instead of one in four, and both crowded and sparse blockers are tried.
        for (int i = 0; i < 3000; i++) {
            Bitboard occupied = random64() & random64();
            if (i & 1) occupied &= random64();
            check(rookAttacks(sq, occupied) == slowSlider(sq, occupied, true), "rook attacks", sq);
            check(bishopAttacks(sq, occupied) == slowSlider(sq, occupied, false), "bishop attacks", sq);
        }
    }
}

struct PerftCase {
    const char* fen;
    int depth;
    uint64_t nodes;
};

void checkPerft() {
    const PerftCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
    };
    for (const PerftCase& c : cases) {
        // Each position is loaded into the shared silent engine's main worker; a FEN that cannot
        // be read counts as one failure, and its perft is skipped.
        bool read = readFEN(EngineProbe::mainWorker(engineForChecks).pos, c.fen);
        check(read, c.fen);
        if (!read) continue;
        uint64_t nodes = perftCount(EngineProbe::mainWorker(engineForChecks).pos, c.depth);
        check(nodes == c.nodes, c.fen, (long long)nodes);
    }
}

}  // namespace

// The board tables must be built before any check runs.
int main() {
    initBoardTables();
    checkBitPrimitives();
    checkAttackTables();
    checkPerft();
    printf("%s: %d failed\n", failures ? "build check FAILED" : "build check passed", failures);
    return failures ? 1 : 0;
}
