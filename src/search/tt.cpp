// Transposition table: allocation, ageing, probe, store and move planting.
#include "search/tt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TranspositionTable::~TranspositionTable() { release(); }

void TranspositionTable::release() {
    free(raw_);
    raw_ = nullptr;
    entries_ = nullptr;
    allocatedBytes_ = 0;
    entryCount_ = 0;
    indexMask_ = 0;
}

// The replacement slot of a cluster, found in one pass: an empty entry or the
// position's own entry first, else the shallowest stale entry, else the
// shallowest of all (earlier entries win ties). *own tells the first case.
TTEntry* TranspositionTable::replacementSlot(TTEntry* cluster, uint64_t key, bool* own) {
    const uint32_t age = age_ & 31;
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

uint32_t ttTableMegabytes(uint32_t requested) {
    // Larger requests than the build can address are clamped.
    if (requested > TT_MAX_MB) requested = TT_MAX_MB;
    uint32_t mb = 1;
    while (mb < requested && mb <= 16384) mb *= 2;
    return mb;
}

bool TranspositionTable::allocate(uint32_t megabytes) {
    release();
    age_ = 0;

    const uint32_t mb = ttTableMegabytes(megabytes);
    const uint32_t count = mb * 65536u;
    const size_t bytes = size_t(count) * sizeof(TTEntry) + 63;
    void* block = calloc(bytes, 1);
    if (!block) {
        fputs("Hash table : out of memory\n", stderr);
        return false;
    }
    raw_ = block;
    entries_ = reinterpret_cast<TTEntry*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63));
    allocatedBytes_ = bytes;
    entryCount_ = count;
    indexMask_ = count - 4;
    return true;
}

void TranspositionTable::clear() {
    age_ = 0;
    if (raw_) memset(raw_, 0, allocatedBytes_);
}

TTEntry* TranspositionTable::probe(uint64_t key) {
    if (!entries_) return nullptr;
    TTEntry* cluster = clusterOf(key);
    for (int i = 0; i < 4; i++)
        if (cluster[i].key == key) return cluster + i;
    return nullptr;
}

void TranspositionTable::store(uint64_t key, Move move, int score, int depth, int ply, Bound bound) {
    if (!entries_) return;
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

void TranspositionTable::seedMove(uint64_t key, Move move) {
    if (!entries_) return;
    TTEntry* e = probe(key);
    if (e && e->move == move) {
        const Bound bound = ttEntryBound(e->info);
        const int score = ttEntryScore(e->info);
        if (bound == Bound::Exact || (bound == Bound::Upper && score < -MATE_VALUE) ||
            (bound == Bound::Lower && score > MATE_VALUE)) {
            refreshAge(e);
            return;
        }
    }
    bool own;
    e = replacementSlot(clusterOf(key), key, &own);
    e->key = key;
    e->move = move;
    e->info = (age_ & 31) << 11;
}

int ttScoreFromEntry(uint32_t info, int ply) {
    int score = ttEntryScore(info);
    if (score > MATE_BOUND)
        score -= ply;
    else if (score < -MATE_BOUND)
        score += ply;
    return score;
}
