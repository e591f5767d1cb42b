// Transposition table: sizing, slot choice, mate scores, ageing, planting and
// running without a table.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>

#include "board/move.h"
#include "protocol/reporting.h"
#include "search/tt.h"
#include "protocol/session.h"

namespace {

// Keys that share one cluster: same low 32 bits, different high bits.
const uint32_t CLUSTER_LOW = 0x1240;
uint64_t clusterKey(uint32_t n) { return (uint64_t(n) << 32) | CLUSTER_LOW; }

const Move SOME_MOVE = makeMoveCode(G1, F3, KNIGHT);
const Move OTHER_MOVE = makeMoveCode(B1, C3, KNIGHT);

class TranspositionTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ttAllocate(1)); }

    TTEntry* cluster() { return transTable.entries + (CLUSTER_LOW & transTable.indexMask); }

    // Fills the cluster with four other positions at the given ages and depths.
    void fillCluster(const uint32_t ages[4], const int depths[4]) {
        for (int i = 0; i < 4; i++) {
            transTable.ttAge = ages[i];
            ttStore(clusterKey(100 + i), SOME_MOVE, 0, depths[i], 0, Exact);
        }
        for (int i = 0; i < 4; i++) ASSERT_EQ(cluster()[i].key, clusterKey(100 + i));
    }

    // Index of the slot a new position takes.
    int slotTakenByNewPosition() {
        const uint64_t key = clusterKey(999);
        ttStore(key, OTHER_MOVE, 0, 4, 0, Exact);
        for (int i = 0; i < 4; i++)
            if (cluster()[i].key == key) return i;
        return -1;
    }
};

struct SizeCase {
    uint32_t requested;
    uint32_t megabytes;
};

TEST(TranspositionTableSize, RoundsUpToPowersOfTwoWithinRange) {
    const SizeCase cases[] = {{0, 1},         {1, 1},         {2, 2},         {3, 4},
                              {32, 32},       {33, 64},       {48, 64},       {8192, 8192},
                              {16384, 16384}, {16385, 32768}, {20000, 32768}, {32768, 32768},
                              // beyond the table's range: clamped
                              {32769, 32768}, {100000, 32768}, {0xFFFFFFFFu, 32768}};
    for (const SizeCase& c : cases)
        EXPECT_EQ(ttTableMegabytes(c.requested), c.megabytes) << "request " << c.requested;
}

TEST_F(TranspositionTableTest, AllocationIsAlignedZeroedAndSized) {
    EXPECT_EQ(transTable.entryCount, 65536u);
    EXPECT_EQ(transTable.indexMask, 65532u);
    EXPECT_EQ(transTable.allocatedBytes, size_t(65536) * 16 + 63);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(transTable.entries) % 64, 0u);
    for (uint32_t i = 0; i < transTable.entryCount; i++) {
        const TTEntry& e = transTable.entries[i];
        ASSERT_TRUE(e.key == 0 && e.move == 0 && e.info == 0) << "entry " << i;
    }

    ttNewSearch();
    ttNewSearch();
    ASSERT_TRUE(ttAllocate(48));
    EXPECT_EQ(transTable.entryCount, 64u * 65536u);
    EXPECT_EQ(transTable.indexMask, 64u * 65536u - 4);
    EXPECT_EQ(transTable.ttAge, 0u) << "a new table starts at age 0";
}

