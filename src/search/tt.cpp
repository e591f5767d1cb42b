// Transposition table: allocation, ageing, probe, store and move planting.
#include "search/tt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/state.h"
#include "protocol/session.h"

TranspositionTable::~TranspositionTable() {
    free(raw);
    raw = nullptr;
    entries = nullptr;
}

namespace {

void releaseTable() {
    TranspositionTable& tt = transTable;
    free(tt.raw);
    tt.raw = nullptr;
    tt.entries = nullptr;
    tt.allocatedBytes = 0;
    tt.entryCount = 0;
    tt.indexMask = 0;
}

inline TTEntry* clusterOf(uint64_t key) {
    return transTable.entries + (uint32_t(key) & transTable.indexMask);
}

// The replacement slot of a cluster, found in one pass: an empty entry or the
// position's own entry first, else the shallowest stale entry, else the
// shallowest of all (earlier entries win ties). *own tells the first case.
inline TTEntry* replacementSlot(TTEntry* cluster, uint64_t key, bool* own) {
    const uint32_t age = transTable.ttAge & 31;
    TTEntry* stale = nullptr;
    TTEntry* shallowest = nullptr;
    for (int i = 0; i < 4; i++) {
        TTEntry* e = cluster + i;
        if (e->key == 0 || e->key == key) {
            *own = true;
            return e;
        }
        int depth = ttEntryDepth(e->info);
        if (uint32_t(ttEntryAge(e->info)) != age &&
            (!stale || depth < ttEntryDepth(stale->info)))
            stale = e;
        if (!shallowest || depth < ttEntryDepth(shallowest->info)) shallowest = e;
    }
    *own = false;
    return stale ? stale : shallowest;
}

inline uint32_t packInfo(int bound, int depth, int score) {
    return uint32_t(bound) | ((uint32_t(depth) & 511) << 2) | ((transTable.ttAge & 31) << 11) |
           (uint32_t(score) << 16);
}

inline void refreshAge(TTEntry* e) {
    e->info = (e->info & ~(31u << 11)) | ((transTable.ttAge & 31) << 11);
}

}  // namespace

uint32_t ttTableMegabytes(uint32_t requested) {
    // Larger requests than the build can address are clamped.
    if (requested > TT_MAX_MB) requested = TT_MAX_MB;
    uint32_t mb = 1;
    while (mb < requested && mb <= 16384) mb *= 2;
    return mb;
}

bool ttAllocate(uint32_t megabytes) {
    TranspositionTable& tt = transTable;
    releaseTable();
    tt.ttAge = 0;

    const uint32_t mb = ttTableMegabytes(megabytes);
    const uint32_t count = mb * 65536u;
    const size_t bytes = size_t(count) * sizeof(TTEntry) + 63;
    void* block = calloc(bytes, 1);
    if (!block) {
        // Without a table, probes find nothing and stores are dropped.
        fputs("Hash table : out of memory\n", stderr);
        return false;
    }
    tt.raw = block;
    tt.entries = reinterpret_cast<TTEntry*>((reinterpret_cast<uintptr_t>(block) + 63) &
                                            ~uintptr_t(63));
    tt.allocatedBytes = bytes;
    tt.entryCount = count;
    tt.indexMask = count - 4;
    return true;
}

void initTables(Search& s, uint32_t megabytes) {
    static bool fixedTablesBuilt = false;
    if (!fixedTablesBuilt) {
        initBoardTables();
        initEvalTables();
        fixedTablesBuilt = true;
    }
    s.pos.undoCount = 0;
    s.pos.historyCount = 0;
    ttAllocate(megabytes);
    pawnTableAllocate();
}

void ttClear() {
    transTable.ttAge = 0;
    if (transTable.raw) memset(transTable.raw, 0, transTable.allocatedBytes);
}

void ttFree(Search& s) {
    quitReset(s);
    s.pos.historyCount = 0;
    releaseTable();
    pawnTableFree();
}

void ttNewSearch() { transTable.ttAge = (transTable.ttAge + 1) & 31; }

TTEntry* ttProbe(uint64_t key) {
    if (!transTable.entries) return nullptr;
    TTEntry* cluster = clusterOf(key);
    for (int i = 0; i < 4; i++)
        if (cluster[i].key == key) return cluster + i;
    return nullptr;
}

void ttStore(uint64_t key, Move move, int score, int depth, int ply, int bound) {
    if (!transTable.entries) return;
    bool own;
    TTEntry* e = replacementSlot(clusterOf(key), key, &own);
    // A result without a move keeps the move already known for the position.
    if (own && move == MOVE_NONE) move = e->move;
    // Mate scores are kept as distances from this node.
    if (score > MATE_BOUND)
        score += ply;
    else if (score < -MATE_BOUND)
        score -= ply;
    e->key = key;
    e->move = move;
    e->info = packInfo(bound, depth, score);
}

void ttSeedMove(uint64_t key, Move move) {
    if (!transTable.entries) return;
    TTEntry* e = ttProbe(key);
    if (e && e->move == move) {
        const int bound = ttEntryBound(e->info);
        const int score = ttEntryScore(e->info);
        if (bound == Exact || (bound == UpperBound && score < -MATE_VALUE) ||
            (bound == LowerBound && score > MATE_VALUE)) {
            refreshAge(e);
            return;
        }
    }
    bool own;
    e = replacementSlot(clusterOf(key), key, &own);
    e->key = key;
    e->move = move;
    e->info = (transTable.ttAge & 31) << 11;
}

int ttScoreFromEntry(uint32_t info, int ply) {
    int score = ttEntryScore(info);
    if (score > MATE_BOUND)
        score -= ply;
    else if (score < -MATE_BOUND)
        score += ply;
    return score;
}

void ttRefreshAge(TTEntry* e) { refreshAge(e); }
