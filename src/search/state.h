// A search thread's state (its worker), what the threads of a search share,
// and what drives a search from its root. The main search and every helper
// thread each have a worker.
#pragma once

#include <atomic>
#include <mutex>

#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "search/clock.h"
#include "search/limits.h"
#include "search/line.h"
#include "search/listener.h"
#include "search/sharing.h"
#include "search/tt.h"


struct RootLine {
    int32_t prevScore;
    int32_t score;
    int32_t depth;
    PvLine line;
};

// A ply's move list and where the staged picker stands in it.
struct PlyMoves {
    uint32_t stage;
    uint32_t index;
    uint32_t badIndex;
    uint32_t ttMove;
    uint32_t count;
    MoveEntry entries[MAX_MOVES];
};

// Whether the move is in the list (at the root: one of the root's moves, as
// another thread's or process's line must begin with).
inline bool listHasMove(const PlyMoves& list, Move m) {
    for (uint32_t i = 0; i < list.count; i++)
        if (list.entries[i].move == m) return true;
    return false;
}

// What the search keeps for one ply: the node's move list and picker, its
// best line so far, and the quiet moves that last cut at this ply.
struct PlyState {
    PlyMoves moves;
    PvLine pv;
    Move killers[2];
};

const int MAX_MULTI_PV = 32;

// A helper thread's answer, which the main search may take: its last
// finished iteration and that iteration's best line, written under the lock
// while the main search may read them.
struct HelperResult {
    std::mutex lock;
    int depth = 0;
    PvLine line = {};
    // The iteration the helper searches now, read by the main search's stop
    // rule while it runs.
    std::atomic<int> runningDepth{0};
};

class HelperThreads;
class ClusterSearch;

// A search's node count. Only the search's own thread counts, with a plain
// load and store (no locked instruction); the main thread reads the helper
// threads' counts while they run.
class NodeCounter {
public:
    NodeCounter& operator=(uint64_t n) {
        value_.store(n, std::memory_order_relaxed);
        return *this;
    }
    void operator++(int) {
        value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    operator uint64_t() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> value_{0};
};

// What the threads of a search share, made once by the engine and handed to
// every worker: the table, the book (asked by the main search only), the
// work-sharing state of parallel searches, and the cluster this process
// belongs to. A table every thread reads (say, of endgames) goes here.
struct SharedState {
    TranspositionTable* tt = nullptr;
    OpeningBook* book = nullptr;
    // The positions the threads search now near the root and the best lines
    // found so far at principal-variation nodes.
    SharedSearch work;
    // The processes of a cluster: the other processes the main search
    // starts, stops and takes answers from (the first process), or the one
    // that starts and stops it (the others). Null in a process alone.
    ClusterSearch* cluster = nullptr;
};

// What drives a search from the root: its limits, its clock and stop state,
// what it reports to and where it asks for input. The engine sets the main
// search's; a helper has no limit, no clock of its own and a quiet listener.
struct SearchControl {
    SearchLimits limits;
    SearchClock clock;
    // Taken off the time left before a clock budget is planned: what the
    // front end's line to the clock (a network, say) costs every move.
    int moveOverheadMs = 0;
    SearchReporter* reporter = nullptr;
    SearchInput* input = nullptr;
    // One object as both.
    void listenTo(SearchListener& listener) {
        reporter = &listener;
        input = &listener;
    }
    // Every aspiration result is reported, not only those after two
    // seconds (the EPD test suite shows them all).
    bool reportEveryBound = false;
};

// The root of a search: its lines (MultiPV), the moves earlier lines took,
// and the answer.
struct RootState {
    // The book is asked at the game's ply of the root.
    uint32_t bookPly = 0;
    // Lines asked for, and those this search follows (never more than the
    // root moves).
    int multiPV = 1;
    int lineCount = 1;
    RootLine lines[MAX_MULTI_PV];
    Move excludedMoves[MAX_MULTI_PV - 1];
    int excludedCount = 0;
    // The last pass at the root searched a single move.
    bool onlyMoveSearched = false;
    int completedDepth = 0;
    // The deepest line shown in this search: with one line a shallower one
    // is not shown after it (in a cluster the first process shows another
    // process's deeper iteration as soon as it comes in).
    int shownDepth = 0;
    // The reply the answer expects, from the best line.
    Move ponderMove = MOVE_NONE;
};

// A search thread's place among the threads (and processes) of a search.
// The main search holds the engine's helper threads and how many of them
// search beside it now; a helper has its number (from 1), the main search's
// signal to stop and the lock of its finished line, which the main search
// reads while the helper runs.
struct ThreadRole {
    HelperThreads* helpers = nullptr;
    int activeHelpers = 0;
    int helperIndex = 0;
    const std::atomic<bool>* stopSignal = nullptr;
    HelperResult* result = nullptr;
    // Other threads search the same root now: they share the busy set and
    // lines, and the table rules that protect their results apply.
    bool parallel = false;
    // This process's number in a cluster: 0 for the first (and for a
    // process alone), from 1 for the others, which vary their search from
    // the first's (see deepen).
    int clusterRank = 0;
    // The processes of the cluster searching this root with the main search
    // (1 alone, and in a helper thread): they split the moves of
    // principal-variation nodes (see CLUSTER_SPLIT_DEPTH).
    int clusterSize = 1;
};

// A search thread (its worker): its copy of the board, the per-ply stack,
// the ordering tables, its evaluator and node counter; what all threads
// share; and what drives its search from the root.
struct Worker {
    Position pos;  // first data member

    PlyState stack[MAX_PLY];
    int32_t history[2][8][64];
    // The evaluator: its pawn cache and the strength setting.
    Evaluator eval;
    NodeCounter nodeCount;
    int selDepth = 0;

    SharedState* shared = nullptr;
    SearchControl control;
    RootState root;
    ThreadRole threads;

    Worker();

    bool stopped() const { return control.clock.stopped(); }
    // Whether other threads search the same root now: the table rules that
    // protect their results apply only then, so one thread searches exactly
    // as it always has.
    bool sharesTable() const { return threads.parallel; }
    // The table every thread of this search uses.
    TranspositionTable& table() const { return *shared->tt; }
    // The cluster the main search belongs to; none for a helper thread,
    // which never talks to the other processes.
    ClusterSearch* cluster() const { return threads.helperIndex == 0 ? shared->cluster : nullptr; }
};
