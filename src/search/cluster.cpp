// The exchange between the processes of a cluster: one thread that sends what
// the searches left for it, takes what arrived, and keeps track of who is
// still there.
#include "search/cluster.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "search/helpers.h"

namespace {

// A batch stays below the smallest size MPI sends without a matching
// receive on the other side (4 KB over shared memory): a batch on its way
// when its receiver quits then never holds up the sender.
const int ENTRIES_PER_MESSAGE = 240;
// How often the exchange thread looks for messages while nothing wakes it,
// how often the nodes of a search and a sign of life go out.
const auto LOOK_INTERVAL = std::chrono::milliseconds(1);
const auto NODES_INTERVAL = std::chrono::milliseconds(20);
const auto ALIVE_INTERVAL = std::chrono::milliseconds(250);
// How long the first process waits for the others to say goodbye.
const auto QUIT_WAIT = std::chrono::seconds(3);

struct NodesMessage {
    uint32_t searchId;
    uint64_t nodes;
};

// An order travels packed: the root moves, the position's undo records and
// key history only as far as they are used. Whole, it would be some 35 KB,
// past what MPI sends at once without a matching receive (4 KB over shared
// memory), and each search would start a few milliseconds later on the other
// processes; packed, the positions of most games fit.
const size_t ORDER_HEAD_BYTES = offsetof(ClusterOrder, rootMoves);
const size_t POSITION_HEAD_BYTES = offsetof(Position, undo);

int packOrder(const ClusterOrder& order, char* out) {
    char* at = out;
    auto put = [&at](const void* data, size_t bytes) {
        memcpy(at, data, bytes);
        at += bytes;
    };
    put(&order, ORDER_HEAD_BYTES);
    put(order.rootMoves, size_t(order.rootMoveCount) * sizeof(Move));
    put(&order.pos, POSITION_HEAD_BYTES);
    put(order.pos.undo, size_t(order.pos.undoCount) * sizeof(UndoRecord));
    put(&order.pos.historyCount, sizeof order.pos.historyCount);
    put(order.pos.historyKeys, size_t(order.pos.historyCount) * sizeof(uint64_t));
    return int(at - out);
}

// False for a message that is no packed order.
bool unpackOrder(const char* data, int bytes, ClusterOrder& order) {
    const char* at = data;
    const char* end = data + bytes;
    auto take = [&at, end](void* to, size_t size) {
        if (size > size_t(end - at)) return false;
        memcpy(to, at, size);
        at += size;
        return true;
    };
    if (!take(&order, ORDER_HEAD_BYTES) || order.rootMoveCount < 0 || order.rootMoveCount > MAX_MOVES) return false;
    if (!take(order.rootMoves, size_t(order.rootMoveCount) * sizeof(Move))) return false;
    if (!take(&order.pos, POSITION_HEAD_BYTES) || order.pos.undoCount < 0 || order.pos.undoCount > MAX_UNDO) return false;
    if (!take(order.pos.undo, size_t(order.pos.undoCount) * sizeof(UndoRecord))) return false;
    if (!take(&order.pos.historyCount, sizeof order.pos.historyCount) || order.pos.historyCount < 0 ||
        order.pos.historyCount > MAX_UNDO)
        return false;
    return take(order.pos.historyKeys, size_t(order.pos.historyCount) * sizeof(uint64_t)) && at == end;
}

}  // namespace

ClusterSearch::ClusterSearch(ClusterTransport& transport, TranspositionTable& table, SharedLines& lines)
    : transport_(transport), table_(table), lines_(lines), peers_(size_t(transport.size() > 1 ? transport.size() : 1)) {}

ClusterSearch::~ClusterSearch() { finish(); }

void ClusterSearch::start() {
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < size(); i++) peers_[i].lastHeard = now;
    exchange_.lastBeat = now;
    exchange_.lastNodes = now;
    table_.setOutbox(&outbox_);
    lines_.setOutbox(&lineOutbox_);
    thread_ = std::thread(&ClusterSearch::run, this);
}

void ClusterSearch::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exiting_ = true;
    }
    wake_.notify_all();
    thread_.join();
    table_.setOutbox(nullptr);
    lines_.setOutbox(nullptr);
}

