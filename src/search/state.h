// A search thread's state (its worker): its copy of the board, the per-ply
// stack, the ordering tables, its evaluator, node counter and root lines, the
// limits and clock of the running search and what it reports to. The main
// search and every helper thread each have one.
#pragma once

#include <atomic>
#include <mutex>

#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "search/clock.h"
#include "search/limits.h"
#include "search/listener.h"
#include "search/tt.h"


struct PvEntry {
    Move move;
    int32_t score;
};

struct PvLine {
    PvEntry entries[MAX_PLY];
    uint32_t count;
};

inline void clearPv(PvLine& pv) {
    pv.count = 0;
    pv.entries[0].move = MOVE_NONE;
}

inline void copyLine(PvLine& to, const PvLine& from) {
    uint32_t n = from.count < uint32_t(MAX_PLY) ? from.count : uint32_t(MAX_PLY);
    for (uint32_t i = 0; i < n; i++) to.entries[i] = from.entries[i];
    to.count = n;
}

// A node's line becomes (move, score) followed by its child's line, at most
// MAX_PLY - 1 entries.
inline void extendLine(PvLine& line, Move m, int score, const PvLine& child) {
    uint32_t length = child.count + 1;
    if (length > MAX_PLY - 1) length = MAX_PLY - 1;
    line.entries[0].move = m;
    line.entries[0].score = score;
    for (uint32_t i = 1; i < length; i++) line.entries[i] = child.entries[i - 1];
    line.count = length;
}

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
struct SharedSearch;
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

struct Worker {
    Position pos;  // first data member

    // Per-ply search data.
    PlyState stack[MAX_PLY];
    int32_t history[2][8][64];

    // What the search reads and writes besides its own tables. The table and
    // the book belong to the engine; the evaluator (its pawn cache and the
    // strength setting) to this search. The book is asked at the game's ply
    // of the root.
    TranspositionTable* tt = nullptr;
    OpeningBook* book = nullptr;
    uint32_t bookPly = 0;
    Evaluator eval;
    SearchListener* listener = nullptr;

    // The reply the answer expects, from the best line.
    Move ponderMove = MOVE_NONE;

    // The running search's limits, and its clock and stop state.
    SearchLimits limits;
    SearchClock clock;
    // Taken off the time left before a clock budget is planned: what the
    // front end's line to the clock (a network, say) costs every move.
    int moveOverheadMs = 0;

    // Node search.
    NodeCounter nodeCount;
    int selDepth = 0;

    // Search driver.
    int multiPV = 1;
    // The lines this search follows (MultiPV, never more than the root moves).
    int lineCount = 1;
    RootLine rootLines[MAX_MULTI_PV];
    Move excludedMoves[MAX_MULTI_PV - 1];
    int excludedCount = 0;
    bool onlyMoveSearched = false;
    int completedDepth = 0;

    // Threads. The main search holds the engine's helper threads and how
    // many of them search beside it now; a helper has its number (from 1),
    // the main search's signal to stop and the lock of its finished line,
    // which the main search reads while the helper runs.
    HelperThreads* helpers = nullptr;
    int activeHelpers = 0;
    int helperIndex = 0;
    const std::atomic<bool>* stopSignal = nullptr;
    HelperResult* result = nullptr;
    // What the threads of this search share besides the table: the
    // positions they search now near the root and the best lines found so
    // far at principal-variation nodes. Null when this thread searches alone.
    SharedSearch* shared = nullptr;
    // The main search of a process of a cluster: the other processes it
    // starts, stops and takes answers from (the first process), or the one
    // that starts and stops it (the others). Null in a process alone.
    ClusterSearch* cluster = nullptr;
    // This process's number in a cluster: 0 for the first (and for a
    // process alone), from 1 for the others, which vary their search from
    // the first's (see deepen).
    int clusterRank = 0;

    // Every aspiration result is reported, not only those after two
    // seconds (the EPD test suite shows them all).
    bool reportEveryBound = false;

    Worker();

    bool stopped() const { return clock.stopped(); }
    // Whether other threads search the same root now (they share the busy
    // set then): the table rules that protect their results apply only then,
    // so one thread searches exactly as it always has.
    bool sharesTable() const { return shared != nullptr; }
};
