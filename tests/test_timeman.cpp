// Time budget and search limits.
#include <gtest/gtest.h>

#include <memory>

#include "engine_probe.h"
#include "search/helpers.h"
#include "search/state.h"
#include "search/timeman.h"
#include "silent_search.h"

namespace {

class TimeBudget : public ::testing::Test {
protected:
    std::unique_ptr<SilentEngine> engine = std::make_unique<SilentEngine>();
    Worker& s = EngineProbe::mainWorker(*engine);

    void SetUp() override {
        resetLimits(s);
        s.pos.side = WHITE;
        s.pos.xside = BLACK;
        s.control.clock.stopReason = StopReason::None;
    }

    // Clock search for the side to move; returns the budget in microseconds.
    uint64_t clockBudget(float timeLeftMs, int incrementMs, int movesToGo, int searchesSoFar) {
        s.control.limits.mode = LimitMode::Clock;
        s.control.limits.timeLeft[WHITE] = timeLeftMs;
        s.control.limits.timeLeft[BLACK] = 1.0f;  // the other side's clock must not matter
        s.control.limits.increment[WHITE] = incrementMs;
        s.control.limits.increment[BLACK] = 0;
        s.control.limits.movesToGo = movesToGo;
        s.control.clock.searchesThisGame = searchesSoFar;
        startSearchClock(s);
        return s.control.clock.budgetUs;
    }
};

TEST_F(TimeBudget, NewGameValues) {
    s.control.limits.mode = LimitMode::Infinite;
    s.control.limits.depth = 3;
    s.control.clock.searchesThisGame = 7;
    s.control.limits.increment[WHITE] = 50;
    s.control.limits.nodes = 5;
    s.control.limits.mateTarget = 3;
    s.control.limits.rootMoveCount = 2;
    s.control.moveOverheadMs = 100;
    resetLimits(s);
    EXPECT_EQ(s.control.limits.mode, LimitMode::MoveTime);
    EXPECT_EQ(s.control.limits.depth, 8);
    EXPECT_EQ(s.control.clock.budgetUs, 7500u);
    EXPECT_EQ(s.control.limits.moveTimeUs, 5000000);
    EXPECT_EQ(s.control.limits.nodes, 2000000u);
    EXPECT_EQ(s.control.limits.movesToGo, 40);
    EXPECT_EQ(s.control.limits.increment[WHITE], 0);
    EXPECT_EQ(s.control.limits.increment[BLACK], 0);
    EXPECT_EQ(s.control.limits.timeLeft[WHITE], 300000.0f);
    EXPECT_EQ(s.control.limits.timeLeft[BLACK], 300000.0f);
    EXPECT_EQ(s.control.clock.searchesThisGame, 0);
    EXPECT_EQ(s.control.clock.pollInterval, 30000);
    EXPECT_EQ(s.control.clock.pollCounter, 0);
    EXPECT_EQ(s.control.limits.mateTarget, 0);
    EXPECT_EQ(s.control.limits.rootMoveCount, 0);
    EXPECT_EQ(s.control.moveOverheadMs, 100);  // an option: a new game keeps it
    s.control.moveOverheadMs = 0;
}

struct BudgetCase {
    float timeLeftMs;
    int incrementMs;
    int movesToGo;
    int searchesSoFar;
    uint64_t expected;
};

TEST_F(TimeBudget, ClockFormulas) {
    const BudgetCase cases[] = {
        {60000, 0, 0, 0, 3000000},     // 1/40 of the clock, doubled for the first search
        {60000, 0, 0, 10, 1500000},    // the eleventh search gets no extra
        {60000, 1000, 0, 10, 3000000}, // increment plus 1/30 of the clock
        {10000, 0, 1, 10, 5000000},    // the last move of a control gets half
        {60000, 0, 20, 10, 3000000},   // an even share of the moves to go
        {60000, 0, 20, 0, 6000000},
        {60000, 0, 20, 5, 4500000},    // the sixth search: 1.5 times
        {60000, 0, 20, 9, 3300000},    // the tenth search: 1.1 times
        {60000, -500, 0, 10, 1500000}, // a negative increment counts as none
    };
    for (const BudgetCase& c : cases) {
        uint64_t budget = clockBudget(c.timeLeftMs, c.incrementMs, c.movesToGo, c.searchesSoFar);
        EXPECT_NEAR(double(budget), double(c.expected), 2.0)
            << "time " << c.timeLeftMs << " inc " << c.incrementMs << " mtg " << c.movesToGo
            << " searches " << c.searchesSoFar;
    }
}

// The move overhead comes off the clock before anything is planned: the
// budget is the one of the smaller clock, and never more than it holds.
TEST_F(TimeBudget, MoveOverheadComesOffTheClock) {
    struct OverheadCase {
        int overheadMs;
        BudgetCase budget;
    };
    const OverheadCase cases[] = {
        {0, {60000, 0, 0, 10, 1500000}},
        {1000, {60000, 0, 0, 10, 1475000}},     // 59 s / 40
        {1000, {60000, 0, 20, 0, 5900000}},     // 59 s / 20, doubled
        {1000, {10000, 1000, 0, 10, 1300000}},  // the increment plus 9 s / 30
        {1000, {10000, 0, 1, 0, 8890000}},      // all of the 9 s but the reserve
        {5000, {4000, 0, 0, 10, 0}},            // more overhead than time
    };
    for (const OverheadCase& c : cases) {
        s.control.moveOverheadMs = c.overheadMs;
        const BudgetCase& b = c.budget;
        uint64_t budget = clockBudget(b.timeLeftMs, b.incrementMs, b.movesToGo, b.searchesSoFar);
        EXPECT_NEAR(double(budget), double(b.expected), 2.0)
            << "overhead " << c.overheadMs << " time " << b.timeLeftMs << " mtg " << b.movesToGo;
    }
    s.control.moveOverheadMs = 0;
}

TEST_F(TimeBudget, ClockUsesTheSideToMove) {
    s.pos.side = BLACK;
    s.pos.xside = WHITE;
    s.control.limits.mode = LimitMode::Clock;
    s.control.limits.timeLeft[BLACK] = 60000;
    s.control.limits.timeLeft[WHITE] = 1000;
    s.control.limits.increment[BLACK] = 1000;
    s.control.limits.increment[WHITE] = 0;
    s.control.limits.movesToGo = 0;
    s.control.clock.searchesThisGame = 10;
    startSearchClock(s);
    EXPECT_NEAR(double(s.control.clock.budgetUs), 3000000.0, 2.0);
}

// The budget and the reserve never add up to more than the clock holds, even
// where the formula plans the whole clock or more.
TEST_F(TimeBudget, ClockBudgetLeavesAReserveOnTheClock) {
    const BudgetCase cases[] = {
        {10000, 0, 1, 0, 0},   // first search, last move of the control: "wtime 10000 movestogo 1"
        {1000, 0, 1, 0, 0},
        {500, 2000, 0, 0, 0},  // a large increment does not help the move being played
        {300, 0, 2, 0, 0},
        {120000, 0, 1, 0, 0},
    };
    for (const BudgetCase& c : cases) {
        uint64_t budget = clockBudget(c.timeLeftMs, c.incrementMs, c.movesToGo, c.searchesSoFar);
        uint64_t clockUs = uint64_t(c.timeLeftMs) * 1000;
        // At least 50 ms plus one poll interval (30000 nodes) stays on the clock.
        EXPECT_LE(budget + 50000 + 30000, clockUs)
            << "time " << c.timeLeftMs << " mtg " << c.movesToGo;
        // ... but the budget is not cut more than needed.
        EXPECT_GE(budget + 200000, clockUs) << "time " << c.timeLeftMs;
    }
}

TEST_F(TimeBudget, LittleTimeLeftGivesTheShortestBudget) {
    EXPECT_EQ(clockBudget(100, 0, 1, 0), 0u);
    EXPECT_EQ(clockBudget(30, 0, 0, 10), 0u);
    EXPECT_EQ(clockBudget(0, 0, 0, 0), 0u);
}

TEST_F(TimeBudget, NegativeClockReadsAsEmpty) {
    EXPECT_EQ(clockBudget(-100, 0, 0, 0), 0u);
    EXPECT_EQ(clockBudget(-4e9f, 0, 1, 5), 0u);
    EXPECT_EQ(clockBudget(-1, 1000, 0, 10), 0u);
}

TEST_F(TimeBudget, NegativeMovesToGoGivesAlmostNoTime) {
    EXPECT_LT(clockBudget(60000, 0, -1, 10), 1000u);
}

TEST_F(TimeBudget, LargeClocksDoNotWrap) {
    // About 2.8 hours on the clock, last move of the control: 5000 s, beyond 32 bits of us.
    uint64_t budget = clockBudget(10000000.0f, 0, 1, 10);
    EXPECT_NEAR(double(budget), 5.0e9, 1.0e3);
    // The early-game factor on a large budget.
    budget = clockBudget(10000000.0f, 0, 1, 0);
    EXPECT_GT(budget, 9.0e9);
    EXPECT_LE(budget + 50000, uint64_t(1.0e10));
    // An increment of 50 minutes does not overflow when turned into microseconds.
    budget = clockBudget(1.0e8f, 3000000, 0, 10);
    EXPECT_NEAR(double(budget), 3.0e9 + 1.0e8 / 30.0 * 1000.0, 1.0e4);
}

TEST_F(TimeBudget, MoveTimeBudget) {
    s.control.limits.mode = LimitMode::MoveTime;
    s.control.limits.moveTimeUs = 1000000;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 1000000u);

