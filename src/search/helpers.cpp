// Helper threads: created parked, woken for each search of the main thread,
// stopped by its signal, joined when the count changes or the engine ends.
#include "search/helpers.h"

#include <cstring>

#include "search/driver.h"

namespace {

// A helper's search starts from the main search's root: the board with its
// key history (for repetitions), the ordered root moves and the evaluation
// setting. It has no clock, no node limit and no pondering of its own; it
// ends when the main search signals.
void copyRoot(Search& helper, const Search& main) {
    helper.pos = main.pos;
    const PlyMoves& from = main.moveLists[0];
    PlyMoves& to = helper.moveLists[0];
    to.count = from.count;
    memcpy(to.entries, from.entries, sizeof(MoveEntry) * from.count);
    helper.eval.strength = main.eval.strength;
    helper.limits.mode = LimitMode::Infinite;
    helper.clock.pondering = false;
    helper.clock.stopReason = StopReason::None;
    helper.clock.pollInterval = main.clock.pollInterval;
    helper.clock.pollCounter = 0;
    helper.clock.armed = true;
    helper.clock.startTime = main.clock.startTime;
    helper.nodeCount = 0;
    helper.selDepth = 0;
    helper.completedDepth = 0;
    helper.finishedDepth = 0;
    clearPv(helper.finishedLine);
}

}  // namespace

HelperThreads::~HelperThreads() { endThreads(); }

void HelperThreads::endThreads() {
    signalStop();
    waitUntilParked();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exiting_ = true;
    }
    wake_.notify_all();
    for (auto& helper : helpers_) helper->thread.join();
    helpers_.clear();
    exiting_ = false;
}

void HelperThreads::resize(int count) {
    endThreads();
    if (count < 0) count = 0;
    helpers_.reserve(size_t(count));
    for (int i = 0; i < count; i++) {
        helpers_.push_back(std::make_unique<Helper>());
        Helper& helper = *helpers_.back();
        Search& s = helper.search;
        s.tt = &tt_;
        s.listener = &helper.listener;
        s.helperIndex = i + 1;
        s.stopSignal = &stopSignal_;
        s.resultLock = &helper.resultLock;
        s.eval.pawns.allocate();
        helper.thread = std::thread(&HelperThreads::park, this, std::ref(helper), generation_);
    }
}

// A helper's life: wait for a search (or the end), search, report parked.
void HelperThreads::park(Helper& helper, uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return exiting_ || generation_ != generation; });
        if (exiting_) return;
        generation = generation_;
        const int lineCount = lineCount_;
        const int ceiling = ceiling_;
        lock.unlock();
        helperThink(helper.search, lineCount, ceiling);
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
    }
}

void HelperThreads::start(const Search& main, int lineCount, int ceiling) {
    if (helpers_.empty()) return;
    waitUntilParked();
    // The helpers are parked: their state is the main thread's to set.
    for (auto& helper : helpers_) copyRoot(helper->search, main);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopSignal_.store(false, std::memory_order_relaxed);
        lineCount_ = lineCount;
        ceiling_ = ceiling;
        running_ = count();
        generation_++;
    }
    wake_.notify_all();
}

void HelperThreads::waitUntilParked() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
}

int HelperThreads::finishedLine(int index, PvLine& line) {
    Helper& helper = *helpers_[size_t(index)];
    std::lock_guard<std::mutex> lock(helper.resultLock);
    line = helper.search.finishedLine;
    return helper.search.finishedDepth;
}

uint64_t searchedNodes(const Search& s) {
    uint64_t nodes = s.nodeCount;
    for (int i = 0; i < s.activeHelpers; i++) nodes += s.helpers->search(i).nodeCount;
    return nodes;
}
