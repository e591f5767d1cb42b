// Transposition table: sizing, slot choice, mate scores, ageing, planting and
// running without a table.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "board/move.h"
#include "engine_probe.h"
#include "search/tt.h"
#include "silent_search.h"

namespace {

// Keys that share one cluster: same low 32 bits, different high bits.
const uint32_t CLUSTER_LOW = 0x1240;
uint64_t clusterKey(uint32_t n) { return (uint64_t(n) << 32) | CLUSTER_LOW; }

const Move SOME_MOVE = makeMoveCode(G1, F3, KNIGHT);
const Move OTHER_MOVE = makeMoveCode(B1, C3, KNIGHT);

// The table's age moves only by new searches; this steps it to `age`.
void setAge(TranspositionTable& tt, uint32_t age) {
    while (tt.age() != (age & 31)) tt.newSearch();
}

// Index of the entry a new position with the key takes in an empty cluster:
// the first slot of the cluster the key's low bits select.
uint32_t storedIndex(TranspositionTable& tt, uint64_t key) {
    tt.store(key, SOME_MOVE, 0, 4, 0, Bound::Exact);
    TTEntry e;
    const TTSlot* slot = tt.probe(key, e);
    return slot ? uint32_t(slot - tt.slots()) : ~0u;
}

// The position's entry as the table holds it now (key 0 when it has none).
TTEntry entryOf(TranspositionTable& tt, uint64_t key) {
    TTEntry e;
    if (!tt.probe(key, e)) return TTEntry{0, 0, 0};
    return e;
}

class TranspositionTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tt.allocate(1)); }

    // One-megabyte tables: 65536 entries, the low bits select a cluster of four.
    TTSlot* cluster() { return tt.slots() + (CLUSTER_LOW & 65532u); }
    // The cluster's i-th entry as the table reads it now.
    TTEntry clusterEntry(int i) { return cluster()[i].load(tt.generation()); }

    // Fills the cluster with four other positions at the given ages and depths.
    void fillCluster(const uint32_t ages[4], const int depths[4]) {
        for (int i = 0; i < 4; i++) {
            setAge(tt, ages[i]);
            tt.store(clusterKey(100 + i), SOME_MOVE, 0, depths[i], 0, Bound::Exact);
        }
        for (int i = 0; i < 4; i++) ASSERT_EQ(clusterEntry(i).key, clusterKey(100 + i));
    }

    // Index of the slot a new position takes.
    int slotTakenByNewPosition() {
        const uint64_t key = clusterKey(999);
        tt.store(key, OTHER_MOVE, 0, 4, 0, Bound::Exact);
        for (int i = 0; i < 4; i++)
            if (clusterEntry(i).key == key) return i;
        return -1;
    }

    TranspositionTable tt;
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
    EXPECT_EQ(tt.entryCount(), 65536u);
    EXPECT_EQ(tt.allocatedBytes(), size_t(65536) * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tt.slots()) % 64, 0u);
    // From 2 MB on the table starts on a large-page boundary.
    TranspositionTable larger;
    ASSERT_TRUE(larger.allocate(4));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(larger.slots()) % (size_t(2) << 20), 0u);
    EXPECT_EQ(larger.slots()[larger.entryCount() - 1].load(larger.generation()).key, 0u);
    for (uint32_t i = 0; i < tt.entryCount(); i++) {
        const TTEntry e = tt.slots()[i].load(tt.generation());
        ASSERT_TRUE(e.key == 0 && e.move == 0 && e.info == 0) << "entry " << i;
    }

    // The index mask keeps whole clusters: the highest key lands in the last one.
    EXPECT_EQ(storedIndex(tt, 0xFFFFFFFFull), 65532u);
    EXPECT_EQ(storedIndex(tt, 0x7ull), 4u);

    tt.newSearch();
    tt.newSearch();
    ASSERT_TRUE(tt.allocate(48));
    EXPECT_EQ(tt.entryCount(), 64u * 65536u);
    EXPECT_EQ(storedIndex(tt, 0xFFFFFFFFull), 64u * 65536u - 4);
    EXPECT_EQ(tt.age(), 0u) << "a new table starts at age 0";
}