void ClusterSearch::searchStarted(const Worker& main, int lineCount) {
    // The others' searches are started by the first process's only.
    leading_.shared = leader() && !main.eval.strength.limited;
    if (!leading_.shared) return;
    const uint32_t id = leading_.searchId.load(std::memory_order_relaxed) + 1;
    for (int i = 0; i < size(); i++) peers_[i].nodes.store(0, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(mutex_);
    leading_.searchId.store(id, std::memory_order_relaxed);
    for (int i = 0; i < size(); i++) {
        peers_[i].depth = 0;
        clearPv(peers_[i].line);
    }
    leading_.deepestPeerDepth.store(0, std::memory_order_relaxed);
    ClusterOrder& order = *leading_.pendingOrder;
    order.searchId = id;
    order.hashMb = uint32_t(main.table().allocatedBytes() >> 20);
    order.threads = main.threads.helpers ? main.threads.helpers->count() + 1 : 1;
    order.lineCount = lineCount;
    order.tableGeneration = main.table().generation();
    order.rootMoveCount = main.control.limits.rootMoveCount;
    memcpy(order.rootMoves, main.control.limits.rootMoves, sizeof order.rootMoves);
    order.pos = main.pos;
    leading_.orderBytes = packOrder(order, leading_.packedOrder.get());
    leading_.orderPending = true;
    lock.unlock();
    // Sent from here rather than at the exchange thread's next round, which
    // may be a millisecond or more away on a busy machine.
    std::lock_guard<std::mutex> sending(transportLock_);
    sendPending();
}

void ClusterSearch::searchEnded() {
    if (!leading_.shared) return;
    std::lock_guard<std::mutex> lock(mutex_);
    leading_.pendingStop = leading_.searchId.load(std::memory_order_relaxed);
    wake_.notify_all();
}

uint64_t ClusterSearch::peerNodes() const {
    if (!leading_.shared) return 0;
    uint64_t nodes = 0;
    for (int i = 1; i < size(); i++) nodes += peers_[i].nodes.load(std::memory_order_relaxed);
    return nodes;
}

int ClusterSearch::peerLine(int peer, PvLine& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Peer& p = peers_[peer + 1];
    copyLine(line, p.line);
    return p.depth;
}

void ClusterSearch::quitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    leading_.quitPending = true;
    wake_.notify_all();
    changed_.wait_for(lock, QUIT_WAIT, [this] {
        for (int i = 1; i < size(); i++)
            if (!peers_[i].quitDone) return false;
        return true;
    });
}

void ClusterSearch::atPoll(const Worker& s) {
    if (!leader()) following_.nodes.store(threadNodes(s), std::memory_order_relaxed);
    // A line the others are to search against goes now, not at the exchange
    // thread's next round.
    if (lineOutbox_.pending()) wake_.notify_all();
    if (inbox_.count.load(std::memory_order_relaxed) == 0) return;
    int count;
    {
        std::lock_guard<std::mutex> lock(inbox_.lock);
        count = inbox_.count.load(std::memory_order_relaxed);
        inbox_.entries.swap(inbox_.draining);
        inbox_.count.store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < count; i++) table_.storeFromPeer(inbox_.draining[i]);
}

const PvLine* ClusterSearch::deeperPeerLine(const Worker& s, int* depth) {
    if (!leading_.shared || s.root.lineCount != 1) return nullptr;
    if (leading_.deepestPeerDepth.load(std::memory_order_relaxed) <= s.root.shownDepth) return nullptr;
    PvLine& line = leading_.shownLine;
    *depth = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 1; i < size(); i++) {
            if (peers_[i].depth <= *depth || peers_[i].line.count == 0) continue;
            *depth = peers_[i].depth;
            copyLine(line, peers_[i].line);
        }
    }
    // A line of another root (a message of an earlier search) is no answer.
    if (*depth <= s.root.shownDepth || !listHasMove(s.stack[0].moves, line.entries[0].move)) return nullptr;
    return &line;
}

bool ClusterSearch::waitForOrder(ClusterOrder& order) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return following_.orderReady || following_.quit.load(std::memory_order_relaxed); });
    if (following_.quit.load(std::memory_order_relaxed)) return false;
    order = *following_.order;
    following_.orderReady = false;
    following_.runningId.store(order.searchId, std::memory_order_relaxed);
    following_.nodes.store(0, std::memory_order_relaxed);
    return true;
}

bool ClusterSearch::stopRequested() const {
    return following_.quit.load(std::memory_order_relaxed) ||
           following_.stoppedId.load(std::memory_order_relaxed) >= following_.runningId.load(std::memory_order_relaxed);
}

void ClusterSearch::waitForStop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopRequested(); });
}

