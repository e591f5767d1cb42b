// Transposition table: 16-byte entries in 64-byte clusters of four, shared by
// every search thread without a lock.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/outbox.h"
#include "core/types.h"

// One entry as a value: the position's key (0 marks an empty entry), its move
// and the packed result.
struct TTEntry {
    uint64_t key;
    uint32_t move;
    uint32_t info;  // bits 0-1 bound, 2-10 depth, 11-15 age, 16-31 score
};

// The fields of `info`: the bound in the low bits, then the depth (quarter
// plies), the age (the search that wrote or used the entry, counted modulo
// 32) and the score (signed) in the high half.
const uint32_t TT_BOUND_MASK = 3;
const int TT_DEPTH_SHIFT = 2;
const uint32_t TT_DEPTH_MASK = 511;
const int TT_AGE_SHIFT = 11;
const uint32_t TT_AGE_MASK = 31;
const int TT_SCORE_SHIFT = 16;

// Entries of a cluster, the entries a position may occupy.
const int TT_CLUSTER_SIZE = 4;

inline Bound ttEntryBound(uint32_t info) { return Bound(info & TT_BOUND_MASK); }
inline int ttEntryDepth(uint32_t info) { return int((info >> TT_DEPTH_SHIFT) & TT_DEPTH_MASK); }
inline int ttEntryAge(uint32_t info) { return int((info >> TT_AGE_SHIFT) & TT_AGE_MASK); }
inline int ttEntryScore(uint32_t info) { return int(int32_t(info) >> TT_SCORE_SHIFT); }

// An entry's score seen from a node at `ply` (mate scores back to root distance).
int ttScoreFromEntry(uint32_t info, int ply);

// Where one entry lives: the data word (move, table generation, info) and
// the key XOR the data, two atomic words read and written with relaxed order.
// Two threads writing the same slot at once can leave one's key word beside
// the other's data word; the key read back from such a torn slot then matches
// no position, so a reader never takes it for an entry. The generation (bits
// 24-31, above the move's 24 bits) names the clearing of the table the entry
// was written after: an entry of another generation reads as empty, which
// makes clearing a table of any size one counter step.
class TTSlot {
public:
    static const uint32_t MOVE_MASK = 0xFFFFFF;
    static const int GENERATION_SHIFT = 24;
    static const uint32_t GENERATION_MASK = 0xFF;

    TTEntry load(uint32_t generation) const {
        const uint64_t data = data_.load(std::memory_order_relaxed);
        const uint64_t check = check_.load(std::memory_order_relaxed);
        if (((uint32_t(data) >> GENERATION_SHIFT) ^ generation) != 0) return TTEntry{0, 0, 0};
        return TTEntry{check ^ data, uint32_t(data) & MOVE_MASK, uint32_t(data >> 32)};
    }
    void save(const TTEntry& e, uint32_t generation) {
        const uint64_t data = uint64_t(e.move & MOVE_MASK) | (uint64_t(generation) << GENERATION_SHIFT) |
                              (uint64_t(e.info) << 32);
        check_.store(e.key ^ data, std::memory_order_relaxed);
        data_.store(data, std::memory_order_relaxed);
    }
    void wipe() {
        check_.store(0, std::memory_order_relaxed);
        data_.store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<uint64_t> check_;
    std::atomic<uint64_t> data_;
};

static_assert(sizeof(TTSlot) == 16, "table entries are 16 bytes");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "table words need lock-free 64-bit atomics");

