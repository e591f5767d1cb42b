// The cluster's exchange, with the processes joined inside this program by a
// loopback transport: the table's deep stores handed on, the orders, stops,
// lines and the quit between the first process and another.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movetext.h"
#include "board/position.h"
#include "engine/cluster_follower.h"
#include "engine_probe.h"
#include "search/cluster.h"
#include "search/tt.h"
#include "silent_search.h"

namespace {

const Move SOME_MOVE = makeMoveCode(G1, F3, KNIGHT);

// Every process's messages in one place; a message is there for its receiver
// as soon as it is posted.
class LoopbackNetwork {
public:
    struct Message {
        int from;
        int tag;
        std::vector<char> data;
    };
    explicit LoopbackNetwork(int size) : queues_(size_t(size)) {}
    int size() const { return int(queues_.size()); }
    void put(int from, int to, int tag, const void* data, int bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        const char* bytesAt = static_cast<const char*>(data);
        queues_[size_t(to)].push_back(Message{from, tag, std::vector<char>(bytesAt, bytesAt + bytes)});
    }
    bool take(int to, Message& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& queue = queues_[size_t(to)];
        if (queue.empty()) return false;
        message = std::move(queue.front());
        queue.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<std::deque<Message>> queues_;
};

class LoopbackTransport : public ClusterTransport {
public:
    LoopbackTransport(LoopbackNetwork& network, int rank) : network_(network), rank_(rank) {}
    int rank() const override { return rank_; }
    int size() const override { return network_.size(); }
    bool post(int to, int tag, const void* data, int bytes) override {
        network_.put(rank_, to, tag, data, bytes);
        return true;
    }
    bool progress() override { return true; }
    bool receive(int* from, int* tag, void* buffer, int* bytes) override {
        LoopbackNetwork::Message message;
        if (!network_.take(rank_, message)) return false;
        *from = message.from;
        *tag = message.tag;
        *bytes = int(message.data.size());
        if (!message.data.empty()) memcpy(buffer, message.data.data(), message.data.size());
        return true;
    }
    void abortAll(int) override { ADD_FAILURE() << "a process was taken for lost"; }

private:
    LoopbackNetwork& network_;
    int rank_;
};

// Retries `done` for up to ten seconds: the exchange runs on threads of its
// own, so what one process sends reaches the other a little later.
template <typename Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TableOutbox, OffersTheStoresAtItsDepthAndDeeperOnly) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(1));
    EntryOutbox outbox(5 * ONE_PLY);
    tt.setOutbox(&outbox);
    // A mate found 3 plies below the root is kept as a distance from the node.
    tt.store(0x1111, SOME_MOVE, MATE_VALUE - 10, 5 * ONE_PLY, 3, Bound::Exact);
    tt.store(0x2222, SOME_MOVE, 40, 5 * ONE_PLY - 1, 0, Bound::Lower);
    std::unique_ptr<TTEntry[]> taken(new TTEntry[EntryOutbox::CAPACITY]);
    ASSERT_EQ(outbox.take(taken.get()), 1);
    TTEntry stored;
    ASSERT_NE(tt.probe(0x1111, stored), nullptr);
    EXPECT_EQ(taken[0].key, stored.key);
    EXPECT_EQ(taken[0].move, stored.move);
    EXPECT_EQ(taken[0].info, stored.info);
    EXPECT_EQ(outbox.take(taken.get()), 0) << "taken entries leave the outbox";
}

TEST(TableOutbox, EntriesFromPeersAreStoredButNotOfferedOn) {
    TranspositionTable from, to;
    ASSERT_TRUE(from.allocate(1));
    ASSERT_TRUE(to.allocate(1));
    EntryOutbox outbox(ONE_PLY), received(ONE_PLY);
    from.setOutbox(&outbox);
    to.setOutbox(&received);
    from.store(0x3333, SOME_MOVE, -(MATE_VALUE - 7), 9 * ONE_PLY, 2, Bound::Upper);
    std::unique_ptr<TTEntry[]> taken(new TTEntry[EntryOutbox::CAPACITY]);
    ASSERT_EQ(outbox.take(taken.get()), 1);
    to.storeFromPeer(taken[0]);
    TTEntry a, b;
    ASSERT_NE(from.probe(0x3333, a), nullptr);
    ASSERT_NE(to.probe(0x3333, b), nullptr);
    EXPECT_EQ(b.move, a.move);
    EXPECT_EQ(ttScoreFromEntry(b.info, 2), ttScoreFromEntry(a.info, 2));
    EXPECT_EQ(ttEntryDepth(b.info), 9 * ONE_PLY);
    EXPECT_EQ(ttEntryBound(b.info), Bound::Upper);
    EXPECT_EQ(received.take(taken.get()), 0);
    // A shallower bound from a peer does not replace this search's deeper one.
    to.store(0x4444, SOME_MOVE, 10, 12 * ONE_PLY, 0, Bound::Lower);
    from.store(0x4444, SOME_MOVE, 90, 3 * ONE_PLY, 0, Bound::Lower);
    ASSERT_EQ(outbox.take(taken.get()), 1);
    to.storeFromPeer(taken[0]);
    ASSERT_NE(to.probe(0x4444, b), nullptr);
    EXPECT_EQ(ttEntryDepth(b.info), 12 * ONE_PLY);
    EXPECT_EQ(ttEntryScore(b.info), 10);
}