    s.control.limits.moveTimeUs = int64_t(5000000) * 1000000;  // 5 000 000 s
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 5000000000000ull);

    s.control.limits.moveTimeUs = -5000;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 0u);
}

TEST_F(TimeBudget, NodesKeepsTheMoveTimeAndNoEarlyGameFactor) {
    s.control.limits.mode = LimitMode::Nodes;
    s.control.limits.moveTimeUs = 700000;
    s.control.clock.searchesThisGame = 0;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 700000u);
}

TEST_F(TimeBudget, IterationCeilingAndBookkeeping) {
    struct {
        LimitMode mode;
        int expectedCeiling;
    } cases[] = {{LimitMode::Depth, 5},
                 {LimitMode::Nodes, 127},
                 {LimitMode::MoveTime, 127},
                 {LimitMode::Clock, 127},
                 {LimitMode::Infinite, 127}};
    s.control.limits.depth = 5;
    int searches = 0;
    for (auto c : cases) {
        s.control.limits.mode = c.mode;
        s.control.clock.stopReason = StopReason::PonderEnd;
        s.control.clock.pollCounter = 1234;
        EXPECT_EQ(startSearchClock(s), c.expectedCeiling) << "mode " << int(c.mode);
        EXPECT_EQ(s.control.clock.stopReason, StopReason::None);
        EXPECT_EQ(s.control.clock.pollCounter, 0);
        EXPECT_EQ(s.control.clock.searchesThisGame, ++searches);
    }
    s.control.limits.mode = LimitMode::Depth;
    s.control.limits.depth = 0;
    EXPECT_EQ(startSearchClock(s), 0);
}

