// Helper threads: created parked, woken for each search of the main thread,
// stopped by its signal, joined when the count changes or the engine ends.
#include "search/helpers.h"

#include <cstring>

#include "search/movepick.h"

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
        Worker& s = helper.search;
        s.control.listenTo(helper.listener);
        s.threads.helperIndex = i + 1;
        s.threads.stopSignal = &stopSignal_;
        s.threads.result = &helper.result;
        s.shared = &shared_;
        s.threads.parallel = true;
        // No clock, no node limit and no pondering of its own: a helper
        // searches until the main search signals the end.
        s.control.limits.mode = LimitMode::Infinite;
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
        const Search search = search_;
        lock.unlock();
        search(helper.search, lineCount, ceiling);
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
    }
}

void HelperThreads::start(const Worker& main, int lineCount, int ceiling, Search search) {
    if (helpers_.empty()) return;
    waitUntilParked();
    // The helpers are parked: their state is the main thread's to set. Each
    // gets the root position with its key history (for repetitions) and the
    // ordered root moves; it resets its own search state when it starts. Its
    // node count and its offered line are cleared here, since the main search
    // reads them from the start on.
    for (auto& helper : helpers_) {
        Worker& s = helper->search;
        s.pos = main.pos;
        PlyMoves& root = s.stack[0].moves;
        root.count = main.stack[0].moves.count;
        memcpy(root.entries, main.stack[0].moves.entries, sizeof(MoveEntry) * root.count);
        s.nodeCount = 0;
        std::lock_guard<std::mutex> lock(helper->result.lock);
        helper->result.depth = 0;
        helper->result.runningDepth.store(0, std::memory_order_relaxed);
        clearPv(helper->result.line);
    }
    // A stopped search may leave marks behind, and the lines of the last
    // search are not this one's.
    shared_.work.busy.clear();
    shared_.work.lines.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopSignal_.store(false, std::memory_order_relaxed);
        lineCount_ = lineCount;
        ceiling_ = ceiling;
        search_ = search;
        running_ = count();
        generation_++;
    }
    wake_.notify_all();
}

void HelperThreads::waitUntilParked() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
}

void HelperThreads::forgetGame() {
    waitUntilParked();
    for (auto& helper : helpers_) clearKillersAndHistory(helper->search);
}

int HelperThreads::finishedLine(int index, PvLine& line) {
    HelperResult& result = helpers_[size_t(index)]->result;
    std::lock_guard<std::mutex> lock(result.lock);
    line = result.line;
    return result.depth;
}

int HelperThreads::deepestRunning() const {
    int deepest = 0;
    for (const auto& helper : helpers_) {
        const int depth = helper->result.runningDepth.load(std::memory_order_relaxed);
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

uint64_t threadNodes(const Worker& s) {
    uint64_t nodes = s.nodeCount;
    for (int i = 0; i < s.threads.activeHelpers; i++) nodes += s.threads.helpers->search(i).nodeCount;
    return nodes;
}