TEST_F(TranspositionTableTest, StoreAndProbeRoundTrip) {
    ttNewSearch();
    ttNewSearch();
    ttNewSearch();
    const uint64_t key = 0x0123456789ABCDEFULL;
    EXPECT_EQ(ttProbe(key), nullptr);
    ttStore(key, SOME_MOVE, -250, 508, 7, LowerBound);
    TTEntry* e = ttProbe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, transTable.entries + (uint32_t(key) & transTable.indexMask));
    EXPECT_EQ(e->move, SOME_MOVE);
    EXPECT_EQ(ttEntryBound(e->info), LowerBound);
    EXPECT_EQ(ttEntryDepth(e->info), 508);
    EXPECT_EQ(ttEntryAge(e->info), 3);
    EXPECT_EQ(ttEntryScore(e->info), -250);
    EXPECT_EQ(e->info, uint32_t(LowerBound) | (508u << 2) | (3u << 11) | (uint32_t(-250) << 16));
    // Another position in the same cluster is not found through this key.
    EXPECT_EQ(ttProbe(key ^ (uint64_t(1) << 40)), nullptr);
}

TEST_F(TranspositionTableTest, FreshClusterReplacesFirstOfTheShallowest) {
    const uint32_t ages[4] = {0, 0, 0, 0};
    const int depths[4] = {12, 8, 8, 20};
    fillCluster(ages, depths);
    EXPECT_EQ(slotTakenByNewPosition(), 1);
}

TEST_F(TranspositionTableTest, ShallowestStaleEntryBeatsShallowerFreshOne) {
    transTable.ttAge = 5;
    const uint32_t ages[4] = {5, 4, 4, 5};
    const int depths[4] = {4, 20, 8, 0};
    fillCluster(ages, depths);
    transTable.ttAge = 5;
    EXPECT_EQ(slotTakenByNewPosition(), 2);
}

TEST_F(TranspositionTableTest, FirstStaleEntryWinsDepthTies) {
    const uint32_t ages[4] = {1, 3, 3, 1};
    const int depths[4] = {0, 8, 8, 0};
    fillCluster(ages, depths);
    transTable.ttAge = 1;
    EXPECT_EQ(slotTakenByNewPosition(), 1);
}

TEST_F(TranspositionTableTest, EmptyOrOwnEntryIsTakenFirst) {
    ttStore(clusterKey(1), SOME_MOVE, 0, 40, 0, Exact);
    ttStore(clusterKey(3), SOME_MOVE, 0, 40, 0, Exact);
    ttStore(clusterKey(2), SOME_MOVE, 0, 40, 0, Exact);
    ASSERT_EQ(cluster()[2].key, clusterKey(2));

    // An empty slot ahead of the position's own entry is taken first.
    cluster()[1] = TTEntry{0, 0, 0};
    ttStore(clusterKey(2), OTHER_MOVE, 0, 4, 0, Exact);
    EXPECT_EQ(cluster()[1].key, clusterKey(2));
    EXPECT_EQ(cluster()[1].move, OTHER_MOVE);
    EXPECT_EQ(ttEntryDepth(cluster()[2].info), 40);

    // The own entry is replaced whatever its depth.
    ttStore(clusterKey(1), OTHER_MOVE, 17, 4, 0, UpperBound);
    EXPECT_EQ(cluster()[0].key, clusterKey(1));
    EXPECT_EQ(cluster()[0].move, OTHER_MOVE);
    EXPECT_EQ(ttEntryDepth(cluster()[0].info), 4);
    EXPECT_EQ(ttEntryScore(cluster()[0].info), 17);
    EXPECT_EQ(ttEntryBound(cluster()[0].info), UpperBound);
}

TEST_F(TranspositionTableTest, StoreWithoutMoveKeepsTheKnownMove) {
    const uint64_t key = clusterKey(7);
    ttStore(key, SOME_MOVE, 10, 8, 0, Exact);
    ttStore(key, MOVE_NONE, 300, 12, 0, LowerBound);
    TTEntry* e = ttProbe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, SOME_MOVE);
    EXPECT_EQ(ttEntryScore(e->info), 300);
    EXPECT_EQ(ttEntryDepth(e->info), 12);

    // Into another position's slot the empty move is written as it is.
    const uint32_t ages[4] = {0, 0, 0, 0};
    const int depths[4] = {4, 4, 4, 4};
    ASSERT_TRUE(ttAllocate(1));
    fillCluster(ages, depths);
    ttNewSearch();
    ttStore(clusterKey(50), MOVE_NONE, 0, 8, 0, LowerBound);
    EXPECT_EQ(cluster()[0].key, clusterKey(50));
    EXPECT_EQ(cluster()[0].move, MOVE_NONE);
}