// Under a node rate the search's time is its nodes at that rate: the move
// time is kept by the node count, and the clock is read often enough to stop
// within a millisecond of that time (never more often than every
// MAX_THREADS nodes, as a node of the main thread may count that many).
TEST_F(TimeBudget, NodeRateClockCountsNodes) {
    const struct {
        uint64_t nodesPerSecond;
        int pollInterval;
    } intervals[] = {{0, POLL_INTERVAL},    {1, MAX_THREADS},  {100000, MAX_THREADS},
                     {500000, 500},         {29999999, 29999}, {uint64_t(1) << 62, POLL_INTERVAL}};
    s.control.limits.mode = LimitMode::MoveTime;
    for (const auto& c : intervals) {
        s.control.limits.nodesPerSecond = c.nodesPerSecond;
        startSearchClock(s);
        EXPECT_EQ(s.control.clock.pollInterval, c.pollInterval) << c.nodesPerSecond;
    }

    s.control.limits.nodesPerSecond = 100000;
    s.control.limits.moveTimeUs = 1000000;
    startSearchClock(s);
    s.control.clock.armed = true;
    s.nodeCount = 250000;
    EXPECT_DOUBLE_EQ(searchElapsedUs(s), 2500000.0);
    s.nodeCount = 99999;
    EXPECT_EQ(pollLimits(s, 0, true), 1);
    EXPECT_EQ(s.control.clock.stopReason, StopReason::None);
    s.nodeCount = 100000;
    EXPECT_EQ(pollLimits(s, 0, true), 0);
    EXPECT_EQ(s.control.clock.stopReason, StopReason::Limit);

    // Without a rate the wall clock counts: nodes do not.
    s.control.limits.nodesPerSecond = 0;
    s.control.limits.moveTimeUs = 60000000;
    startSearchClock(s);
    s.control.clock.armed = true;
    s.nodeCount = 100000000;
    EXPECT_LT(searchElapsedUs(s), 60000000.0);
    EXPECT_EQ(pollLimits(s, 0, true), 1);
    EXPECT_EQ(s.control.clock.pollInterval, POLL_INTERVAL);
}

TEST_F(TimeBudget, RecordsTheStartTime) {
    s.control.clock.startTime = timeval{0, 0};
    s.control.limits.mode = LimitMode::MoveTime;
    startSearchClock(s);
    EXPECT_GT(s.control.clock.startTime.tv_sec, 0);
}

}  // namespace