// The entries a process of a cluster hands to the others: what the table
// stores at `minDepth` or deeper, collected by the storing threads and taken
// in batches by the cluster's own thread. A store never waits for it.
class EntryOutbox : public Outbox<TTEntry, 2048> {
public:
    explicit EntryOutbox(int minDepth) : minDepth(minDepth) {}
    const int minDepth;
};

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
    // Never while a search runs.
    // A table of ttTableMegabytes(megabytes), or, where the memory free now
    // cannot hold that, of the largest power of two that fits (1 MB at
    // least). Returns the size taken in MB, 0 when not even 1 MB was had.
    uint32_t allocate(uint32_t megabytes);
    void release();
    // Empties the table: a new generation, so that every entry written
    // before reads as empty; when the generations run out, the table is
    // zeroed word by word (searching threads may go on reading it).
    void clear();
    void newSearch() { age_.store((age() + 1) & TT_AGE_MASK, std::memory_order_relaxed); }

    // Starts loading the position's cluster into the cache: issued as soon
    // as a child's key is known, the child's probe then rarely waits for
    // memory.
    void prefetch(uint64_t key) const {
        if (slots_) __builtin_prefetch(clusterOf(key));
    }
    // The position's slot and a copy of its entry, or null when the position
    // has none.
    TTSlot* probe(uint64_t key, TTEntry& entry);
    // With `shared` (several threads search), a bound for the position that
    // is shallower than the one this search already wrote for it is dropped:
    // the deeper result is usually another thread's work. An exact result
    // always goes in.
    void store(uint64_t key, Move move, int score, int depth, int ply, Bound bound,
               bool shared = false);
    // An entry another process of a cluster stored (its score as the table
    // keeps it), stored here as another thread's would be; never offered on.
    void storeFromPeer(const TTEntry& e);
    // In a cluster, where the stores deep enough to share go; none otherwise.
    void setOutbox(EntryOutbox* outbox) { outbox_ = outbox; }
    // Makes sure the move is the position's table move, keeping a result that
    // already names it; with `shared`, any result the position has is kept
    // and only its move changes (the result belongs to the position, not to
    // the move, and may be another thread's).
    void seedMove(uint64_t key, Move move, bool shared = false);
    // Marks a probed entry as used by the current search. An entry already
    // marked is not written again: several threads cutting on the same
    // entries would otherwise fight over its cache line for nothing.
    void refreshAge(TTSlot* slot, TTEntry entry) {
        if (uint32_t(ttEntryAge(entry.info)) == (age() & TT_AGE_MASK)) return;
        entry.info = (entry.info & ~(TT_AGE_MASK << TT_AGE_SHIFT)) | ((age() & TT_AGE_MASK) << TT_AGE_SHIFT);
        slot->save(entry, generation());
    }

    // Per mille of the entries of the table's first clusters (a fixed sample,
    // so the figure is cheap) written or used by the current search.
    int hashfull() const;

    bool present() const { return slots_ != nullptr; }
    uint32_t entryCount() const { return entryCount_; }
    uint32_t age() const { return age_.load(std::memory_order_relaxed); }
    // The count of clearings (modulo 256) that slots are read against.
    uint32_t generation() const { return generation_.load(std::memory_order_relaxed); }
    TTSlot* slots() const { return slots_; }
    size_t allocatedBytes() const { return allocatedBytes_; }

private:
    TTSlot* clusterOf(uint64_t key) const { return slots_ + (uint32_t(key) & indexMask_); }
    TTSlot* replacementSlot(TTSlot* cluster, uint64_t key, bool* own, TTEntry* current) const;
    // The store itself, the score already relative to the node; false when
    // the deeper result in the table is kept.
    bool write(uint64_t key, Move move, int score, int depth, Bound bound, bool shared, TTEntry* written);
    uint32_t packInfo(Bound bound, int depth, int score) const {
        return uint32_t(bound) | ((uint32_t(depth) & TT_DEPTH_MASK) << TT_DEPTH_SHIFT) |
               ((age() & TT_AGE_MASK) << TT_AGE_SHIFT) | (uint32_t(score) << TT_SCORE_SHIFT);
    }

    TTSlot* slots_ = nullptr;
    EntryOutbox* outbox_ = nullptr;
    size_t allocatedBytes_ = 0;
    uint32_t entryCount_ = 0;
    uint32_t indexMask_ = 0;
    // Written by the main thread only, read by every searching thread.
    std::atomic<uint32_t> age_{0};
    std::atomic<uint32_t> generation_{0};
};
