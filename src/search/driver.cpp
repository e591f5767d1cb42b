// The search driver: book, root ordering, iterative deepening with aspiration
// windows, several principal variations, and the end of a search.
#include "search/driver.h"

#include <algorithm>
#include <cstdlib>

#include "board/makemove.h"
#include "board/move.h"
#include "search/cluster.h"
#include "search/helpers.h"
#include "search/state.h"
#include "search/movepick.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "core/console.h"

namespace {

// Tuned constants of the driver.
// Aspiration windows from FIRST_NARROW_ITERATION on: WINDOW_DELTA either side
// of the last score, the step doubling with each failure.
const int WINDOW_DELTA = 30;
const int WIDEST_DELTA = 640;      // a window that would grow past this opens completely
const int FIRST_NARROW_ITERATION = 6;
// After two seconds the search also reports the current move, each new
// depth, the bound of every failed window, and the lines of several
// principal variations as each one is done (before: once all are).
const double TWO_SECONDS_US = 2000000.0;
// Under a clock, no new iteration once this share of the budget is spent.
const double NEW_ITERATION_SHARE = 0.6;

// Helper n's aspiration step is WINDOW_DELTA plus this much per step of
// (n mod HELPER_WINDOW_STEPS): threads whose windows fail at different
// scores search different trees, and one of them is often right first time.
const int HELPER_WINDOW_EXTRA = 10;
const int HELPER_WINDOW_STEPS = 4;

// In a cluster every process searches every depth, the moves of
// principal-variation nodes split between them (see CLUSTER_SPLIT_DEPTH),
// and looks at what the others sent every this many nodes: entries stored
// only at the usual poll would come in several milliseconds late, after the
// split had put off the moves they answer.
const int CLUSTER_POLL_INTERVAL = 4000;

// With helpers, the main thread starts another iteration past the
// NEW_ITERATION_SHARE of its budget when a helper already searches a deeper
// one, up to this share: the helper's work is then not lost, and the main
// thread's iteration runs on the table entries the helper leaves.
const double HELPER_AHEAD_SHARE = 0.8;


inline int clampScore(int v) {
    if (v < -INFINITE_SCORE) return -INFINITE_SCORE;
    if (v > INFINITE_SCORE) return INFINITE_SCORE;
    return v;
}

inline bool isMateScore(int score) { return score >= MATE_BOUND || score <= -MATE_BOUND; }

bool inRootFilter(const Worker& s, Move m) {
    for (int i = 0; i < s.control.limits.rootMoveCount; i++)
        if (s.control.limits.rootMoves[i] == m) return true;
    return false;
}

// The legal moves of the list; when `filtered`, only those the root filter names.
int countLegal(Worker& s, const MoveEntry* entries, int count, bool filtered) {
    Position& pos = s.pos;
    int legal = 0;
    for (int i = 0; i < count; i++) {
        if (filtered && !inRootFilter(s, entries[i].move)) continue;
        if (leavesKingSafe(pos, entries[i].move)) legal++;
    }
    return legal;
}

// A stored move (the book's) is played only when it is a legal move here.
bool isLegalMove(Position& pos, const MoveEntry* entries, int count, Move m) {
    for (int i = 0; i < count; i++)
        if (entries[i].move == m) return leavesKingSafe(pos, m);
    return false;
}

// Every root move scored by a quiescence search of its reply, best first;
// illegal moves, and when `filtered` the moves the root filter leaves out,
// score lowest and are cut off the end. Returns the count kept.
int orderRootMoves(Worker& s, int keptCount, bool filtered) {
    Position& pos = s.pos;
    PlyMoves& list = s.stack[0].moves;
    int count = generateMoves(pos, list.entries, sideInCheck(pos));
    for (int i = 0; i < count; i++) {
        Move m = list.entries[i].move;
        if (filtered && !inRootFilter(s, m)) {
            list.entries[i].score = -MATE_VALUE;
            continue;
        }
        makeMove(pos, m);
        if (moverInCheck(pos)) {
            list.entries[i].score = -MATE_VALUE;
        } else {
            list.entries[i].score = -quiesce<NodeType::PV>(s, 1, -MATE_VALUE, MATE_VALUE);
        }
        unmakeMove(pos, m);
    }
    sortMoves(list.entries, count);
    list.count = uint32_t(keptCount);
    return keptCount;
}

// Seeds the table with the moves of every line so the node search tries them first.
void plantLines(Worker& s, int lineCount) {
    Position& pos = s.pos;
    Move made[MAX_PLY];
    for (int j = 0; j < lineCount; j++) {
        const RootLine& rl = s.root.lines[j];
        int walk = rl.depth < int(rl.line.count) ? rl.depth : int(rl.line.count);
        if (walk > MAX_PLY) walk = MAX_PLY;
        int madeCount = 0;
        for (int i = 0; i < walk; i++) {
            Move m = rl.line.entries[i].move;
            if (!isPseudoLegal(pos, m)) break;
            uint64_t key = pos.key;
            makeMove(pos, m);
            made[madeCount++] = m;
            if (moverInCheck(pos)) break;
            s.table().seedMove(key, m, s.sharesTable());
        }
        while (madeCount > 0) unmakeMove(pos, made[--madeCount]);
    }
}

// Orders the lines by depth, then by score, moving whole records. `tracked`
// follows the record it points at.
void sortLines(Worker& s, int lineCount, int* tracked) {
    for (int i = 0; i + 1 < lineCount; i++) {
        for (int j = i + 1; j < lineCount; j++) {
            RootLine& a = s.root.lines[i];
            RootLine& b = s.root.lines[j];
            bool deeper = b.depth > a.depth;
            bool better = b.depth == a.depth && b.line.entries[0].score > a.line.entries[0].score;
            if (!deeper && !better) continue;
            RootLine held = a;
            a = b;
            b = held;
            if (*tracked == i)
                *tracked = j;
            else if (*tracked == j)
                *tracked = i;
        }
    }
}

void reportLines(Worker& s, int lineCount, int lineIndex, int* current, Bound bound,
                 double elapsedUs) {
    if (s.stack[0].pv.count == 0) return;
    if (lineCount == 1) {
        const RootLine& rl = s.root.lines[0];
        if (rl.depth < s.root.shownDepth) return;
        s.root.shownDepth = rl.depth;
        s.control.reporter->onPv(PvReport{0, rl.depth, rl.line, searchedNodes(s), s.selDepth, bound, elapsedUs});
        return;
    }
    sortLines(s, lineCount, current);
    if (lineIndex != lineCount - 1 && !s.control.clock.twoSecondsElapsed) return;
    for (int j = 0; j < lineCount; j++) {
        const RootLine& rl = s.root.lines[j];
        s.control.reporter->onPv(PvReport{j + 1, rl.depth, rl.line, searchedNodes(s), s.selDepth, bound, elapsedUs});
    }
}

// A mate target is reached once the best line proves a mate in at most that
// many moves for the side to move.
bool mateTargetReached(const Worker& s) {
    if (s.control.limits.mateTarget <= 0) return false;
    const PvLine& line = s.root.lines[0].line;
    if (line.count == 0) return false;
    const int score = line.entries[0].score;
    return score >= MATE_BOUND && mateInMoves(score) <= s.control.limits.mateTarget;
}

// Every line of a new search starts without a score, a depth or moves.
void clearRootLines(Worker& s, int lineCount) {
    for (int k = 0; k < lineCount; k++) {
        RootLine& rl = s.root.lines[k];
        rl.prevScore = 0;
        rl.score = 0;
        rl.depth = 0;
        clearPv(rl.line);
    }
}

// Moves the chosen root move to the front, the ones before it down by one.
void moveToFront(PlyMoves& list, Move m) {
    for (uint32_t i = 1; i < list.count; i++) {
        if (list.entries[i].move != m) continue;
        MoveEntry chosen = list.entries[i];
        for (uint32_t k = i; k > 0; k--) list.entries[k] = list.entries[k - 1];
        list.entries[0] = chosen;
        return;
    }
}

// A ponder or infinite search that runs out of depth keeps its answer until
// the front end asks for it ("stop", "ponderhit", a move, or a quit): a best
// move printed earlier would break the protocol. An infinite search with a
// mate target it has reached ends once it is no ponder search any more.
void waitForStopCommand(Worker& s) {
    if (!s.control.input->canWaitForInput()) return;
    while (!s.stopped() &&
           (s.control.clock.pondering || (s.control.limits.mode == LimitMode::Infinite && !mateTargetReached(s)))) {
        s.control.input->waitForInput();
        s.control.input->handleInput();
    }
}


// Steps 6 to 10 of a search: iterative deepening over the ordered root moves
// until a stop or the iteration ceiling. Returns the chosen move and sets
// completedDepth; at the ceiling an infinite or ponder search first waits for
// the command that ends it. Helper threads run it too: every depth, like the
// main thread, the work split between them by the moves each one puts off
// while another searches them (see NodeSharing).
Move deepen(Worker& s, int lineCount, int ceiling) {
    PlyMoves& rootList = s.stack[0].moves;
    s.root.lineCount = lineCount;
    Move chosen = MOVE_NONE;

    // Step 6. Iterative deepening: each iteration searches every line in
    // turn, the moves of earlier lines excluded from later ones.
    double elapsedUs = 0.0;
    for (int d = 1;; d++) {
        if (s.threads.helperIndex > 0) s.threads.result->runningDepth.store(d, std::memory_order_relaxed);
        s.root.excludedCount = 0;
        for (int k = 0; k < lineCount; k++) s.root.lines[k].prevScore = s.root.lines[k].score;

        int lastScore = 0;
        for (int k = 0; k < lineCount; k++) {
            int current = k;  // where this line's record is; a sort may move it
            // Step 7. Aspiration window around the line's last score from the
            // sixth iteration on; a result outside it widens the window on
            // that side (doubling the step) and searches again. Helpers
            // start with windows of their own widths.
            int delta = WINDOW_DELTA;
            const int variant = s.threads.helperIndex + s.threads.clusterRank;
            if (variant > 0) delta += HELPER_WINDOW_EXTRA * (variant % HELPER_WINDOW_STEPS);
            int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
            if (d >= FIRST_NARROW_ITERATION) {
                int prev = s.root.lines[current].prevScore;
                alpha = clampScore(prev - delta);
                beta = clampScore(prev + delta);
            }

            bool stopped = false;
            for (;;) {
                if (s.control.clock.twoSecondsElapsed) s.control.reporter->onDepth(d);
                plantLines(s, lineCount);
                const int score = search<NodeType::Root>(s, ONE_PLY * d, alpha, beta, 0);
                elapsedUs = searchElapsedUs(s);
                RootLine& rl = s.root.lines[current];

                if (s.stopped()) {
                    rl.depth = d;
                    if (s.stack[0].pv.count > 0) copyLine(rl.line, s.stack[0].pv);
                    reportLines(s, lineCount, k, &current, Bound::Exact, elapsedUs);
                    stopped = true;
                    break;
                }

                if (elapsedUs > TWO_SECONDS_US) s.control.clock.twoSecondsElapsed = true;
                Bound bound = Bound::Exact;
                if (score <= alpha) {
                    alpha = 2 * delta > WIDEST_DELTA ? -INFINITE_SCORE
                                                     : clampScore(alpha - delta);
                    delta *= 2;
                    bound = Bound::Upper;
                } else if (score >= beta) {
                    beta = 2 * delta > WIDEST_DELTA ? INFINITE_SCORE : clampScore(beta + delta);
                    delta *= 2;
                    bound = Bound::Lower;
                } else {
                    rl.score = score;
                }
                if (isMateScore(score)) {
                    alpha = -INFINITE_SCORE;
                    beta = INFINITE_SCORE;
                    delta = WIDEST_DELTA + 1;
                }
                rl.depth = d;
                if (s.stack[0].pv.count > 0) copyLine(rl.line, s.stack[0].pv);

                if (bound != Bound::Exact) {
                    if (s.control.clock.twoSecondsElapsed || s.control.reportEveryBound)
                        reportLines(s, lineCount, k, &current, bound, elapsedUs);
                    continue;
                }
                reportLines(s, lineCount, k, &current, Bound::Exact, elapsedUs);
                lastScore = score;
                break;
            }
            if (stopped) break;
            if (k + 1 < lineCount && s.root.excludedCount < MAX_MULTI_PV - 1)
                s.root.excludedMoves[s.root.excludedCount++] = s.stack[0].pv.entries[0].move;
        }

        // A helper offers the main search the best line of its last iteration
        // that was not cut short.
        if (s.threads.helperIndex > 0 && !s.stopped()) {
            std::lock_guard<std::mutex> lock(s.threads.result->lock);
            s.threads.result->depth = d;
            copyLine(s.threads.result->line, s.root.lines[0].line);
        }

        // Step 8. Under a clock, stop early: a single legal move, a proved
        // mate, or too little time left for another iteration (unless a
        // helper already searches deeper; see HELPER_AHEAD_SHARE). Under any
        // limit, a mate target ends the search once it is reached. A stop
        // from here on comes after a whole iteration.
        const bool iterationFinished = !s.stopped();
        if (s.control.limits.mode == LimitMode::Clock && !s.control.clock.pondering && !s.stopped()) {
            const double budgetUs = double(s.control.clock.budgetUs);
            if (s.root.onlyMoveSearched)
                s.control.clock.stopReason = StopReason::Limit;
            else if (d >= FIRST_NARROW_ITERATION && isMateScore(lastScore))
                s.control.clock.stopReason = StopReason::Limit;
            else if (elapsedUs > NEW_ITERATION_SHARE * budgetUs &&
                     !(s.threads.activeHelpers > 0 && elapsedUs < HELPER_AHEAD_SHARE * budgetUs &&
                       s.threads.helpers->deepestRunning() > d))
                s.control.clock.stopReason = StopReason::Limit;
        }
        if (!s.control.clock.pondering && !s.stopped() && mateTargetReached(s)) s.control.clock.stopReason = StopReason::Limit;

        // Step 9. The best line's move becomes the answer and is tried first
        // in the next iteration.
        const RootLine& best = s.root.lines[0];
        if (best.line.count > 0) {
            chosen = best.line.entries[0].move;
            s.root.ponderMove = best.line.count >= 2 ? best.line.entries[1].move : MOVE_NONE;
            moveToFront(rootList, chosen);
        }
        s.control.clock.armed = true;

        // A node limit too small for the first iteration still answers with
        // a legal move: the best by the root ordering.
        if (chosen == MOVE_NONE && s.control.clock.nodeLimitReached && s.control.clock.stopReason == StopReason::Limit)
            chosen = rootList.entries[0].move;
        // Step 10. The end: a stop, or the last iteration the limit allows (an
        // infinite or ponder search then waits for the command that ends it).
        if (s.stopped()) {
            if (s.control.clock.stopReason != StopReason::Abort) s.root.completedDepth = iterationFinished ? d : d - 1;
            return chosen;
        }
        if (d + 1 > ceiling) {
            s.root.completedDepth = ceiling;
            waitForStopCommand(s);
            if (!s.stopped()) s.control.clock.stopReason = StopReason::Limit;
            return chosen;
        }
    }
}

// With one line, the deepest finished iteration of all threads answers, and
// of equally deep ones the best scored (the main search's on a tie); when a
// helper's line wins, it is reported first so that the move comes with its
// variation. In a cluster the other processes' last finished iterations
// compete too (a line whose move is not one of this root's is passed over).
Move takeDeeperHelperLine(Worker& s, int lineCount, Move chosen) {
    if (lineCount != 1 || chosen == MOVE_NONE || s.control.clock.stopReason == StopReason::Abort) return chosen;
    const PvLine& own = s.root.lines[0].line;
    if (own.count == 0) return chosen;
    int bestDepth = s.root.completedDepth;
    int bestScore = own.entries[0].score;
    PvLine& taken = s.stack[0].pv;  // the search is over: its ply-0 line is free
    clearPv(taken);
    PvLine& line = s.stack[1].pv;
    const int peers = s.cluster() && s.cluster()->sharedSearch() ? s.cluster()->peerCount() : 0;
    for (int i = 0; i < s.threads.activeHelpers + peers; i++) {
        const int depth =
            i < s.threads.activeHelpers ? s.threads.helpers->finishedLine(i, line) : s.cluster()->peerLine(i - s.threads.activeHelpers, line);
        if (line.count == 0) continue;
        if (depth < bestDepth || (depth == bestDepth && line.entries[0].score <= bestScore)) continue;
        if (i >= s.threads.activeHelpers && !listHasMove(s.stack[0].moves, line.entries[0].move)) continue;
        copyLine(taken, line);
        bestDepth = depth;
        bestScore = line.entries[0].score;
    }
    if (taken.count == 0) return chosen;
    s.control.reporter->onPv(
        PvReport{0, bestDepth, taken, searchedNodes(s), s.selDepth, Bound::Exact, searchElapsedUs(s)});
    s.root.ponderMove = taken.count >= 2 ? taken.entries[1].move : MOVE_NONE;
    return taken.entries[0].move;
}

}  // namespace

