// Transposition table: allocation, ageing, probe, store and move planting.
#include "search/tt.h"

#include "board/move.h"
#include "core/platform.h"
#include "core/table_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

static_assert(MOVE_EN_PASSANT <= TTSlot::MOVE_MASK, "a move fits below the generation bits");

namespace {

const size_t BYTES_PER_MB = size_t(1) << 20;
const uint32_t SLOTS_PER_MB = BYTES_PER_MB / sizeof(TTSlot);
static_assert(TT_CLUSTER_SIZE * sizeof(TTSlot) == 64, "a cluster fills one cache line");
// Slots in the smallest page the system maps.
const uint32_t SLOTS_PER_SMALL_PAGE = 4096 / sizeof(TTSlot);
// The first thousand clusters: every table (1 MB and up) has them.
const uint32_t HASHFULL_SAMPLE_SLOTS = 1000 * TT_CLUSTER_SIZE;

}  // namespace

TranspositionTable::~TranspositionTable() { release(); }

void TranspositionTable::release() {
    freeTableMemory(slots_, allocatedBytes_);
    slots_ = nullptr;
    allocatedBytes_ = 0;
    entryCount_ = 0;
    indexMask_ = 0;
}

// The replacement slot of a cluster, found in one pass: an empty entry or the
// position's own entry first, else the shallowest stale entry, else the
// shallowest of all (earlier entries win ties). *own tells the first case;
// *current receives the chosen slot's entry as read.
TTSlot* TranspositionTable::replacementSlot(TTSlot* cluster, uint64_t key, bool* own,
                                            TTEntry* current) const {
    const uint32_t age = this->age() & TT_AGE_MASK;
    const uint32_t generation = this->generation();
    int stale = -1, shallowest = -1;
    TTEntry entries[TT_CLUSTER_SIZE];
    for (int i = 0; i < TT_CLUSTER_SIZE; i++) {
        const TTEntry e = cluster[i].load(generation);
        if (e.key == 0 || e.key == key) {
            *own = true;
            *current = e;
            return cluster + i;
        }
        entries[i] = e;
        const int depth = ttEntryDepth(e.info);
        if (uint32_t(ttEntryAge(e.info)) != age &&
            (stale < 0 || depth < ttEntryDepth(entries[stale].info)))
            stale = i;
        if (shallowest < 0 || depth < ttEntryDepth(entries[shallowest].info)) shallowest = i;
    }
    *own = false;
    const int chosen = stale >= 0 ? stale : shallowest;
    *current = entries[chosen];
    return cluster + chosen;
}

uint32_t ttTableMegabytes(uint32_t requested) {
    // Larger requests than the build can address are clamped.
    if (requested > TT_MAX_MB) requested = TT_MAX_MB;
    uint32_t mb = 1;
    while (mb < requested && mb < TT_MAX_MB) mb *= 2;
    return mb;
}

uint32_t TranspositionTable::allocate(uint32_t megabytes) {
    release();
    age_.store(0, std::memory_order_relaxed);
    generation_.store(0, std::memory_order_relaxed);

    // Every page of the table is written below: a table larger than the
    // memory free would make the system end this program (or another) for
    // lack of memory, so it is halved until it fits, and again while the
    // system refuses it.
    uint32_t mb = ttTableMegabytes(megabytes);
    const size_t freeBytes = freeMemoryBytes();
    while (mb > 1 && size_t(mb) * BYTES_PER_MB > freeBytes) mb /= 2;
    void* block = nullptr;
    for (;; mb /= 2) {
        // Zero-filled memory is a table of empty slots.
        block = allocateTableMemory(size_t(mb) * SLOTS_PER_MB * sizeof(TTSlot));
        if (block || mb == 1) break;
    }
    if (!block) {
        fputs("Hash table : out of memory\n", stderr);
        return 0;
    }
    const uint32_t count = mb * SLOTS_PER_MB;
    const size_t bytes = size_t(count) * sizeof(TTSlot);
    slots_ = static_cast<TTSlot*>(block);
    // The system maps fresh memory page by page on first write: writing every
    // page now keeps that cost out of the first search, and "isready"
    // answers once it is paid.
    for (uint32_t i = 0; i < count; i += SLOTS_PER_SMALL_PAGE) slots_[i].wipe();
    allocatedBytes_ = bytes;
    entryCount_ = count;
    indexMask_ = count - TT_CLUSTER_SIZE;  // a cluster's first slot
    return mb;
}

