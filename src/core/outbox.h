// What threads leave for one other thread to take in batches: a list of
// fixed room under a lock. Whoever offers never waits: an item that meets
// the list busy (being taken) or full is left out.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

template <typename Item, int Capacity>
class Outbox {
public:
    static constexpr int CAPACITY = Capacity;

    Outbox() : items_(new Item[Capacity]()) {}
    void offer(const Item& item) {
        if (!lock_.try_lock()) return;
        const int count = count_.load(std::memory_order_relaxed);
        if (count < Capacity) {
            items_[count] = item;
            count_.store(count + 1, std::memory_order_relaxed);
        }
        lock_.unlock();
    }
    // Moves what waits to `out` (room for CAPACITY) and returns how many.
    int take(Item* out) {
        std::lock_guard<std::mutex> lock(lock_);
        const int count = count_.load(std::memory_order_relaxed);
        for (int i = 0; i < count; i++) out[i] = items_[i];
        count_.store(0, std::memory_order_relaxed);
        return count;
    }
    bool pending() const { return count_.load(std::memory_order_relaxed) > 0; }

private:
    std::mutex lock_;
    std::atomic<int> count_{0};
    std::unique_ptr<Item[]> items_;
};