// The first process and one other, each with its table and exchange thread.
class ClusterExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(leaderTable.allocate(1));
        ASSERT_TRUE(followerTable.allocate(1));
        leader.start();
        follower.start();
        initBoardTables();  // the moves the test plays
        root.reset(new Worker());
        setStartPosition(root->pos);
        shared.tt = &leaderTable;
        shared.cluster = &leader;
        root->shared = &shared;
    }
    void TearDown() override {
        follower.finish();
        leader.finish();
    }

    LoopbackNetwork network{2};
    LoopbackTransport leaderLink{network, 0}, followerLink{network, 1};
    TranspositionTable leaderTable, followerTable;
    SharedLines leaderLines, followerLines;
    ClusterSearch leader{leaderLink, leaderTable, leaderLines}, follower{followerLink, followerTable, followerLines};
    SharedState shared;
    std::unique_ptr<Worker> root;
};

TEST_F(ClusterExchange, SearchesStartStopAndShareUntilTheQuit) {
    // A root with a history: the other process must see the same repetitions.
    for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"}) {
        const Move m = readMoveText(root->pos, text, CastlingText::KingStep);
        ASSERT_NE(m, MOVE_NONE) << text;
        makeMove(root->pos, m);
    }
    root->control.limits.rootMoveCount = 1;
    root->control.limits.rootMoves[0] = SOME_MOVE;
    leader.searchStarted(*root, 3);
    ASSERT_TRUE(leader.sharedSearch());
    // A message under the order's tag that is no order is passed over, and
    // leaves the order waiting as it was.
    std::vector<char> garbage(64, 0x7f);
    network.put(0, 1, ClusterSearch::TAG_ORDER, garbage.data(), int(garbage.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::unique_ptr<ClusterOrder> order(new ClusterOrder());
    ASSERT_TRUE(follower.waitForOrder(*order));
    EXPECT_EQ(order->pos.key, root->pos.key);
    ASSERT_EQ(order->pos.undoCount, 5);
    ASSERT_EQ(order->pos.historyCount, root->pos.historyCount);
    for (int i = 0; i < root->pos.historyCount; i++) EXPECT_EQ(order->pos.historyKeys[i], root->pos.historyKeys[i]);
    for (int i = 0; i < 5; i++) EXPECT_EQ(order->pos.undo[i].move, root->pos.undo[i].move);
    EXPECT_EQ(memcmp(order->pos.board, root->pos.board, sizeof root->pos.board), 0);
    EXPECT_EQ(order->lineCount, 3);
    EXPECT_EQ(order->threads, 1);
    EXPECT_EQ(order->hashMb, 1u);
    ASSERT_EQ(order->rootMoveCount, 1);
    EXPECT_EQ(order->rootMoves[0], SOME_MOVE);
    EXPECT_FALSE(follower.stopRequested());
    // The other process's own search starts nobody.
    follower.searchStarted(*root, 1);
    EXPECT_FALSE(follower.sharedSearch());

    // A deep store of the other process reaches this table at a look of
    // the search; a shallow one does not.
    followerTable.store(0x5555, SOME_MOVE, 25, ClusterSearch::SHARED_DEPTH, 0, Bound::Exact);
    followerTable.store(0x6666, SOME_MOVE, 25, ClusterSearch::SHARED_DEPTH - 1, 0, Bound::Exact);
    TTEntry e;
    EXPECT_TRUE(eventually([&] {
        leader.atPoll(*root);
        return leaderTable.probe(0x5555, e) != nullptr;
    }));
    EXPECT_EQ(leaderTable.probe(0x6666, e), nullptr);

    // A line proved at a split node reaches the other process's shared
    // lines, where its search takes it against a lower alpha; one of an
    // earlier search (sent before it) does not.
    PvLine proved = {};
    proved.entries[0] = {SOME_MOVE, 40};
    proved.count = 1;
    ClusterSearch::LineShare stale = {};
    stale.searchId = order->searchId - 1;
    stale.record = {0x8888, 6 * ONE_PLY, 3, 40, proved};
    network.put(0, 1, ClusterSearch::TAG_SHARED_LINE, &stale, int(sizeof stale));
    leaderLines.sendToCluster(0x7777, 6 * ONE_PLY, 3, 40, proved);
    leader.atPoll(*root);
    int sharedScore = 0;
    PvLine taken = {};
    EXPECT_TRUE(eventually([&] { return followerLines.take(0x7777, 6 * ONE_PLY, 3, 10, 100, &sharedScore, taken); }));
    EXPECT_EQ(sharedScore, 40);
    ASSERT_EQ(taken.count, 1u);
    EXPECT_EQ(taken.entries[0].move, SOME_MOVE);
    EXPECT_FALSE(followerLines.take(0x7777, 6 * ONE_PLY, 3, 40, 100, &sharedScore, taken)) << "no better than alpha";
    EXPECT_FALSE(followerLines.take(0x8888, 6 * ONE_PLY, 3, 10, 100, &sharedScore, taken)) << "a line of another search";

    // Its finished iteration and its nodes are the first process's to take.
    PvLine line = {};
    line.entries[0] = {SOME_MOVE, 31};
    line.count = 1;
    follower.reportLine(9, line);
    PvLine got;
    EXPECT_TRUE(eventually([&] { return leader.peerLine(0, got) == 9; }));
    EXPECT_EQ(got.count, 1u);
    EXPECT_EQ(got.entries[0].move, SOME_MOVE);
    // With one line, it is to be shown while it is deeper than anything
    // shown in this search and its move is one of this root's.
    root->root.lineCount = 1;
    root->root.shownDepth = 8;
    root->stack[0].moves.count = 0;
    int depth = 0;
    EXPECT_EQ(leader.deeperPeerLine(*root, &depth), nullptr) << "a move of another root";
    root->stack[0].moves.entries[0].move = SOME_MOVE;
    root->stack[0].moves.count = 1;
    const PvLine* shown = leader.deeperPeerLine(*root, &depth);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(depth, 9);
    EXPECT_EQ(shown->entries[0].move, SOME_MOVE);
    root->root.shownDepth = 9;
    EXPECT_EQ(leader.deeperPeerLine(*root, &depth), nullptr) << "shown already";
    root->root.lineCount = 2;
    root->root.shownDepth = 0;
    EXPECT_EQ(leader.deeperPeerLine(*root, &depth), nullptr) << "several lines";

    std::unique_ptr<Worker> followerSearch(new Worker());
    followerSearch->nodeCount = 777;
    follower.atPoll(*followerSearch);
    EXPECT_TRUE(eventually([&] { return leader.peerNodes() == 777; }));

    // The end of the first process's search stops the other's.
    leader.searchEnded();
    follower.waitForStop();
    EXPECT_TRUE(follower.stopRequested());

    // The next search's order supersedes; the quit ends the wait for orders.
    leader.searchStarted(*root, 1);
    ASSERT_TRUE(follower.waitForOrder(*order));
    EXPECT_FALSE(follower.stopRequested());
    EXPECT_EQ(leader.peerLine(0, got), 0) << "lines of the last search are not this one's";
    leader.searchEnded();
    std::thread quitting([&] { leader.quitAll(); });
    EXPECT_FALSE(follower.waitForOrder(*order));
    quitting.join();
}

TEST_F(ClusterExchange, ASearchAtALimitedStrengthStaysAlone) {
    root->eval.strength.setTargetElo(1500);
    ASSERT_TRUE(root->eval.strength.limited);
    leader.searchStarted(*root, 1);
    EXPECT_FALSE(leader.sharedSearch());
    EXPECT_EQ(leader.peerNodes(), 0u);
    std::thread quitting([&] { leader.quitAll(); });
    std::unique_ptr<ClusterOrder> order(new ClusterOrder());
    EXPECT_FALSE(follower.waitForOrder(*order)) << "no order went out before the quit";
    quitting.join();
}

// Two engines as two processes: the second follows the first's search and
// ends with its quit.
TEST(ClusterEngines, TheSecondSearchesTheFirstsRootUntilItsEndAndQuits) {
    LoopbackNetwork network(2);
    LoopbackTransport firstLink(network, 0), secondLink(network, 1);
    std::unique_ptr<SilentEngine> first(new SilentEngine()), second(new SilentEngine());
    first->initTables(4);
    first->newGame();
    ClusterSearch leader(firstLink, first->table(), first->sharedLines()),
        follower(secondLink, second->table(), second->sharedLines());
    leader.start();
    follower.start();
    std::thread other([&] { runClusterFollower(*second, follower); });
    first->setCluster(&leader);
    ASSERT_TRUE(first->playMoves("e2e4 e7e5", nullptr));
    SearchLimits limits;
    limits.mode = LimitMode::Depth;
    limits.depth = 9;
    first->go(limits, false, first->listener);
    EXPECT_NE(first->bestMove(), MOVE_NONE);
    EXPECT_EQ(first->completedDepth(), 9);
    // The second's nodes of that search count for the first.
    EXPECT_TRUE(eventually([&] { return leader.peerNodes() > 0; }));
    EXPECT_GT(first->searchedNodes(), EngineProbe::mainWorker(*first).nodeCount + 0);
    first->setCluster(nullptr);
    leader.quitAll();
    other.join();  // the second engine's loop has ended
    follower.finish();
    leader.finish();
}

}  // namespace