SearchAnswer think(Worker& s) {
    Position& pos = s.pos;
    s.control.clock.startTime = currentTime();
    s.threads.activeHelpers = 0;
    s.threads.parallel = false;

    // Step 1. No legal move (mate or stalemate): nothing to search or say.
    // The root filter chooses the moves searched when it names a legal one.
    PlyMoves& rootList = s.stack[0].moves;
    int generated = generateMoves(pos, rootList.entries, sideInCheck(pos));
    int legalCount = countLegal(s, rootList.entries, generated, false);
    if (legalCount == 0) return {false, MOVE_NONE};  // mate or stalemate: nothing to say
    const int filteredCount =
        s.control.limits.rootMoveCount > 0 ? countLegal(s, rootList.entries, generated, true) : 0;
    const bool filtered = filteredCount > 0;
    const int rootCount = filtered ? filteredCount : legalCount;

    // Step 2. Book: a legal book move is played without searching.
    Move bookMove = s.shared->book ? s.shared->book->probe(pos, s.root.bookPly) : MOVE_NONE;
    if (bookMove != MOVE_NONE && (!filtered || inRootFilter(s, bookMove)) &&
        isLegalMove(pos, rootList.entries, generated, bookMove)) {
        // A book answer ends normally; nothing of an earlier search carries over.
        s.nodeCount = 0;
        s.root.completedDepth = 1;
        s.control.clock.stopReason = StopReason::Limit;
        s.root.ponderMove = MOVE_NONE;
        return {true, bookMove};
    }

    // Step 3. A fresh search: counters, ordering tables, the clock and the
    // iteration ceiling, a new table age.
    s.nodeCount = 0;
    s.control.clock.armed = false;
    s.control.clock.nodeLimitReached = false;
    clearKillersAndHistory(s);
    const int ceiling = startSearchClock(s);
    s.control.clock.twoSecondsElapsed = false;
    clearPv(s.stack[0].pv);
    s.root.ponderMove = MOVE_NONE;
    s.root.shownDepth = 0;
    s.selDepth = 0;
    s.table().newSearch();

    // Step 4. How many lines to search: MultiPV, never more than the root
    // moves, and one under a chess clock.
    int lineCount = s.root.multiPV < rootCount ? s.root.multiPV : rootCount;
    if (lineCount < 1) lineCount = 1;
    if (lineCount > MAX_MULTI_PV) lineCount = MAX_MULTI_PV;
    if (s.control.limits.mode == LimitMode::Clock) lineCount = 1;
    clearRootLines(s, lineCount);

    // Step 5. Root ordering by a quiescence search of every reply.
    orderRootMoves(s, rootCount, filtered);

    if (ceiling < 1) {
        s.control.clock.armed = true;
        s.root.completedDepth = 0;
        s.control.clock.stopReason = StopReason::Limit;
        return {true, MOVE_NONE};
    }

    // Steps 6 to 10, with the helper threads searching the same root at the
    // same time; they stop when this search ends. A limited strength plays
    // with this thread alone, so that its games stay reproducible.
    if (s.threads.helpers && !s.eval.strength.limited) s.threads.activeHelpers = s.threads.helpers->count();
    s.threads.parallel = s.threads.activeHelpers > 0;
    if (s.threads.activeHelpers > 0) s.threads.helpers->start(s, lineCount, ceiling, helperThink);
    // The other processes of a cluster search the same root until this
    // search ends; the lines shared in an earlier search say nothing of this one.
    if (s.cluster()) {
        if (s.threads.activeHelpers == 0) s.shared->work.lines.clear();
        s.cluster()->searchStarted(s, lineCount);
    }
    if (s.threads.clusterRank == 0) s.threads.clusterSize = s.cluster() && s.cluster()->sharedSearch() ? s.cluster()->size() : 1;
    if (s.threads.clusterSize > 1) s.control.clock.pollInterval = std::min(s.control.clock.pollInterval, CLUSTER_POLL_INTERVAL);
    Move chosen = deepen(s, lineCount, ceiling);
    if (s.cluster()) s.cluster()->searchEnded();
    if (s.threads.activeHelpers > 0) s.threads.helpers->signalStop();
    if (s.threads.activeHelpers > 0 || (s.cluster() && s.cluster()->sharedSearch()))
        chosen = takeDeeperHelperLine(s, lineCount, chosen);
    // Nothing that follows a search (a new table, say) may meet a running helper.
    if (s.threads.activeHelpers > 0) s.threads.helpers->waitUntilParked();
    return {true, chosen};
}

void helperThink(Worker& s, int lineCount, int ceiling) {
    // A fresh search of the root the main search handed over.
    s.control.clock.stopReason = StopReason::None;
    s.control.clock.pollCounter = 0;
    s.control.clock.armed = true;
    s.control.clock.startTime = currentTime();
    s.selDepth = 0;
    s.root.completedDepth = 0;
    // A helper keeps half of what its history learned in earlier searches:
    // its move order then differs from the main thread's, which starts
    // afresh, and the two walk the tree apart.
    ageKillersAndHistory(s);
    clearPv(s.stack[0].pv);
    s.root.ponderMove = MOVE_NONE;
    s.control.clock.twoSecondsElapsed = false;
    clearRootLines(s, lineCount);
    deepen(s, lineCount, ceiling);
}
