#include "search/timeman.h"

#include "core/console.h"
#include "search/helpers.h"
#include "search/state.h"

namespace {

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

uint64_t clockBudget(const Search& s) {
    int side = s.pos.side;
    float timeLeftMs = s.timeLeft[side];
    if (!(timeLeftMs > 0.0f)) timeLeftMs = 0.0f;  // a negative (or NaN) clock reads as empty
    // The move overhead never reaches the search: plan as if it were gone.
    if (s.moveOverheadMs > 0) {
        float overhead = float(s.moveOverheadMs);
        timeLeftMs = timeLeftMs > overhead ? timeLeftMs - overhead : 0.0f;
    }
    int inc = s.increment[side];
    int moves = s.movesToGo;

    float planned;
    if (moves == 0) {
        if (inc > 0)
            planned = (float)((int64_t)inc * 1000) + timeLeftMs * 33.333336f;
        else
            planned = timeLeftMs * 25.0f;
    } else if (moves == 1) {
        planned = timeLeftMs * 500.0f;
    } else {
        // A negative count divides as a huge unsigned number: almost no time.
        planned = timeLeftMs * 1000.0f / (float)(uint32_t)moves;
    }
    uint64_t budget = toMicroseconds(planned);

    // The first searches of a game get more: twice the time, then 1.9, 1.8 ... 1.1.
    if (s.searchesThisGame <= 9) {
        float factor = 2.0f - 0.1f * (float)s.searchesThisGame;
        budget = toMicroseconds((float)budget * factor);
    }

    // Never plan past the time that is really left on the clock.
    uint64_t reserve = CLOCK_RESERVE_US + SLOW_NODE_US * (uint64_t)(uint32_t)s.pollInterval;
    uint64_t available = toMicroseconds((double)timeLeftMs * 1000.0);
    uint64_t ceiling = available > reserve ? available - reserve : 0;
    return budget < ceiling ? budget : ceiling;
}

}  // namespace

void resetLimits(Search& s) {
    s.limitMode = LimitMode::MoveTime;
    s.maxDepth = 127;
    s.depthLimit = 8;
    s.timeBudgetUs = 7500;
    s.moveTimeUs = 5000000;
    s.nodeLimit = 2000000;
    s.movesToGo = 40;
    s.increment[BLACK] = 0;
    s.increment[WHITE] = 0;
    s.baseTimeMs = 300000;
    s.timeLeft[BLACK] = (float)s.baseTimeMs;
    s.timeLeft[WHITE] = (float)s.baseTimeMs;
    s.searchesThisGame = 0;
    s.startTime = timeval{0, 0};
    s.pollInterval = 30000;
    s.pollCounter = 0;
    s.mateTarget = 0;
    s.rootMoveFilterCount = 0;
}

int startSearchClock(Search& s) {
    s.startTime = currentTime();
    s.pollCounter = 0;
    s.stopReason = StopReason::None;

    s.timeBudgetUs = s.moveTimeUs > 0 ? (uint64_t)s.moveTimeUs : 0;
    int ceiling = s.maxDepth;
    switch (s.limitMode) {
        case LimitMode::Clock:
            s.timeBudgetUs = clockBudget(s);
            break;
        case LimitMode::Depth:
            ceiling = s.depthLimit;
            break;
        default:
            break;  // Nodes and MoveTime keep the move time; Infinite has no budget
    }
    s.searchesThisGame += 1;
    return ceiling;
}

int pollLimits(Search& s, int before, bool due) {
    if (!s.pondering && s.limitMode != LimitMode::Depth && s.limitMode != LimitMode::Infinite) {
        if (s.limitMode == LimitMode::Nodes) {
            // With helpers the threads' counts are summed about every 1024
            // nodes: reading them pulls cache lines from the helpers' cores.
            const bool sum = s.activeHelpers == 0 || ((before ^ s.pollCounter) & ~1023) != 0;
            if (sum && s.nodeLimit <= searchedNodes(s)) {
                s.stopReason = StopReason::Limit;
                s.nodeLimitReached = true;
                return 0;
            }
        } else {
            if (!due || !s.clockArmed) return 1;
            double elapsed = elapsedMicroseconds(s.startTime);
            if (elapsed < 0) elapsed = 0;
            if (uint64_t(elapsed) >= s.timeBudgetUs) {
                s.stopReason = StopReason::Limit;
                return 0;
            }
        }
    }
    if (!due) return 1;
    if (!s.listener->inputWaiting()) return 1;
    s.listener->handleInput();
    return s.stopped() ? 0 : 1;
}
