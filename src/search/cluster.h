// A search spread over the processes of a cluster (a "lazy cluster"): every
// process searches the same root with its own threads and table, and they
// hand each other the table entries they store at some depth. The first
// process talks to the front end: it starts and stops the others with its
// own searches, counts their nodes, and answers with the deepest finished
// iteration of any of them. A thread of the cluster's own does every
// exchange; no search ever waits for another process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/cluster_transport.h"
#include "search/state.h"
#include "search/tt.h"

// What the first process sends the others when a search starts: the root
// (the position with its key history, and the root moves asked for), the
// lines, and the settings they follow (table size, threads, and the table's
// clearing count, which changes with each new game).
struct ClusterOrder {
    uint32_t searchId;
    uint32_t hashMb;
    int32_t threads;
    int32_t lineCount;
    uint32_t tableGeneration;
    int32_t rootMoveCount;
    Move rootMoves[MAX_MOVES];
    Position pos;
};
static_assert(sizeof(ClusterOrder) <= CLUSTER_MESSAGE_BYTES, "an order fits in one message");

class ClusterSearch {
public:
    // Table entries at this depth and deeper go to the other processes.
    static const int SHARED_DEPTH = 5 * ONE_PLY;
    // A process not heard from for this long has gone: every process ends.
    static const int SILENCE_LIMIT_MS = 10000;

    ClusterSearch(ClusterTransport& transport, TranspositionTable& table);
    ~ClusterSearch();
    ClusterSearch(const ClusterSearch&) = delete;
    ClusterSearch& operator=(const ClusterSearch&) = delete;

    int rank() const { return transport_.rank(); }
    int size() const { return transport_.size(); }

    // Starts the exchange thread and hands the table's deep stores to it;
    // finish ends both (after the quit, once nothing is left to send).
    void start();
    void finish();

    // The first process. A search starts the others on its root (not a
    // search at a limited strength, which stays reproducible); its end stops
    // them. While it runs and after, their nodes and their last finished
    // iterations are at hand. quitAll ends the others (and waits a few
    // seconds at most for their word that they go).
    void searchStarted(const Worker& main, int lineCount);
    void searchEnded();
    bool sharedSearch() const { return shared_; }
    uint64_t peerNodes() const;
    int peerCount() const { return size() - 1; }
    // Process `peer` + 1's last finished iteration of this search: its depth
    // (0 when none) and line.
    int peerLine(int peer, PvLine& line);
    void quitAll();

    // At every look of a main search at its input: stores the entries the
    // others sent; in the other processes also notes the nodes searched.
    void atPoll(const Worker& s);

    // The other processes: the next order (false when the first process has
    // quit), whether the search of that order is to stop, a wait for it, and
    // an iteration the search has finished.
    bool waitForOrder(ClusterOrder& order);
    bool stopRequested() const;
    void waitForStop();
    void reportLine(int depth, const PvLine& line);

private:
    using Clock = std::chrono::steady_clock;
    struct Peer {
        std::atomic<uint64_t> nodes{0};
        int depth = 0;
        PvLine line = {};
        Clock::time_point lastHeard;
        bool quitDone = false;
    };

    void run();
    void sendPending();
    void sendEntries();
    void handle(int from, int tag, const char* data, int bytes);
    void checkSilence(Clock::time_point now);
    bool leader() const { return rank() == 0; }

    ClusterTransport& transport_;
    TranspositionTable& table_;
    EntryOutbox outbox_{SHARED_DEPTH};
    std::thread thread_;

    // Guards everything below that the exchange thread shares with the
    // searching and waiting threads.
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // something to send, or the end
    std::condition_variable changed_;  // an order, a stop, a quit or a goodbye
    bool exiting_ = false;

    // The first process's side.
    std::unique_ptr<ClusterOrder> pendingOrder_;
    bool orderPending_ = false;
    uint32_t pendingStop_ = 0;
    bool quitPending_ = false;
    bool quitting_ = false;
    std::atomic<uint32_t> searchId_{0};
    bool shared_ = false;
    std::vector<Peer> peers_;

    // The other processes' side.
    std::unique_ptr<ClusterOrder> order_;
    bool orderReady_ = false;
    std::atomic<uint32_t> runningId_{0};
    std::atomic<uint32_t> stoppedId_{0};
    std::atomic<bool> quit_{false};
    bool quitDonePending_ = false;
    std::atomic<uint64_t> nodes_{0};
    uint64_t nodesSent_ = 0;
    struct LineMessage {
        uint32_t searchId;
        int32_t depth;
        PvLine line;
    };
    LineMessage lineMessage_ = {};
    bool linePending_ = false;

    // Received entries, waiting for the main search's next look.
    static const int INBOX_CAPACITY = 16384;
    std::mutex inboxLock_;
    std::atomic<int> inboxCount_{0};
    std::unique_ptr<TTEntry[]> inbox_;
    std::unique_ptr<TTEntry[]> draining_;

    // The exchange thread's own.
    std::unique_ptr<char[]> received_;
    std::unique_ptr<TTEntry[]> outgoing_;
    Clock::time_point lastBeat_;
    Clock::time_point lastNodes_;
};