void ClusterSearch::reportLine(int depth, const PvLine& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    following_.lineMessage.searchId = following_.runningId.load(std::memory_order_relaxed);
    following_.lineMessage.depth = depth;
    copyLine(following_.lineMessage.line, line);
    following_.linePending = true;
    wake_.notify_all();
}

void ClusterSearch::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, LOOK_INTERVAL, [this] {
                return exiting_ || leading_.orderPending || leading_.pendingStop != 0 || following_.linePending ||
                       lineOutbox_.pending() || (leading_.quitPending && !leading_.quitting);
            });
            if (exiting_ && !following_.quitDonePending) break;
        }
        std::lock_guard<std::mutex> sending(transportLock_);
        sendPending();
        sendLines();
        sendEntries();
        transport_.progress();
        int from, tag, bytes;
        while (transport_.receive(&from, &tag, exchange_.received.get(), &bytes)) handle(from, tag, exchange_.received.get(), bytes);
        checkSilence(Clock::now());
    }
}

// The messages the searches and the main threads left: an order, a stop, the
// quit and its goodbye, a finished iteration, the nodes, a sign of life. A
// message that finds no free buffer stays pending for the next round.
void ClusterSearch::sendPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (leader()) {
        if (leading_.quitting) return;
        if (leading_.orderPending) {
            bool all = true;
            for (int to = 1; to < size(); to++)
                all = transport_.post(to, TAG_ORDER, leading_.packedOrder.get(), leading_.orderBytes) && all;
            leading_.orderPending = !all;
            if (!all) return;  // the stop waits behind its order
        }
        if (leading_.pendingStop != 0) {
            for (int to = 1; to < size(); to++)
                while (!transport_.post(to, TAG_STOP, &leading_.pendingStop, int(sizeof leading_.pendingStop))) transport_.progress();
            leading_.pendingStop = 0;
        }
        if (leading_.quitPending) {
            for (int to = 1; to < size(); to++)
                while (!transport_.post(to, TAG_QUIT, nullptr, 0)) transport_.progress();
            leading_.quitting = true;
            return;
        }
        if (now - exchange_.lastBeat >= ALIVE_INTERVAL) {
            for (int to = 1; to < size(); to++) transport_.post(to, TAG_ALIVE, nullptr, 0);
            exchange_.lastBeat = now;
        }
        return;
    }
    if (following_.quitDonePending) {
        if (transport_.post(0, TAG_GOODBYE, nullptr, 0)) following_.quitDonePending = false;
        return;
    }
    if (following_.quit.load(std::memory_order_relaxed)) return;
    if (following_.linePending && transport_.post(0, TAG_LINE, &following_.lineMessage, int(sizeof following_.lineMessage))) following_.linePending = false;
    const uint64_t nodes = following_.nodes.load(std::memory_order_relaxed);
    if (nodes != following_.nodesSent && now - exchange_.lastNodes >= NODES_INTERVAL) {
        const NodesMessage message = {following_.runningId.load(std::memory_order_relaxed), nodes};
        if (transport_.post(0, TAG_NODES, &message, int(sizeof message))) {
            following_.nodesSent = nodes;
            exchange_.lastNodes = now;
        }
    }
    if (now - exchange_.lastBeat >= ALIVE_INTERVAL) {
        transport_.post(0, TAG_ALIVE, nullptr, 0);
        exchange_.lastBeat = now;
    }
}

// The entries the searches stored deep enough, to every other process. A
// batch that finds no free buffer is dropped; so is everything once this
// process's search has been told to stop (nothing more goes to processes
// that may be about to quit).
void ClusterSearch::sendEntries() {
    const int count = outbox_.take(exchange_.outgoing.get());
    if (count == 0) return;
    if (!leader() && stopRequested()) return;
    if (leader() && leading_.quitting) return;
    for (int first = 0; first < count; first += ENTRIES_PER_MESSAGE) {
        const int n = count - first < ENTRIES_PER_MESSAGE ? count - first : ENTRIES_PER_MESSAGE;
        for (int to = 0; to < size(); to++)
            if (to != rank()) transport_.post(to, TAG_ENTRIES, exchange_.outgoing.get() + first, n * int(sizeof(TTEntry)));
    }
}

// The lines proved at split nodes, each to every other process; like the
// entries, not once this process's search has been told to stop.
void ClusterSearch::sendLines() {
    const int count = lineOutbox_.take(exchange_.outgoingLines.get());
    if (count == 0) return;
    if (!leader() && stopRequested()) return;
    if (leader() && leading_.quitting) return;
    LineShare message = {};
    message.searchId = currentSearchId();
    for (int i = 0; i < count; i++) {
        message.record = exchange_.outgoingLines[i];
        for (int to = 0; to < size(); to++)
            if (to != rank()) transport_.post(to, TAG_SHARED_LINE, &message, int(sizeof message));
    }
}

