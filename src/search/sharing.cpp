// The lines the threads of a search share.
#include "search/sharing.h"

void SharedLines::publish(uint64_t key, int depth, int ply, int score, const PvLine& line) {
    Slot& slot = slotOf(key);
    std::lock_guard<std::mutex> lock(slot.lock);
    if (slot.key.load(std::memory_order_relaxed) == key && slot.depth == depth && slot.ply == ply &&
        slot.score >= score)
        return;
    slot.key.store(key, std::memory_order_relaxed);
    slot.depth = depth;
    slot.ply = ply;
    slot.score = score;
    copyLine(slot.line, line);
}

bool SharedLines::take(uint64_t key, int depth, int ply, int alpha, int beta, int* score,
                       PvLine& line) {
    Slot& slot = slotOf(key);
    if (slot.key.load(std::memory_order_relaxed) != key) return false;
    std::lock_guard<std::mutex> lock(slot.lock);
    if (slot.key.load(std::memory_order_relaxed) != key || slot.depth != depth || slot.ply != ply ||
        slot.score <= alpha || slot.score >= beta)
        return false;
    *score = slot.score;
    copyLine(line, slot.line);
    return true;
}

void SharedLines::clear() {
    for (uint32_t i = 0; i < SLOT_COUNT; i++) {
        std::lock_guard<std::mutex> lock(slots_[i].lock);
        slots_[i].key.store(0, std::memory_order_relaxed);
        slots_[i].depth = -1;
    }
}

void SharedLines::sendToCluster(uint64_t key, int depth, int ply, int score, const PvLine& line) {
    if (outbox_) outbox_->offer(key, depth, ply, score, line);
}

void LineOutbox::offer(uint64_t key, int depth, int ply, int score, const PvLine& line) {
    std::lock_guard<std::mutex> lock(lock_);
    const int count = count_.load(std::memory_order_relaxed);
    if (count == CAPACITY) return;
    SharedLineRecord& record = records_[count];
    record.key = key;
    record.depth = depth;
    record.ply = ply;
    record.score = score;
    copyLine(record.line, line);
    count_.store(count + 1, std::memory_order_relaxed);
}

int LineOutbox::take(SharedLineRecord* out) {
    std::lock_guard<std::mutex> lock(lock_);
    const int count = count_.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++) out[i] = records_[i];
    count_.store(0, std::memory_order_relaxed);
    return count;
}