TEST_F(TranspositionTableTest, StoreAndProbeRoundTrip) {
    tt.newSearch();
    tt.newSearch();
    tt.newSearch();
    const uint64_t key = 0x0123456789ABCDEFULL;
    TTEntry e;
    EXPECT_EQ(tt.probe(key, e), nullptr);
    tt.store(key, SOME_MOVE, -250, 508, 7, Bound::Lower);
    const TTSlot* slot = tt.probe(key, e);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, tt.slots() + (uint32_t(key) & 65532u));
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.move, SOME_MOVE);
    EXPECT_EQ(ttEntryBound(e.info), Bound::Lower);
    EXPECT_EQ(ttEntryDepth(e.info), 508);
    EXPECT_EQ(ttEntryAge(e.info), 3);
    EXPECT_EQ(ttEntryScore(e.info), -250);
    // The stored word, low bits first: bound 2 bits, depth 9, age 5, score 16.
    EXPECT_EQ(e.info, 0xFF061FF2u);
    // Another position in the same cluster is not found through this key.
    EXPECT_EQ(tt.probe(key ^ (uint64_t(1) << 40), e), nullptr);
}

// Which of four other positions a new one replaces: the shallowest of the
// entries from earlier searches when there are any, else the shallowest; the
// first on ties.
TEST_F(TranspositionTableTest, ReplacementPolicy) {
    struct Case {
        const char* rule;
        uint32_t ages[4];
        int depths[4];
        uint32_t currentAge;
        int replaced;
    };
    const Case cases[] = {
        {"fresh cluster: the first of the shallowest", {0, 0, 0, 0}, {12, 8, 8, 20}, 0, 1},
        {"the shallowest stale entry beats a shallower fresh one", {5, 4, 4, 5}, {4, 20, 8, 0}, 5, 2},
        {"the first stale entry wins a depth tie", {1, 3, 3, 1}, {0, 8, 8, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        tt.clear();
        fillCluster(c.ages, c.depths);
        setAge(tt, c.currentAge);
        EXPECT_EQ(slotTakenByNewPosition(), c.replaced);
    }
}

TEST_F(TranspositionTableTest, EmptyOrOwnEntryIsTakenFirst) {
    tt.store(clusterKey(1), SOME_MOVE, 0, 40, 0, Bound::Exact);
    tt.store(clusterKey(3), SOME_MOVE, 0, 40, 0, Bound::Exact);
    tt.store(clusterKey(2), SOME_MOVE, 0, 40, 0, Bound::Exact);
    ASSERT_EQ(clusterEntry(2).key, clusterKey(2));

    // An empty slot ahead of the position's own entry is taken first.
    cluster()[1].save(TTEntry{0, 0, 0}, tt.generation());
    tt.store(clusterKey(2), OTHER_MOVE, 0, 4, 0, Bound::Exact);
    EXPECT_EQ(clusterEntry(1).key, clusterKey(2));
    EXPECT_EQ(clusterEntry(1).move, OTHER_MOVE);
    EXPECT_EQ(ttEntryDepth(clusterEntry(2).info), 40);

    // The own entry is replaced whatever its depth.
    tt.store(clusterKey(1), OTHER_MOVE, 17, 4, 0, Bound::Upper);
    const TTEntry first = clusterEntry(0);
    EXPECT_EQ(first.key, clusterKey(1));
    EXPECT_EQ(first.move, OTHER_MOVE);
    EXPECT_EQ(ttEntryDepth(first.info), 4);
    EXPECT_EQ(ttEntryScore(first.info), 17);
    EXPECT_EQ(ttEntryBound(first.info), Bound::Upper);
}

TEST_F(TranspositionTableTest, StoreWithoutMoveKeepsTheKnownMove) {
    const uint64_t key = clusterKey(7);
    tt.store(key, SOME_MOVE, 10, 8, 0, Bound::Exact);
    tt.store(key, MOVE_NONE, 300, 12, 0, Bound::Lower);
    const TTEntry e = entryOf(tt, key);
    ASSERT_EQ(e.key, key);
    EXPECT_EQ(e.move, SOME_MOVE);
    EXPECT_EQ(ttEntryScore(e.info), 300);
    EXPECT_EQ(ttEntryDepth(e.info), 12);

    // Into another position's slot the empty move is written as it is.
    const uint32_t ages[4] = {0, 0, 0, 0};
    const int depths[4] = {4, 4, 4, 4};
    ASSERT_TRUE(tt.allocate(1));
    fillCluster(ages, depths);
    tt.newSearch();
    tt.store(clusterKey(50), MOVE_NONE, 0, 8, 0, Bound::Lower);
    EXPECT_EQ(clusterEntry(0).key, clusterKey(50));
    EXPECT_EQ(clusterEntry(0).move, MOVE_NONE);
}

TEST_F(TranspositionTableTest, MateScoresAreStoredAsDistanceFromTheNode) {
    const uint64_t key = clusterKey(3);
    tt.store(key, SOME_MOVE, 31990, 8, 5, Bound::Exact);
    ASSERT_EQ(entryOf(tt, key).key, key);
    EXPECT_EQ(ttEntryScore(entryOf(tt, key).info), 31995);
    EXPECT_EQ(ttScoreFromEntry(entryOf(tt, key).info, 3), 31992);

    tt.store(key, SOME_MOVE, -31990, 8, 5, Bound::Exact);
    EXPECT_EQ(ttEntryScore(entryOf(tt, key).info), -31995);
    EXPECT_EQ(ttScoreFromEntry(entryOf(tt, key).info, 3), -31992);

    // The mate bound itself is an ordinary score.
    tt.store(key, SOME_MOVE, MATE_BOUND, 8, 5, Bound::Exact);
    EXPECT_EQ(ttEntryScore(entryOf(tt, key).info), MATE_BOUND);
    EXPECT_EQ(ttScoreFromEntry(entryOf(tt, key).info, 3), MATE_BOUND);
    tt.store(key, SOME_MOVE, -MATE_BOUND - 1, 8, 5, Bound::Exact);
    EXPECT_EQ(ttEntryScore(entryOf(tt, key).info), -MATE_BOUND - 6);
}

TEST_F(TranspositionTableTest, AgeWrapsAfterThirtyTwoSearches) {
    for (int i = 0; i < 31; i++) tt.newSearch();
    EXPECT_EQ(tt.age(), 31u);
    tt.newSearch();
    EXPECT_EQ(tt.age(), 0u);

    // Two entries from search 1, two from search 2, the shallowest first.
    const uint32_t ages[4] = {1, 1, 2, 2};
    const int depths[4] = {4, 8, 12, 16};

    // 31 searches after search 1 every entry is stale: the shallowest goes.
    fillCluster(ages, depths);
    setAge(tt, 1);
    for (int i = 0; i < 31; i++) tt.newSearch();
    ASSERT_EQ(tt.age(), 0u);
    EXPECT_EQ(slotTakenByNewPosition(), 0);

    // 32 searches after search 1 its entries look current again, so the
    // shallowest entry of search 2 goes instead.
    ASSERT_TRUE(tt.allocate(1));
    fillCluster(ages, depths);
    setAge(tt, 1);
    for (int i = 0; i < 32; i++) tt.newSearch();
    ASSERT_EQ(tt.age(), 1u);
    EXPECT_EQ(slotTakenByNewPosition(), 2);
}

TEST_F(TranspositionTableTest, ClearEmptiesTheTableAndRestartsTheAge) {
    tt.newSearch();
    tt.store(clusterKey(9), SOME_MOVE, 5, 8, 0, Bound::Exact);
    tt.clear();
    EXPECT_EQ(tt.age(), 0u);
    TTEntry e;
    EXPECT_EQ(tt.probe(clusterKey(9), e), nullptr);
    EXPECT_EQ(clusterEntry(0).info, 0u);
    EXPECT_EQ(clusterEntry(0).move, 0u);
    EXPECT_EQ(clusterEntry(0).key, 0u);
}

// Clearing starts a new generation of entries; the older ones read as empty,
// so a cleared cluster takes a new position into its first slot as an
// all-zero one does. When the 256 generations run out the memory is zeroed,
// so an entry of generation 0 never comes back.
TEST_F(TranspositionTableTest, EntriesOfEarlierClearingsReadAsEmpty) {
    const uint32_t ages[4] = {0, 0, 0, 0};
    const int depths[4] = {30, 10, 20, 40};
    fillCluster(ages, depths);
    tt.clear();
    EXPECT_EQ(slotTakenByNewPosition(), 0);

    ASSERT_TRUE(tt.allocate(1));
    tt.store(clusterKey(1), SOME_MOVE, 5, 8, 0, Bound::Exact);
    TTEntry e;
    for (int clearings = 1; clearings <= 256; clearings++) {
        tt.clear();
        ASSERT_EQ(tt.generation(), uint32_t(clearings % 256));
        ASSERT_EQ(tt.probe(clusterKey(1), e), nullptr) << "after clearing " << clearings;
    }
    const TTEntry raw = cluster()[0].load(0);
    EXPECT_TRUE(raw.key == 0 && raw.move == 0 && raw.info == 0) << "zeroed at the wrap";
}

TEST_F(TranspositionTableTest, SeedingPlantsAMoveAtDepthZero) {
    tt.newSearch();
    const uint64_t key = clusterKey(21);
    tt.seedMove(key, SOME_MOVE);
    const TTEntry e = entryOf(tt, key);
    ASSERT_EQ(e.key, key);
    EXPECT_EQ(e.move, SOME_MOVE);
    EXPECT_EQ(e.info, 1u << 11) << "depth 0, exact, score 0, current age";
}

TEST_F(TranspositionTableTest, SeedingKeepsAConfirmingEntryAndRefreshesItsAge) {
    struct Case {
        Bound bound;
        int score;
        Move stored;
        bool kept;
    };
    const Case cases[] = {
        {Bound::Exact, 120, SOME_MOVE, true},
        {Bound::Upper, -32001, SOME_MOVE, true},
        {Bound::Lower, 32001, SOME_MOVE, true},
        {Bound::Upper, -200, SOME_MOVE, false},
        {Bound::Lower, 200, SOME_MOVE, false},
        {Bound::Lower, 32000, SOME_MOVE, false},
        {Bound::Exact, 120, OTHER_MOVE, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tt.allocate(1));
        const uint64_t key = clusterKey(22);
        tt.store(key, c.stored, c.score, 24, 0, c.bound);
        tt.newSearch();
        tt.seedMove(key, SOME_MOVE);
        const TTEntry e = entryOf(tt, key);
        ASSERT_EQ(e.key, key);
        EXPECT_EQ(e.move, SOME_MOVE);
        EXPECT_EQ(ttEntryAge(e.info), 1);
        if (c.kept) {
            EXPECT_EQ(ttEntryDepth(e.info), 24) << "bound " << int(c.bound) << " score " << c.score;
            EXPECT_EQ(ttEntryScore(e.info), c.score);
            EXPECT_EQ(ttEntryBound(e.info), c.bound);
        } else {
            EXPECT_EQ(e.info, 1u << 11) << "bound " << int(c.bound) << " score " << c.score;
        }
    }
}

TEST_F(TranspositionTableTest, RefreshingTheAgeChangesNothingElse) {
    tt.store(clusterKey(30), SOME_MOVE, -77, 36, 0, Bound::Upper);
    TTEntry e;
    TTSlot* slot = tt.probe(clusterKey(30), e);
    ASSERT_NE(slot, nullptr);
    const uint32_t before = e.info;
    for (int i = 0; i < 9; i++) tt.newSearch();
    tt.refreshAge(slot, e);
    const TTEntry after = slot->load(tt.generation());
    EXPECT_EQ(after.key, clusterKey(30));
    EXPECT_EQ(after.move, SOME_MOVE);
    EXPECT_EQ(before, 0xFFB30091u) << "upper bound, depth 36, age 0, score -77";
    EXPECT_EQ(after.info, 0xFFB34891u) << "the same at age 9";
}

// An entry the current search already marked is not written again: a copy
// read before another thread stored a newer result does not bring the old one
// back.
TEST_F(TranspositionTableTest, RefreshingACurrentEntryWritesNothing) {
    const uint64_t key = clusterKey(31);
    tt.store(key, SOME_MOVE, -77, 36, 0, Bound::Upper);
    TTEntry stale;
    TTSlot* slot = tt.probe(key, stale);
    ASSERT_NE(slot, nullptr);
    tt.store(key, OTHER_MOVE, 55, 40, 0, Bound::Exact);
    tt.refreshAge(slot, stale);
    const TTEntry e = entryOf(tt, key);
    EXPECT_EQ(e.move, OTHER_MOVE);
    EXPECT_EQ(ttEntryScore(e.info), 55);
    EXPECT_EQ(ttEntryDepth(e.info), 40);
}

// With several threads on the table, a bound shallower than the position's
// entry of this search is dropped (the deeper one is usually another
// thread's); exact results, deeper ones and entries of earlier searches are
// replaced as by one thread, which keeps the old rule.
TEST_F(TranspositionTableTest, SharedStoresKeepADeeperResultOfThisSearch) {
    struct Case {
        int storedDepth;
        bool storedEarlier;  // by the search before this one
        int newDepth;
        Bound newBound;
        bool keptShared;
    };
    const Case cases[] = {
        {40, false, 20, Bound::Lower, true},
        {40, false, 20, Bound::Upper, true},
        {40, false, 20, Bound::Exact, false},
        {40, false, 40, Bound::Lower, false},
        {20, false, 40, Bound::Upper, false},
        {40, true, 20, Bound::Lower, false},
    };
    for (const Case& c : cases) {
        for (bool shared : {false, true}) {
            ASSERT_TRUE(tt.allocate(1));
            const uint64_t key = clusterKey(40);
            tt.store(key, SOME_MOVE, 100, c.storedDepth, 0, Bound::Exact);
            if (c.storedEarlier) tt.newSearch();
            tt.store(key, OTHER_MOVE, -30, c.newDepth, 0, c.newBound, shared);
            const TTEntry e = entryOf(tt, key);
            const bool kept = shared && c.keptShared;
            EXPECT_EQ(e.move, kept ? SOME_MOVE : OTHER_MOVE)
                << "depth " << c.storedDepth << " then " << c.newDepth << ", shared " << shared;
            EXPECT_EQ(ttEntryDepth(e.info), kept ? c.storedDepth : c.newDepth);
            EXPECT_EQ(ttEntryScore(e.info), kept ? 100 : -30);
        }
    }
}

// Seeding with several threads only changes the move: the position's result
// (perhaps another thread's) stays, with the current age.
TEST_F(TranspositionTableTest, SharedSeedingKeepsTheResultAndChangesTheMove) {
    const uint64_t key = clusterKey(41);
    tt.store(key, OTHER_MOVE, -200, 28, 0, Bound::Upper);
    tt.newSearch();
    tt.seedMove(key, SOME_MOVE, true);
    const TTEntry e = entryOf(tt, key);
    EXPECT_EQ(e.move, SOME_MOVE);
    EXPECT_EQ(ttEntryDepth(e.info), 28);
    EXPECT_EQ(ttEntryScore(e.info), -200);
    EXPECT_EQ(ttEntryBound(e.info), Bound::Upper);
    EXPECT_EQ(ttEntryAge(e.info), 1);
    // A position without an entry gets the move at depth 0, as by one thread.
    tt.seedMove(clusterKey(42), SOME_MOVE, true);
    EXPECT_EQ(entryOf(tt, clusterKey(42)).info, 1u << 11);
}

// A slot holding one word of one entry beside the other word of another (two
// threads wrote it at once) is found by neither position's key.
TEST_F(TranspositionTableTest, TornEntryIsNeverFound) {
    const uint64_t keyA = clusterKey(61), keyB = clusterKey(62);
    for (size_t half : {size_t(0), size_t(8)}) {
        ASSERT_TRUE(tt.allocate(1));
        tt.store(keyA, SOME_MOVE, 100, 8, 0, Bound::Exact);
        tt.store(keyB, OTHER_MOVE, -100, 12, 0, Bound::Lower);
        ASSERT_EQ(clusterEntry(0).key, keyA);
        ASSERT_EQ(clusterEntry(1).key, keyB);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(cluster());
        memcpy(bytes + half, bytes + sizeof(TTSlot) + half, 8);
        TTEntry e;
        EXPECT_EQ(tt.probe(keyA, e), nullptr) << "word at " << half;
        ASSERT_NE(tt.probe(keyB, e), nullptr);
        EXPECT_EQ(e.move, OTHER_MOVE);
        EXPECT_NE(clusterEntry(0).key, 0u) << "a torn slot is not empty";
    }
}

// Without a table nothing is found and nothing is written.
void expectNoTableBehaviour(TranspositionTable& tt) {
    EXPECT_FALSE(tt.present());
    EXPECT_EQ(tt.slots(), nullptr);
    TTEntry e;
    EXPECT_EQ(tt.probe(clusterKey(1), e), nullptr);
    tt.store(clusterKey(1), SOME_MOVE, 1, 8, 0, Bound::Exact);
    tt.seedMove(clusterKey(1), SOME_MOVE);
    tt.clear();
    tt.newSearch();
    EXPECT_EQ(tt.probe(clusterKey(1), e), nullptr);
}

TEST(EngineTables, FreeingLeavesTheEngineWithoutATable) {
    auto engine = std::make_unique<SilentEngine>();
    engine->initTables(1);
    Worker& s = EngineProbe::mainWorker(*engine);
    Position& board = EngineProbe::game(*engine).pos;
    EngineProbe::setSearching(*engine, true);
    s.control.clock.stopReason = StopReason::None;
    s.control.clock.pondering = true;
    board.historyCount = 5;
    engine->freeTables();
    EXPECT_EQ(s.control.clock.stopReason, StopReason::Abort) << "a running search is aborted";
    EXPECT_FALSE(s.control.clock.pondering);
    EXPECT_EQ(board.historyCount, 0);
    EXPECT_FALSE(s.eval.pawns.present());
    EngineProbe::setSearching(*engine, false);
    s.control.clock.stopReason = StopReason::None;
    expectNoTableBehaviour(engine->table());
}

TEST(EngineTables, InitTablesResetsTheHistoryAndAllocates) {
    auto engine = std::make_unique<SilentEngine>();
    engine->initTables(1);
    Worker& s = EngineProbe::mainWorker(*engine);
    Position& board = EngineProbe::game(*engine).pos;
    board.undoCount = 3;
    board.historyCount = 3;
    engine->table().store(clusterKey(40), SOME_MOVE, 0, 8, 0, Bound::Exact);
    engine->initTables(2);
    EXPECT_EQ(board.undoCount, 0);
    EXPECT_EQ(board.historyCount, 0);
    EXPECT_EQ(engine->table().entryCount(), 2u * 65536u);
    EXPECT_EQ(entryOf(engine->table(), clusterKey(40)).key, 0u);
    EXPECT_TRUE(s.eval.pawns.present());
}

#if !defined(__SANITIZE_ADDRESS__)
// A table the memory cannot hold is halved until it fits; when not even the
// smallest can be had, the failure is reported and no table is left behind:
// later probes, stores and clears must not touch the released memory.
TEST(TranspositionTableDeathTest, AllocationShrinksToTheMemoryOrRunsWithoutATable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TranspositionTable tt;
            tt.allocate(1);
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(512) << 20;  // far below the 2 GB asked for
            setrlimit(RLIMIT_AS, &limit);
            const uint32_t taken = tt.allocate(2048);
            if (taken == 0 || taken > 256) std::exit(2);
            if (tt.entryCount() != taken * 65536u) std::exit(4);
            // Not even 1 MB more can be mapped: the limit half a megabyte
            // above what the process has mapped now.
            tt.release();
            unsigned long pages = 0;
            FILE* statm = fopen("/proc/self/statm", "r");
            if (!statm || fscanf(statm, "%lu", &pages) != 1) std::exit(6);
            fclose(statm);
            limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 19);
            setrlimit(RLIMIT_AS, &limit);
            if (tt.allocate(2048) != 0) std::exit(5);
            expectNoTableBehaviour(tt);
            std::exit(::testing::Test::HasFailure() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "Hash table : out of memory");
}
#endif

}  // namespace
