#include "search/timeman.h"

#include <algorithm>

#include "core/console.h"
#include "search/cluster.h"
#include "search/helpers.h"
#include "search/state.h"

namespace {

// Tuned constants of the time budget. The clock is read in milliseconds, the
// budget planned in microseconds.
const int US_PER_MS = 1000;
// The share of the clock a search plans on, as microseconds per millisecond
// left: with an increment, the increment plus about a thirtieth of the clock
// (the factor is one float step above the float nearest 1000 / 30, and stays
// so that budgets do not change); without one, a fortieth; with one move to
// the time control, half.
const float US_PER_CLOCK_MS_WITH_INCREMENT = 33.333336f;
const float US_PER_CLOCK_MS_SUDDEN_DEATH = 25.0f;
const float US_PER_CLOCK_MS_LAST_MOVE = 500.0f;
// The first searches of a game (counted from 0 up to LAST_BOOSTED_SEARCH, so
// ten of them) get more: FIRST_SEARCH_FACTOR times the plan, one
// BOOST_FACTOR_STEP less for each search before.
const int LAST_BOOSTED_SEARCH = 9;
const float FIRST_SEARCH_FACTOR = 2.0f;
const float BOOST_FACTOR_STEP = 0.1f;
// With helper threads the node limit is checked against the threads' summed
// counts about once every NODE_SUM_INTERVAL counted nodes.
const int NODE_SUM_INTERVAL = 1024;

// Under a node rate the clock is read about every NODE_RATE_POLL_US of
// search time, but never more often than every MAX_THREADS counted nodes:
// with helpers each node of the main thread counts up to that many.
const uint64_t NODE_RATE_POLL_US = 1000;

// Time that must stay on the clock when a planned search ends: a fixed
// reserve for the reply to reach the front end, plus the time of one poll
// interval at a slow node rate, since the clock is only read once per
// pollInterval nodes and a search may overrun its budget by that much.
const uint64_t CLOCK_RESERVE_US = 50000;
const uint64_t SLOW_NODE_US = 2;

// Microseconds as a 64-bit count. Clocks near the top of their range (a
// front end may send any number) give products past what 64 bits hold, and
// converting those is undefined: they saturate at a bound no search reaches.
const double LONGEST_US = 4.0e18;
uint64_t toMicroseconds(double us) {
    if (!(us > 0.0)) return 0;  // also NaN
    return us < LONGEST_US ? (uint64_t)us : (uint64_t)LONGEST_US;
}

uint64_t clockBudget(const Worker& s) {
    int side = s.pos.side;
    float timeLeftMs = s.control.limits.timeLeft[side];
    if (!(timeLeftMs > 0.0f)) timeLeftMs = 0.0f;  // a negative (or NaN) clock reads as empty
    // The move overhead never reaches the search: plan as if it were gone.
    if (s.control.moveOverheadMs > 0) {
        float overhead = float(s.control.moveOverheadMs);
        timeLeftMs = timeLeftMs > overhead ? timeLeftMs - overhead : 0.0f;
    }
    int inc = s.control.limits.increment[side];
    int moves = s.control.limits.movesToGo;

    float planned;
    if (moves == 0) {
        if (inc > 0)
            planned = (float)((int64_t)inc * US_PER_MS) + timeLeftMs * US_PER_CLOCK_MS_WITH_INCREMENT;
        else
            planned = timeLeftMs * US_PER_CLOCK_MS_SUDDEN_DEATH;
    } else if (moves == 1) {
        planned = timeLeftMs * US_PER_CLOCK_MS_LAST_MOVE;
    } else {
        // An equal share for each move to the time control. A negative count
        // divides as a huge unsigned number: almost no time.
        planned = timeLeftMs * (float)US_PER_MS / (float)(uint32_t)moves;
    }
    uint64_t budget = toMicroseconds(planned);

    // The first searches of a game get more: twice the time, then 1.9, 1.8 ... 1.1.
    if (s.control.clock.searchesThisGame <= LAST_BOOSTED_SEARCH) {
        float factor = FIRST_SEARCH_FACTOR - BOOST_FACTOR_STEP * (float)s.control.clock.searchesThisGame;
        budget = toMicroseconds((float)budget * factor);
    }

    // Never plan past the time that is really left on the clock.
    uint64_t reserve = CLOCK_RESERVE_US + SLOW_NODE_US * (uint64_t)(uint32_t)s.control.clock.pollInterval;
    uint64_t available = toMicroseconds((double)timeLeftMs * (double)US_PER_MS);
    uint64_t ceiling = available > reserve ? available - reserve : 0;
    return budget < ceiling ? budget : ceiling;
}

int pollIntervalFor(const SearchLimits& limits) {
    if (limits.nodesPerSecond == 0) return POLL_INTERVAL;
    const uint64_t nodes = limits.nodesPerSecond / (1000000 / NODE_RATE_POLL_US);
    if (nodes < uint64_t(MAX_THREADS)) return MAX_THREADS;
    return nodes < uint64_t(POLL_INTERVAL) ? int(nodes) : POLL_INTERVAL;
}

}  // namespace