TEST_F(TranspositionTableTest, MateScoresAreStoredAsDistanceFromTheNode) {
    const uint64_t key = clusterKey(3);
    ttStore(key, SOME_MOVE, 31990, 8, 5, Exact);
    TTEntry* e = ttProbe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ttEntryScore(e->info), 31995);
    EXPECT_EQ(ttScoreFromEntry(e->info, 3), 31992);

    ttStore(key, SOME_MOVE, -31990, 8, 5, Exact);
    EXPECT_EQ(ttEntryScore(e->info), -31995);
    EXPECT_EQ(ttScoreFromEntry(e->info, 3), -31992);

    // The mate bound itself is an ordinary score.
    ttStore(key, SOME_MOVE, MATE_BOUND, 8, 5, Exact);
    EXPECT_EQ(ttEntryScore(e->info), MATE_BOUND);
    EXPECT_EQ(ttScoreFromEntry(e->info, 3), MATE_BOUND);
    ttStore(key, SOME_MOVE, -MATE_BOUND - 1, 8, 5, Exact);
    EXPECT_EQ(ttEntryScore(e->info), -MATE_BOUND - 6);
}

TEST_F(TranspositionTableTest, AgeWrapsAfterThirtyTwoSearches) {
    for (int i = 0; i < 31; i++) ttNewSearch();
    EXPECT_EQ(transTable.ttAge, 31u);
    ttNewSearch();
    EXPECT_EQ(transTable.ttAge, 0u);

    // Two entries from search 1, two from search 2, the shallowest first.
    const uint32_t ages[4] = {1, 1, 2, 2};
    const int depths[4] = {4, 8, 12, 16};

    // 31 searches after search 1 every entry is stale: the shallowest goes.
    fillCluster(ages, depths);
    transTable.ttAge = 1;
    for (int i = 0; i < 31; i++) ttNewSearch();
    ASSERT_EQ(transTable.ttAge, 0u);
    EXPECT_EQ(slotTakenByNewPosition(), 0);

    // 32 searches after search 1 its entries look current again, so the
    // shallowest entry of search 2 goes instead.
    ASSERT_TRUE(ttAllocate(1));
    fillCluster(ages, depths);
    transTable.ttAge = 1;
    for (int i = 0; i < 32; i++) ttNewSearch();
    ASSERT_EQ(transTable.ttAge, 1u);
    EXPECT_EQ(slotTakenByNewPosition(), 2);
}

TEST_F(TranspositionTableTest, ClearEmptiesTheTableAndRestartsTheAge) {
    ttNewSearch();
    ttStore(clusterKey(9), SOME_MOVE, 5, 8, 0, Exact);
    ttClear();
    EXPECT_EQ(transTable.ttAge, 0u);
    EXPECT_EQ(ttProbe(clusterKey(9)), nullptr);
    EXPECT_EQ(cluster()[0].info, 0u);
    EXPECT_EQ(cluster()[0].move, 0u);
}

TEST_F(TranspositionTableTest, SeedingPlantsAMoveAtDepthZero) {
    ttNewSearch();
    const uint64_t key = clusterKey(21);
    ttSeedMove(key, SOME_MOVE);
    TTEntry* e = ttProbe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, SOME_MOVE);
    EXPECT_EQ(e->info, 1u << 11) << "depth 0, exact, score 0, current age";
}