// Another process's line goes with this process's own only when it is of the
// search running here.
void ClusterSearch::takeLine(const char* data, int bytes) {
    if (bytes != int(sizeof(LineShare))) return;
    LineShare message;
    memcpy(&message, data, sizeof message);
    const SharedLineRecord& r = message.record;
    if (message.searchId != currentSearchId() || r.line.count == 0 || r.line.count > uint32_t(MAX_PLY)) return;
    lines_.publish(r.key, r.depth, r.ply, r.score, r.line);
}

void ClusterSearch::handle(int from, int tag, const char* data, int bytes) {
    if (from < 0 || from >= size()) return;
    peers_[from].lastHeard = Clock::now();
    switch (tag) {
    case TAG_ENTRIES: {
        const int count = bytes / int(sizeof(TTEntry));
        std::lock_guard<std::mutex> lock(inbox_.lock);
        int held = inbox_.count.load(std::memory_order_relaxed);
        const int room = Inbox::CAPACITY - held;
        const int taken = count < room ? count : room;
        memcpy(inbox_.entries.get() + held, data, size_t(taken) * sizeof(TTEntry));
        inbox_.count.store(held + taken, std::memory_order_relaxed);
        break;
    }
    case TAG_SHARED_LINE:
        takeLine(data, bytes);
        break;
    case TAG_ORDER:
        // Unpacked aside: a message that is no order leaves the one waiting.
        if (unpackOrder(data, bytes, *exchange_.order)) {
            std::lock_guard<std::mutex> lock(mutex_);
            following_.order.swap(exchange_.order);
            following_.orderReady = true;
            changed_.notify_all();
        }
        break;
    case TAG_STOP:
        if (bytes == int(sizeof(uint32_t))) {
            uint32_t id;
            memcpy(&id, data, sizeof id);
            std::lock_guard<std::mutex> lock(mutex_);
            if (id > following_.stoppedId.load(std::memory_order_relaxed)) following_.stoppedId.store(id, std::memory_order_relaxed);
            changed_.notify_all();
        }
        break;
    case TAG_QUIT: {
        std::lock_guard<std::mutex> lock(mutex_);
        following_.quit.store(true, std::memory_order_relaxed);
        following_.quitDonePending = true;
        changed_.notify_all();
        break;
    }
    case TAG_GOODBYE: {
        std::lock_guard<std::mutex> lock(mutex_);
        peers_[from].quitDone = true;
        changed_.notify_all();
        break;
    }
    case TAG_NODES:
        if (bytes == int(sizeof(NodesMessage))) {
            NodesMessage message;
            memcpy(&message, data, sizeof message);
            if (message.searchId == leading_.searchId.load(std::memory_order_relaxed))
                peers_[from].nodes.store(message.nodes, std::memory_order_relaxed);
        }
        break;
    case TAG_LINE:
        if (bytes == int(sizeof(LineMessage))) {
            std::lock_guard<std::mutex> lock(mutex_);
            const LineMessage* message = reinterpret_cast<const LineMessage*>(data);
            if (message->searchId == leading_.searchId.load(std::memory_order_relaxed) && message->depth > peers_[from].depth) {
                peers_[from].depth = message->depth;
                copyLine(peers_[from].line, message->line);
                if (message->depth > leading_.deepestPeerDepth.load(std::memory_order_relaxed))
                    leading_.deepestPeerDepth.store(message->depth, std::memory_order_relaxed);
            }
        }
        break;
    default:
        break;
    }
}

// The first process listens for every other, the others for the first; one
// that has said nothing for SILENCE_LIMIT_MS has gone or cannot be reached.
void ClusterSearch::checkSilence(Clock::time_point now) {
    if (leading_.quitting || following_.quit.load(std::memory_order_relaxed)) return;
    const auto limit = std::chrono::milliseconds(SILENCE_LIMIT_MS);
    for (int i = 0; i < size(); i++) {
        if (i == rank() || (!leader() && i != 0)) continue;
        if (now - peers_[i].lastHeard < limit) continue;
        fprintf(stderr, "cluster: process %d has not been heard from for %d s; ending every process\n", i,
                SILENCE_LIMIT_MS / 1000);
        if (leader()) printf("info string cluster: process %d lost, ending\n", i);
        transport_.abortAll(1);
    }
}
