// Transposition table: 16-byte entries in 64-byte clusters of four.
#pragma once

#include <cstddef>

#include "core/types.h"

struct TTEntry {
    uint64_t key;   // 0 marks an empty entry
    uint32_t move;
    uint32_t info;  // bits 0-1 bound, 2-10 depth, 11-15 age, 16-31 score
};

inline Bound ttEntryBound(uint32_t info) { return Bound(info & 3); }
inline int ttEntryDepth(uint32_t info) { return int((info >> 2) & 511); }
inline int ttEntryAge(uint32_t info) { return int((info >> 11) & 31); }
inline int ttEntryScore(uint32_t info) { return int(int32_t(info) >> 16); }

// An entry's score seen from a node at `ply` (mate scores back to root distance).
int ttScoreFromEntry(uint32_t info, int ply);

// Largest table the build can address, in MB.
const uint32_t TT_MAX_MB = sizeof(void*) == 4 ? 1024 : 32768;

// Table size in MB for a request: the next power of two, 1 to TT_MAX_MB.
uint32_t ttTableMegabytes(uint32_t requested);

class TranspositionTable {
public:
    TranspositionTable() = default;
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Replaces the table by an empty one of the rounded size. Without memory
    // the engine runs with no table: probes find nothing, stores are dropped.
    bool allocate(uint32_t megabytes);
    void release();
    void clear();
    void newSearch() { age_ = (age_ + 1) & 31; }

    TTEntry* probe(uint64_t key);
    void store(uint64_t key, Move move, int score, int depth, int ply, Bound bound);
    // Makes sure the move is the position's table move, keeping a result that
    // already names it.
    void seedMove(uint64_t key, Move move);
    // Marks an entry as used by the current search.
    void refreshAge(TTEntry* e) { e->info = (e->info & ~(31u << 11)) | ((age_ & 31) << 11); }

    bool present() const { return entries_ != nullptr; }
    uint32_t entryCount() const { return entryCount_; }
    uint32_t age() const { return age_; }
    const TTEntry* entries() const { return entries_; }
    size_t allocatedBytes() const { return allocatedBytes_; }

private:
    TTEntry* clusterOf(uint64_t key) { return entries_ + (uint32_t(key) & indexMask_); }
    TTEntry* replacementSlot(TTEntry* cluster, uint64_t key, bool* own);
    uint32_t packInfo(Bound bound, int depth, int score) const {
        return uint32_t(bound) | ((uint32_t(depth) & 511) << 2) | ((age_ & 31) << 11) |
               (uint32_t(score) << 16);
    }

    void* raw_ = nullptr;
    TTEntry* entries_ = nullptr;
    size_t allocatedBytes_ = 0;
    uint32_t entryCount_ = 0;
    uint32_t indexMask_ = 0;
    uint32_t age_ = 0;
};