void TranspositionTable::clear() {
    age_.store(0, std::memory_order_relaxed);
    const uint32_t next = (generation() + 1) & TTSlot::GENERATION_MASK;
    // Back at generation 0 the slots written 256 clearings ago would read as
    // current again: only then is the memory itself zeroed.
    if (next == 0)
        for (uint32_t i = 0; i < entryCount_; i++) slots_[i].wipe();
    generation_.store(next, std::memory_order_relaxed);
}

TTSlot* TranspositionTable::probe(uint64_t key, TTEntry& entry) {
    if (!slots_) return nullptr;
    TTSlot* cluster = clusterOf(key);
    const uint32_t generation = this->generation();
    for (int i = 0; i < TT_CLUSTER_SIZE; i++) {
        entry = cluster[i].load(generation);
        if (entry.key == key) return cluster + i;
    }
    return nullptr;
}

void TranspositionTable::store(uint64_t key, Move move, int score, int depth, int ply, Bound bound,
                               bool shared) {
    if (!slots_) return;
    // Mate scores are kept as distances from this node.
    if (score > MATE_BOUND)
        score += ply;
    else if (score < -MATE_BOUND)
        score -= ply;
    TTEntry written;
    if (write(key, move, score, depth, bound, shared, &written) && outbox_ && depth >= outbox_->minDepth)
        outbox_->offer(written);
}

void TranspositionTable::storeFromPeer(const TTEntry& e) {
    if (!slots_ || e.key == 0) return;
    TTEntry written;
    write(e.key, e.move & TTSlot::MOVE_MASK, ttEntryScore(e.info), ttEntryDepth(e.info), ttEntryBound(e.info),
          true, &written);
}

bool TranspositionTable::write(uint64_t key, Move move, int score, int depth, Bound bound, bool shared,
                               TTEntry* written) {
    bool own;
    TTEntry current;
    TTSlot* slot = replacementSlot(clusterOf(key), key, &own, &current);
    if (shared && own && current.key == key && bound != Bound::Exact &&
        ttEntryDepth(current.info) > depth && uint32_t(ttEntryAge(current.info)) == (age() & TT_AGE_MASK))
        return false;
    // A result without a move keeps the move already known for the position.
    if (own && move == MOVE_NONE) move = current.move;
    *written = TTEntry{key, move, packInfo(bound, depth, score)};
    slot->save(*written, generation());
    return true;
}

void TranspositionTable::seedMove(uint64_t key, Move move, bool shared) {
    if (!slots_) return;
    TTEntry e;
    TTSlot* slot = probe(key, e);
    if (slot && shared) {
        e.move = move;
        e.info = (e.info & ~(TT_AGE_MASK << TT_AGE_SHIFT)) | ((age() & TT_AGE_MASK) << TT_AGE_SHIFT);
        slot->save(e, generation());
        return;
    }
    if (slot && e.move == move) {
        const Bound bound = ttEntryBound(e.info);
        const int score = ttEntryScore(e.info);
        if (bound == Bound::Exact || (bound == Bound::Upper && score < -MATE_VALUE) ||
            (bound == Bound::Lower && score > MATE_VALUE)) {
            refreshAge(slot, e);
            return;
        }
    }
    bool own;
    slot = replacementSlot(clusterOf(key), key, &own, &e);
    slot->save(TTEntry{key, move, (age() & TT_AGE_MASK) << TT_AGE_SHIFT}, generation());
}

int TranspositionTable::hashfull() const {
    const uint32_t sampleSlots = entryCount_ < HASHFULL_SAMPLE_SLOTS ? entryCount_ : HASHFULL_SAMPLE_SLOTS;
    if (sampleSlots == 0) return 0;
    const uint32_t generation = this->generation();
    const int age = int(this->age() & TT_AGE_MASK);
    uint32_t current = 0;
    for (uint32_t i = 0; i < sampleSlots; i++) {
        const TTEntry e = slots_[i].load(generation);
        if (e.key != 0 && ttEntryAge(e.info) == age) current++;
    }
    return int(current * 1000 / sampleSlots);
}

int ttScoreFromEntry(uint32_t info, int ply) {
    int score = ttEntryScore(info);
    if (score > MATE_BOUND)
        score -= ply;
    else if (score < -MATE_BOUND)
        score += ply;
    return score;
}
