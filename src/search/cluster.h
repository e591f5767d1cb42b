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
#include "search/sharing.h"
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
    // Table entries at this depth and deeper go to the other processes. From
    // 5 plies two processes finished each depth later (split from 6 plies,
    // time to depth 1.15 of one process against 1.21 from 4 plies): fewer of
    // the moves put off were answered when their turn came.
    static const int SHARED_DEPTH = 4 * ONE_PLY;
    // The messages between the processes, by their MPI tag.
    enum Tag : int {
        TAG_ORDER = 1,  // first process -> others: a search starts (a packed ClusterOrder)
        TAG_STOP,       // first process -> others: the search ends (its id)
        TAG_QUIT,       // first process -> others: the program ends
        TAG_GOODBYE,    // others -> first process: quitting
        TAG_ENTRIES,    // any -> any: table entries (TTEntry array)
        TAG_NODES,      // others -> first process: the nodes of the running search
        TAG_LINE,       // others -> first process: a finished iteration
        TAG_ALIVE,      // any: nothing but a sign of life
        TAG_SHARED_LINE,  // any -> any: a line proved at a split node (a LineShare)
    };
    // A line proved at a split node, with the search it belongs to.
    struct LineShare {
        uint32_t searchId;
        SharedLineRecord record;
    };
    // A process not heard from for this long has gone: every process ends.
    static const int SILENCE_LIMIT_MS = 10000;

    // The table's deep stores and the lines proved at split nodes go to the
    // other processes; what they send goes into the same table and lines.
    ClusterSearch(ClusterTransport& transport, TranspositionTable& table, SharedLines& lines);
    ~ClusterSearch();
    ClusterSearch(const ClusterSearch&) = delete;
    ClusterSearch& operator=(const ClusterSearch&) = delete;

    int rank() const { return transport_.rank(); }
    int size() const { return transport_.size(); }

    // Starts the exchange thread and hands the table's deep stores and the
    // shared lines to it;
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
    bool sharedSearch() const { return leading_.shared; }
    uint64_t peerNodes() const;
    int peerCount() const { return size() - 1; }
    // Process `peer` + 1's last finished iteration of this search: its depth
    // (0 when none) and line.
    int peerLine(int peer, PvLine& line);
    void quitAll();

    // At every look of a main search at its input: stores the entries the
    // others sent; in the other processes also notes the nodes searched.
    void atPoll(const Worker& s);
    // Also at every look, on the first process with one line: another
    // process's finished iteration deeper than any line shown yet (its line,
    // and its depth in `depth`), to be shown now; null when there is none.
    const PvLine* deeperPeerLine(const Worker& s, int* depth);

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
    void sendLines();
    void takeLine(const char* data, int bytes);
    // The search this process runs now, as the first process numbers them.
    uint32_t currentSearchId() const {
        return leader() ? leading_.searchId.load(std::memory_order_relaxed)
                        : following_.runningId.load(std::memory_order_relaxed);
    }
    void handle(int from, int tag, const char* data, int bytes);
    void checkSilence(Clock::time_point now);
    bool leader() const { return rank() == 0; }

    ClusterTransport& transport_;
    TranspositionTable& table_;
    EntryOutbox outbox_{SHARED_DEPTH};
    SharedLines& lines_;
    LineOutbox lineOutbox_;
    std::thread thread_;
    // The transport is called by one thread at a time: the exchange thread,
    // or the first process's search thread sending its order at once.
    std::mutex transportLock_;

    // Guards everything below that the exchange thread shares with the
    // searching and waiting threads.
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // something to send, or the end
    std::condition_variable changed_;  // an order, a stop, a quit or a goodbye
    bool exiting_ = false;

    // The first process's side: what waits to go to the others.
    struct LeadingSide {
        std::unique_ptr<ClusterOrder> pendingOrder{new ClusterOrder()};
        std::unique_ptr<char[]> packedOrder{new char[CLUSTER_MESSAGE_BYTES]};
        int orderBytes = 0;
        bool orderPending = false;
        uint32_t pendingStop = 0;
        bool quitPending = false;
        bool quitting = false;
        std::atomic<uint32_t> searchId{0};
        bool shared = false;
        // The deepest finished iteration any other process reported in
        // this search, and room to show its line (the search thread's).
        std::atomic<int> deepestPeerDepth{0};
        PvLine shownLine = {};
    };
    // The other processes' side: the order received, the stop, and what
    // goes back to the first process.
    struct LineMessage {
        uint32_t searchId;
        int32_t depth;
        PvLine line;
    };
    struct FollowingSide {
        std::unique_ptr<ClusterOrder> order{new ClusterOrder()};
        bool orderReady = false;
        std::atomic<uint32_t> runningId{0};
        std::atomic<uint32_t> stoppedId{0};
        std::atomic<bool> quit{false};
        bool quitDonePending = false;
        std::atomic<uint64_t> nodes{0};
        uint64_t nodesSent = 0;
        LineMessage lineMessage = {};
        bool linePending = false;
    };
    // Received entries, waiting for the main search's next look.
    struct Inbox {
        static const int CAPACITY = 16384;
        std::mutex lock;
        std::atomic<int> count{0};
        std::unique_ptr<TTEntry[]> entries{new TTEntry[CAPACITY]};
        std::unique_ptr<TTEntry[]> draining{new TTEntry[CAPACITY]};
    };
    // The exchange thread's own.
    struct ExchangeBuffers {
        std::unique_ptr<char[]> received{new char[CLUSTER_MESSAGE_BYTES]};
        std::unique_ptr<TTEntry[]> outgoing{new TTEntry[EntryOutbox::CAPACITY]};
        std::unique_ptr<SharedLineRecord[]> outgoingLines{new SharedLineRecord[LineOutbox::CAPACITY]()};
        std::unique_ptr<ClusterOrder> order{new ClusterOrder()};  // the one being unpacked
        Clock::time_point lastBeat;
        Clock::time_point lastNodes;
    };

    LeadingSide leading_;
    // Every process as this one knows it: when it was last heard, and on the
    // first process its nodes, line and goodbye.
    std::vector<Peer> peers_;
    FollowingSide following_;
    Inbox inbox_;
    ExchangeBuffers exchange_;
};
