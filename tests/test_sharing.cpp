// A node's share in the work of parallel threads: the moves it puts off while
// another thread searches their child, the lines it takes and offers, and the
// busy mark on the child it searches.
#include <gtest/gtest.h>

#include <memory>

#include "search/sharing.h"

namespace {

const uint64_t BUSY_KEY = 0x1234;
const uint64_t IDLE_KEY = 0x5678;

// One search's shared state, kept off the stack (it is large).
struct SharingTest : ::testing::Test {
    std::unique_ptr<SharedSearch> shared{new SharedSearch()};
    void SetUp() override { shared->busy.enter(BUSY_KEY); }
};

TEST_F(SharingTest, OnlyABusyLaterMoveIsPutOffWhileThereIsRoom) {
    struct Case {
        bool active;
        uint64_t childKey;
        int searched;  // moves the node has searched before this one
        bool putOff;
    };
    const Case cases[] = {
        {true, BUSY_KEY, 1, true},
        {true, IDLE_KEY, 1, false},
        {true, BUSY_KEY, 0, false},   // the first move is always searched
        {false, BUSY_KEY, 1, false},  // a thread alone shares nothing
    };
    for (const Case& c : cases) {
        NodeSharing<4> node(c.active ? &shared->busy : nullptr, nullptr);
        EXPECT_EQ(node.putOff(c.childKey, 7, 70, c.searched), c.putOff)
            << c.active << " " << c.childKey << " " << c.searched;
    }

    // Put-off moves come back in their order with their ordering scores,
    // and a full node searches a busy move at once.
    NodeSharing<2> node(&shared->busy, nullptr);
    EXPECT_TRUE(node.putOff(BUSY_KEY, 1, 10, 1));
    EXPECT_TRUE(node.putOff(BUSY_KEY, 2, 20, 1));
    EXPECT_FALSE(node.putOff(BUSY_KEY, 3, 30, 1)) << "no room left";
    Move m;
    int score;
    ASSERT_TRUE(node.nextPutOff(&m, &score));
    EXPECT_EQ(m, 1u);
    EXPECT_EQ(score, 10);
    ASSERT_TRUE(node.nextPutOff(&m, &score));
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(score, 20);
    EXPECT_FALSE(node.nextPutOff(&m, &score));
}

// The processes of a cluster split a node's moves after the first: each
// move is searched at once by exactly one of them and put off by the
// others, a busy move is put off by all, and the first move by none.
TEST_F(SharingTest, ClusterProcessesSearchTheirOwnShareFirst) {
    const int processes = 3;
    const int laterMoves = 7;
    int searchedFirstBy[laterMoves] = {};
    for (int share = 0; share < processes; share++) {
        NodeSharing<16> node(nullptr, nullptr, processes, share);
        ASSERT_TRUE(node.active());
        EXPECT_FALSE(node.putOff(IDLE_KEY, 100, 0, 0)) << "the first move, process " << share;
        for (int i = 0; i < laterMoves; i++)
            if (!node.putOff(IDLE_KEY, Move(i + 1), i, 1)) searchedFirstBy[i]++;
        // The others' moves come back afterwards, in their order.
        Move m;
        int score;
        int last = -1;
        while (node.nextPutOff(&m, &score)) {
            EXPECT_NE(score % processes, share) << "process " << share << " put off its own move " << m;
            EXPECT_GT(score, last);
            last = score;
        }
    }
    for (int i = 0; i < laterMoves; i++) EXPECT_EQ(searchedFirstBy[i], 1) << "move " << i + 1;

    NodeSharing<16> withThreads(&shared->busy, nullptr, 2, 0);
    EXPECT_TRUE(withThreads.putOff(BUSY_KEY, 1, 0, 1)) << "busy, though its own share";
    EXPECT_TRUE(withThreads.putOff(IDLE_KEY, 2, 1, 1)) << "the other process's share";
    EXPECT_FALSE(withThreads.putOff(IDLE_KEY, 3, 2, 1));
}

// A mark set for a search that returns early (a stop) is gone all the same.
int searchChildThatStops(NodeSharing<4>& node, uint64_t childKey, const BusyPositions& busy, bool* markedInside) {
    const NodeSharing<4>::BusyMark mark(node, childKey);
    *markedInside = busy.contains(childKey);
    return 0;
}

TEST_F(SharingTest, TheBusyMarkLastsAsLongAsTheChildSearch) {
    NodeSharing<4> node(&shared->busy, nullptr);
    bool markedInside = false;
    searchChildThatStops(node, IDLE_KEY, shared->busy, &markedInside);
    EXPECT_TRUE(markedInside);
    EXPECT_FALSE(shared->busy.contains(IDLE_KEY));

    NodeSharing<4> alone(nullptr, nullptr);
    searchChildThatStops(alone, IDLE_KEY, shared->busy, &markedInside);
    EXPECT_FALSE(markedInside) << "a thread alone marks nothing";
}

TEST_F(SharingTest, LinesAreTakenAndOfferedOnlyWhereTheNodeSharesThem) {
    PvLine line = {};
    line.entries[0] = {9, 50};
    line.count = 1;
    NodeSharing<4> without(&shared->busy, nullptr);
    without.offer(BUSY_KEY, 8, 3, 50, line);
    NodeSharing<4> with(&shared->busy, &shared->lines);
    PvLine taken = {};
    int score = 0;
    EXPECT_FALSE(with.take(BUSY_KEY, 8, 3, -100, 100, &score, taken)) << "nothing was offered";

    with.offer(BUSY_KEY, 8, 3, 50, line);
    EXPECT_FALSE(without.take(BUSY_KEY, 8, 3, -100, 100, &score, taken));
    EXPECT_FALSE(with.take(BUSY_KEY, 8, 3, 50, 100, &score, taken)) << "not above alpha";
    ASSERT_TRUE(with.take(BUSY_KEY, 8, 3, -100, 100, &score, taken));
    EXPECT_EQ(score, 50);
    ASSERT_EQ(taken.count, 1u);
    EXPECT_EQ(taken.entries[0].move, 9u);
}

// The lines of a node split between processes go to the cluster's outbox
// too (while one is set); those of a node only the threads share do not.
TEST_F(SharingTest, OnlySplitNodesSendTheirLinesToTheCluster) {
    LineOutbox outbox;
    shared->lines.setOutbox(&outbox);
    PvLine line = {};
    line.entries[0] = {9, 50};
    line.count = 1;
    NodeSharing<4> threadsOnly(&shared->busy, &shared->lines);
    threadsOnly.offer(BUSY_KEY, 8, 3, 50, line);
    EXPECT_FALSE(outbox.pending());
    NodeSharing<4> split(nullptr, &shared->lines, 2, 1);
    split.offer(IDLE_KEY, 24, 2, 60, line);
    std::unique_ptr<SharedLineRecord[]> sent(new SharedLineRecord[LineOutbox::CAPACITY]);
    ASSERT_EQ(outbox.take(sent.get()), 1);
    EXPECT_EQ(sent[0].key, IDLE_KEY);
    EXPECT_EQ(sent[0].depth, 24);
    EXPECT_EQ(sent[0].ply, 2);
    EXPECT_EQ(sent[0].score, 60);
    EXPECT_EQ(sent[0].line.entries[0].move, 9u);
    // A full outbox drops what comes after.
    for (int i = 0; i < LineOutbox::CAPACITY + 3; i++) split.offer(IDLE_KEY + uint64_t(i), 24, 2, 60, line);
    EXPECT_EQ(outbox.take(sent.get()), LineOutbox::CAPACITY);
    EXPECT_FALSE(outbox.pending());
    shared->lines.setOutbox(nullptr);
}

}  // namespace