TEST_F(TranspositionTableTest, SeedingKeepsAConfirmingEntryAndRefreshesItsAge) {
    struct Case {
        int bound;
        int score;
        Move stored;
        bool kept;
    };
    const Case cases[] = {
        {Exact, 120, SOME_MOVE, true},
        {UpperBound, -32001, SOME_MOVE, true},
        {LowerBound, 32001, SOME_MOVE, true},
        {UpperBound, -200, SOME_MOVE, false},
        {LowerBound, 200, SOME_MOVE, false},
        {LowerBound, 32000, SOME_MOVE, false},
        {Exact, 120, OTHER_MOVE, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ttAllocate(1));
        const uint64_t key = clusterKey(22);
        ttStore(key, c.stored, c.score, 24, 0, c.bound);
        ttNewSearch();
        ttSeedMove(key, SOME_MOVE);
        TTEntry* e = ttProbe(key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move, SOME_MOVE);
        EXPECT_EQ(ttEntryAge(e->info), 1);
        if (c.kept) {
            EXPECT_EQ(ttEntryDepth(e->info), 24) << "bound " << c.bound << " score " << c.score;
            EXPECT_EQ(ttEntryScore(e->info), c.score);
            EXPECT_EQ(ttEntryBound(e->info), c.bound);
        } else {
            EXPECT_EQ(e->info, 1u << 11) << "bound " << c.bound << " score " << c.score;
        }
    }
}

TEST_F(TranspositionTableTest, RefreshingTheAgeChangesNothingElse) {
    ttStore(clusterKey(30), SOME_MOVE, -77, 36, 0, UpperBound);
    TTEntry* e = ttProbe(clusterKey(30));
    ASSERT_NE(e, nullptr);
    const uint32_t before = e->info;
    for (int i = 0; i < 9; i++) ttNewSearch();
    ttRefreshAge(e);
    EXPECT_EQ(e->info, (before & ~(31u << 11)) | (9u << 11));
}

// Without a table nothing is found and nothing is written.
void expectNoTableBehaviour() {
    EXPECT_EQ(transTable.entries, nullptr);
    EXPECT_EQ(ttProbe(clusterKey(1)), nullptr);
    ttStore(clusterKey(1), SOME_MOVE, 1, 8, 0, Exact);
    ttSeedMove(clusterKey(1), SOME_MOVE);
    ttClear();
    ttNewSearch();
    EXPECT_EQ(ttProbe(clusterKey(1)), nullptr);
}

TEST_F(TranspositionTableTest, FreeingLeavesTheEngineWithoutATable) {
    Search& s = engine;
    s.searching = 1;
    s.stopReason = 0;
    s.pondering = 1;
    s.pos.historyCount = 5;
    ttFree(s);
    EXPECT_EQ(s.stopReason, 3) << "a running search is aborted";
    EXPECT_EQ(s.pondering, 0);
    EXPECT_EQ(s.pos.historyCount, 0);
    s.searching = 0;
    s.stopReason = 0;
    expectNoTableBehaviour();
    initTables(s, 1);
}

TEST_F(TranspositionTableTest, InitTablesResetsTheHistoryAndAllocates) {
    Search& s = engine;
    s.pos.undoCount = 3;
    s.pos.historyCount = 3;
    ttStore(clusterKey(40), SOME_MOVE, 0, 8, 0, Exact);
    initTables(s, 2);
    EXPECT_EQ(s.pos.undoCount, 0);
    EXPECT_EQ(s.pos.historyCount, 0);
    EXPECT_EQ(transTable.entryCount, 2u * 65536u);
    EXPECT_EQ(ttProbe(clusterKey(40)), nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// A failed allocation reports it and leaves no table behind: later probes,
// stores and clears must not touch the released memory.
TEST(TranspositionTableDeathTest, FailedAllocationRunsWithoutATable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ttAllocate(1);
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(512) << 20;  // far below the 2 GB asked for
            setrlimit(RLIMIT_AS, &limit);
            const bool ok = ttAllocate(2048);
            if (ok) std::exit(2);
            expectNoTableBehaviour();
            std::exit(::testing::Test::HasFailure() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "Hash table : out of memory");
}
#endif

}  // namespace
