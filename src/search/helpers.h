// Helper threads of a parallel search. Each searches the main search's root
// position with a worker of its own (board, ply stack, history, evaluator
// with its pawn cache) and the engine's SharedState: the transposition
// table (what one thread proves, the others find there), the positions the
// threads are in now (so that each puts off the moves another one is
// searching) and the lines they prove.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search/sharing.h"
#include "search/state.h"

// The thread counts a user may set: the main thread and up to 255 helpers.
const int MIN_THREADS = 1;
const int MAX_THREADS = 256;

class HelperThreads {
public:
    explicit HelperThreads(SharedState& shared) : shared_(shared) {}
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Ends the current helpers and starts `count` new ones, parked until a
    // search. Never while a search runs: everything a helper needs is
    // allocated here.
    void resize(int count);
    int count() const { return int(helpers_.size()); }

    // What a helper runs for each search: iterative deepening over the root
    // it was handed, `lineCount` lines, up to `ceiling`, until the stop
    // signal. The driver hands it in, so that the helpers need not know it.
    using Search = void (*)(Worker& helper, int lineCount, int ceiling);

    // Starts every helper on the main search's root: its position and its
    // ordered root moves, `lineCount` lines, iterations up to `ceiling`.
    void start(const Worker& main, int lineCount, int ceiling, Search search);
    // Tells the helpers to stop; they unwind at their next node.
    void signalStop() { stopSignal_.store(true, std::memory_order_relaxed); }
    // Waits until every helper has stopped and parked. The main search
    // answers first and waits here before it returns, so that nothing that
    // follows a search (a new table, say) can meet a running helper.
    void waitUntilParked();

    // A new game: every helper forgets the move order (killers, history) it
    // learned in the last one, as the main search does. Waits for the
    // helpers to park first.
    void forgetGame();

    // A helper's last finished iteration (depth 0 when none), also while it
    // runs.
    int finishedLine(int index, PvLine& line);
    // The deepest iteration a helper searches now (0 when none).
    int deepestRunning() const;
    // A helper's search state; read it only while the helpers are parked,
    // except for its node count.
    const Worker& search(int index) const { return helpers_[size_t(index)]->search; }

private:
    struct Helper {
        Worker search;
        QuietListener listener;
        HelperResult result;
        std::thread thread;
    };
    void park(Helper& helper, uint64_t generation);
    void endThreads();

    // The table and the rest every thread of a search shares.
    SharedState& shared_;
    std::vector<std::unique_ptr<Helper>> helpers_;

    // Set by the main search when it ends; every helper reads it at each node.
    alignas(64) std::atomic<bool> stopSignal_{false};

    std::mutex mutex_;
    std::condition_variable wake_;  // a new search (generation_) or the end
    std::condition_variable idle_;  // the last running helper has parked
    uint64_t generation_ = 0;
    int running_ = 0;
    bool exiting_ = false;
    int lineCount_ = 1;
    int ceiling_ = 1;
    Search search_ = nullptr;
};

// Nodes of the running (or last) search in this process: the main thread's
// and its helpers'.
uint64_t threadNodes(const Worker& s);
