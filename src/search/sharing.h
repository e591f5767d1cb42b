// How the threads of one search share their work besides the table: the
// positions they search now (each puts off the moves another one is on) and
// the lines they have proved at principal-variation nodes; and a node's use
// of both (NodeSharing), which the one move loop of the node search calls.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/outbox.h"
#include "search/line.h"

// A line proved at a node split between the processes of a cluster, as it
// goes to the others.
struct SharedLineRecord {
    uint64_t key;
    int32_t depth;
    int32_t ply;
    int32_t score;
    PvLine line;
};

// The lines waiting for the cluster's exchange thread. Such nodes raise
// alpha a few times per iteration, so a handful of places is room enough; a
// line left out is not sent (the other processes then prove it themselves,
// as without the exchange).
using LineOutbox = Outbox<SharedLineRecord, 16>;

// The positions the threads of one search are searching now, near the root
// (a few per thread): a slot per key's low bits, holding the key. Two keys on
// one slot only make a move wait or not wait: nothing is lost either way.
class BusyPositions {
public:
    bool contains(uint64_t key) const { return slotOf(key).load(std::memory_order_relaxed) == key; }
    void enter(uint64_t key) { slotOf(key).store(key, std::memory_order_relaxed); }
    void leave(uint64_t key) {
        std::atomic<uint64_t>& slot = slotOf(key);
        if (slot.load(std::memory_order_relaxed) == key) slot.store(0, std::memory_order_relaxed);
    }
    void clear() {
        for (auto& slot : slots_) slot.store(0, std::memory_order_relaxed);
    }

private:
    static const uint32_t SLOT_COUNT = 4096;
    std::atomic<uint64_t>& slotOf(uint64_t key) { return slots_[key & (SLOT_COUNT - 1)]; }
    const std::atomic<uint64_t>& slotOf(uint64_t key) const { return slots_[key & (SLOT_COUNT - 1)]; }
    std::atomic<uint64_t> slots_[SLOT_COUNT] = {};
};

// The best moves the threads of one search have found so far at
// principal-variation nodes (the root included): a thread whose move raises
// alpha at such a node publishes the exact score it proved and the line under
// it, and another thread at the same node (same position, depth and ply)
// takes them as its own alpha and line before it searches its next move.
// Without it each thread raises the bounds of these nodes on its own, and the
// one behind searches its later moves against a lower alpha than the other
// has already proved. A slot per key's low bits; a slot taken by another
// position only loses a chance to share.
class SharedLines {
public:
    SharedLines() : slots_(new Slot[SLOT_COUNT]) {}

    // Offers `line` (which starts with the move) as scoring `score`, exact,
    // at the node; kept unless the slot holds the same node with a score at
    // least as good.
    void publish(uint64_t key, int depth, int ply, int score, const PvLine& line);
    // When the slot holds this node with a score inside (alpha, beta), copies
    // it and its line and returns true.
    bool take(uint64_t key, int depth, int ply, int alpha, int beta, int* score, PvLine& line);
    void clear();

    // In a cluster, the lines proved at nodes split between the processes
    // also go to the others (through the outbox their exchange drains).
    void setOutbox(LineOutbox* outbox) { outbox_ = outbox; }
    void sendToCluster(uint64_t key, int depth, int ply, int score, const PvLine& line);

private:
    struct Slot {
        // Read without the lock first, so that a node nobody published costs
        // one load; everything else is read and written under the lock.
        std::atomic<uint64_t> key{0};
        std::mutex lock;
        int depth = -1;
        int ply = 0;
        int score = 0;
        PvLine line;
    };
    static const uint32_t SLOT_COUNT = 256;
    Slot& slotOf(uint64_t key) { return slots_[key & (SLOT_COUNT - 1)]; }
    std::unique_ptr<Slot[]> slots_;
    LineOutbox* outbox_ = nullptr;
};

// What the threads of one search share besides the table.
struct SharedSearch {
    BusyPositions busy;
    SharedLines lines;
};


// One node's share in the work of the threads: the moves it puts off while
// another thread searches their child, the lines it takes and offers, and
// the mark on the child it searches now. Built inert (nullptr) when this
// thread searches alone or the node is too shallow to share; it then costs
// one test per use.
template <int Capacity>
class NodeSharing {
public:
    // `busy` marks the children the threads search now (null: no other
    // thread to tell), `lines` the lines they share (null: none shared).
    // `splitWays` processes of a cluster split the node's moves after the
    // first (1: none do): this one, number `splitShare`, searches every
    // splitWays-th of them first and puts off the others, whose results the
    // other processes' table entries usually bring before it gets to them;
    // the lines it proves there go to them as well, so that every process
    // searches the rest of the node against the best alpha any has.
    NodeSharing(BusyPositions* busy, SharedLines* lines, int splitWays = 1, int splitShare = 0)
        : busy_(busy), lines_(lines), splitWays_(splitWays), splitShare_(splitShare) {}

    bool active() const { return busy_ != nullptr || splitWays_ > 1; }

    // Puts the move off (and returns true) when another thread searches its
    // child now or it falls to another process's share, unless it is the
    // node's first move or there is no room left.
    bool putOff(uint64_t childKey, Move m, int orderScore, int searched) {
        if (searched == 0 || count_ == Capacity) return false;
        const bool othersShare = splitWays_ > 1 && (offered_++ % splitWays_) != splitShare_;
        if (!othersShare && !(busy_ && busy_->contains(childKey))) return false;
        moves_[count_] = m;
        scores_[count_++] = orderScore;
        return true;
    }
    // The next move put off, in the order they were put off; false when none is left.
    bool nextPutOff(Move* m, int* orderScore) {
        if (taken_ == count_) return false;
        *m = moves_[taken_];
        *orderScore = scores_[taken_++];
        return true;
    }

    // Another thread's or process's better proved score at this node (see
    // SharedLines): copied with its line when it lies inside (alpha, beta).
    bool take(uint64_t key, int depth, int ply, int alpha, int beta, int* score, PvLine& line) {
        return lines_ && lines_->take(key, depth, ply, alpha, beta, score, line);
    }
    // This thread's new best line at the node, for the others.
    void offer(uint64_t key, int depth, int ply, int score, const PvLine& line) {
        if (!lines_) return;
        lines_->publish(key, depth, ply, score, line);
        if (splitWays_ > 1) lines_->sendToCluster(key, depth, ply, score, line);
    }

    // Marks the child searched now as busy for the other threads while it
    // lives: every way out of the child's search, a stop included, takes the
    // mark off.
    class BusyMark {
    public:
        BusyMark(NodeSharing& node, uint64_t childKey) : busy_(node.busy_), key_(childKey) {
            if (busy_) busy_->enter(key_);
        }
        ~BusyMark() {
            if (busy_) busy_->leave(key_);
        }
        BusyMark(const BusyMark&) = delete;
        BusyMark& operator=(const BusyMark&) = delete;

    private:
        BusyPositions* busy_;
        uint64_t key_;
    };

private:
    BusyPositions* busy_;
    SharedLines* lines_;
    int splitWays_;
    int splitShare_;
    int offered_ = 0;  // moves after the first offered to putOff
    int count_ = 0;
    int taken_ = 0;
    Move moves_[Capacity];
    int scores_[Capacity];
};
