// The lines the threads of a search share.
#include "search/sharing.h"

// A slot already holding this key, depth and ply with an equal or higher score is left as it is;
// any other content, including another key's line, is overwritten.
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
    // A look without the lock skips locking for a slot that holds another key; the test is
    // repeated under the lock, since another thread may rewrite the slot in between.
    if (slot.key.load(std::memory_order_relaxed) != key) return false;
    std::lock_guard<std::mutex> lock(slot.lock);
    // Only a score strictly inside (alpha, beta) is handed over, so the caller can raise alpha to
    // it as an exact bound.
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
    // Without an outbox the line is not sent anywhere.
    if (!outbox_) return;
    SharedLineRecord record = {key, depth, ply, score, {}};
    copyLine(record.line, line);
    outbox_->offer(record);
}