double searchElapsedUs(const Worker& s) {
    if (s.control.limits.nodesPerSecond == 0) return elapsedMicroseconds(s.control.clock.startTime);
    // Held below what the budget comparison converts to 64 bits.
    return std::min(double(searchedNodes(s)) * 1000000.0 / double(s.control.limits.nodesPerSecond), LONGEST_US);
}

uint64_t searchedNodes(const Worker& s) {
    const uint64_t nodes = threadNodes(s);
    return s.cluster() ? nodes + s.cluster()->peerNodes() : nodes;
}

void resetLimits(Worker& s) {
    s.control.limits = SearchLimits{};
    s.control.clock.budgetUs = SearchClock{}.budgetUs;
    s.control.clock.searchesThisGame = 0;
    s.control.clock.startTime = timeval{0, 0};
    s.control.clock.pollInterval = POLL_INTERVAL;
    s.control.clock.pollCounter = 0;
}

int startSearchClock(Worker& s) {
    s.control.clock.startTime = currentTime();
    s.control.clock.pollCounter = 0;
    s.control.clock.stopReason = StopReason::None;
    s.control.clock.pollInterval = pollIntervalFor(s.control.limits);

    s.control.clock.budgetUs = s.control.limits.moveTimeUs > 0 ? (uint64_t)s.control.limits.moveTimeUs : 0;
    s.control.clock.nodeLimit = NO_NODE_LIMIT;
    int ceiling = MAX_ITERATION_DEPTH;
    switch (s.control.limits.mode) {
        case LimitMode::Clock:
            s.control.clock.budgetUs = clockBudget(s);
            break;
        case LimitMode::Depth:
            ceiling = s.control.limits.depth;
            break;
        case LimitMode::Nodes:
            s.control.clock.nodeLimit = s.control.limits.nodes;
            break;
        default:
            break;  // MoveTime keeps the move time; Infinite has no budget
    }
    // Further limits given with the first: the earliest reached ends the search.
    if (s.control.limits.mode != LimitMode::Infinite) {
        ceiling = std::min(ceiling, s.control.limits.depthCap);
        s.control.clock.nodeLimit = std::min(s.control.clock.nodeLimit, s.control.limits.nodeCap);
        if (s.control.limits.mode == LimitMode::Clock)
            s.control.clock.budgetUs = std::min(s.control.clock.budgetUs, uint64_t(std::max<int64_t>(s.control.limits.moveTimeCapUs, 0)));
    }
    s.control.clock.searchesThisGame += 1;
    return ceiling;
}

int pollLimits(Worker& s, int before, bool due) {
    if (!s.control.clock.pondering && s.control.limits.mode != LimitMode::Depth && s.control.limits.mode != LimitMode::Infinite) {
        if (s.control.clock.nodeLimit != NO_NODE_LIMIT) {
            // With helpers the threads' counts are summed about every
            // NODE_SUM_INTERVAL nodes: reading them pulls cache lines from
            // the helpers' cores.
            const bool sum =
                s.threads.activeHelpers == 0 || ((before ^ s.control.clock.pollCounter) & ~(NODE_SUM_INTERVAL - 1)) != 0;
            if (sum && s.control.clock.nodeLimit <= searchedNodes(s)) {
                s.control.clock.stopReason = StopReason::Limit;
                s.control.clock.nodeLimitReached = true;
                return 0;
            }
        }
        if (s.control.limits.mode != LimitMode::Nodes) {
            if (!due || !s.control.clock.armed) return 1;
            double elapsed = searchElapsedUs(s);
            if (elapsed < 0) elapsed = 0;
            if (uint64_t(elapsed) >= s.control.clock.budgetUs) {
                s.control.clock.stopReason = StopReason::Limit;
                return 0;
            }
        }
    }
    if (!due) return 1;
    if (s.cluster()) {
        s.cluster()->atPoll(s);
        // The front end sees the deepest result of the cluster as soon as
        // it is in, not only this process's.
        int depth;
        if (const PvLine* line = s.cluster()->deeperPeerLine(s, &depth)) {
            s.root.shownDepth = depth;
            s.control.reporter->onPv(PvReport{0, depth, *line, searchedNodes(s), s.selDepth, Bound::Exact, searchElapsedUs(s)});
        }
    }
    if (!s.control.input->inputWaiting()) return 1;
    s.control.input->handleInput();
    return s.stopped() ? 0 : 1;
}
