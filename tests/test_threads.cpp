// Parallel search: the shared table under concurrent writers, the marks of
// busy positions and the lines shared at principal-variation nodes, the helper
// threads' searches in this process (mates, limited strength, node counts,
// several lines, the one-thread signature, a new game, the input checks and
// the stop counted in nodes), the Threads option and xboard's cores command,
// and the thread count of the programs. How soon the programs answer, timed
// on the wall clock, is in timing_answers.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "engine/bench.h"
#include "engine_fixture.h"
#include "engine_probe.h"
#include "helpers.h"
#include "protocol/session.h"
#include "search/driver.h"
#include "engine/game.h"
#include "search/helpers.h"
#include "search/tt.h"
#include "silent_search.h"

namespace {

// ------------------------------------------------------------ shared table

// Entries whose every field follows from the key, so that a reader can tell
// an entry put together from two writers' words.
// Moves use 24 bits: the table keeps no more of them.
Move moveFor(uint64_t key) { return (uint32_t(key >> 32) * 2654435761u | 1u) & 0xFFFFFFu; }
int scoreFor(uint64_t key) { return int((key >> 40) % 2001) - 1000; }
int depthFor(uint64_t key) { return int((key >> 33) % 500); }

uint64_t nextRandom(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

TEST(SharedTable, ConcurrentWritersNeverLeaveAMixedEntryToBeFound) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(1));
    const int WRITERS = 4;
    const int ROUNDS = 200000;
    std::atomic<int> mixed{0};
    std::atomic<int> hits{0};
    auto writer = [&](int id) {
        uint64_t state = uint64_t(id) * 977;
        for (int i = 0; i < ROUNDS; i++) {
            // Two clusters, many positions each: writers collide all the time.
            const uint64_t r = nextRandom(state);
            const uint64_t key = (r & 0xFFFFFFFF00000000ull) | (0x1240u + 4 * (r & 1));
            tt.store(key, moveFor(key), scoreFor(key), depthFor(key), 0, Bound::Exact);
            const uint64_t other = (nextRandom(state) & 0xFFFFFFFF00000000ull) | (0x1240u + 4 * (r >> 63));
            TTEntry e;
            if (tt.probe(key, e) || tt.probe(other, e)) {
                hits++;
                if (e.move != moveFor(e.key) || ttEntryScore(e.info) != scoreFor(e.key) ||
                    ttEntryDepth(e.info) != depthFor(e.key))
                    mixed++;
            }
            // Clearing ("Clear Hash") may happen while others search.
            if (id == 0 && i % 50000 == 49999) tt.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < WRITERS; id++) threads.emplace_back(writer, id);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(hits.load(), ROUNDS);
}

// ------------------------------------------------------------ in this process

// Remembers every reported line.
struct RecordedLine {
    int index;
    int depth;
    PvLine line;
    uint64_t nodes;
};

struct RecordingListener : SilentListener {
    std::vector<RecordedLine> lines;
    void onPv(const PvReport& report) override {
        lines.push_back({report.index, report.depth, report.line, report.nodes});
    }
};

// An engine with a recording listener, a 16 MB table and `threads` threads.
struct ThreadedEngine {
    std::unique_ptr<SilentEngine> engine = std::make_unique<SilentEngine>();
    RecordingListener listener;
    Worker& s = EngineProbe::mainWorker(*engine);

    explicit ThreadedEngine(int threads) {
        engine->initTables(16);
        engine->newGame();
        engine->setThreads(threads);
    }

    Move best = MOVE_NONE;

    // A search of the position to `depth`; its answer goes to `best`.
    void searchToDepth(const char* fen, int depth) {
        ASSERT_TRUE(engine->setPosition(fen)) << fen;
        listener.lines.clear();
        SearchLimits limits;
        limits.mode = LimitMode::Depth;
        limits.depth = depth;
        engine->go(limits, false, listener);
        ASSERT_FALSE(engine->searching());
        best = engine->bestMove();
        // The answer was played into the game record: back to the position.
        ASSERT_TRUE(engine->setPosition(fen));
    }

    const RecordedLine& lastLine() const { return listener.lines.back(); }
};

// Whether the move is legal in the position; *mates tells whether it mates.
bool isLegalIn(const char* fen, Move m, bool* mates = nullptr) {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    if (!readFEN(*pos, fen) || !isPseudoLegal(*pos, m)) return false;
    makeMove(*pos, m);
    if (moverInCheck(*pos)) return false;
    if (mates) *mates = sideInCheck(*pos) && countLegalMoves(*pos) == 0;
    return true;
}

// Whether the whole variation can be played from the position.
bool lineIsLegalIn(const char* fen, const PvLine& line) {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    if (!readFEN(*pos, fen)) return false;
    for (uint32_t i = 0; i < line.count; i++) {
        const Move m = line.entries[i].move;
        if (!isPseudoLegal(*pos, m)) return false;
        makeMove(*pos, m);
        if (moverInCheck(*pos)) return false;
    }
    return true;
}

struct MateCase {
    const char* fen;
    int depth;
    int score;
};

const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 5, MATE_VALUE - 1},  // mate in 1
    {"7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 7, MATE_VALUE - 3},        // mate in 2
    {"8/8/7k/8/8/8/8/RR5K w - - 0 1", 9, MATE_VALUE - 5},         // mate in 3
    {"r3k2r/8/8/8/8/8/8/2K5 b - - 0 1", 9, MATE_VALUE - 5},       // mate in 3 for black
    {"7k/R7/8/8/8/8/8/1R4K1 b - - 0 1", 6, 2 - MATE_VALUE},       // mated in 1
};

TEST(ParallelSearch, MatesKeepTheirScoresWithSeveralThreads) {
    for (int threads : {1, 2, 4, 8}) {
        ThreadedEngine t(threads);
        ASSERT_EQ(t.engine->threads(), threads);
        for (const MateCase& c : MateCases) {
            t.searchToDepth(c.fen, c.depth);
            ASSERT_FALSE(t.listener.lines.empty()) << c.fen;
            const RecordedLine& last = t.lastLine();
            EXPECT_EQ(last.line.entries[0].score, c.score) << c.fen << " with " << threads;
            EXPECT_EQ(last.line.entries[0].move, t.best) << c.fen << " with " << threads;
            bool mates = false;
            EXPECT_TRUE(isLegalIn(c.fen, t.best, &mates)) << c.fen << " with " << threads;
            if (c.score == MATE_VALUE - 1) {
                EXPECT_TRUE(mates) << c.fen << " with " << threads;
            }
        }
    }
}

// A helper's deeper or better line may answer instead of the main search's:
// the reported depths still never go down, the last one is the depth asked
// for, and the answer is the last line's move (the variation shown is the
// one played).
TEST(ParallelSearch, BestMoveIsLegalAndHelpersCountInTheReports) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8",
        "6k1/5p2/3p1b2/3P2pp/1p1pP2P/1R4P1/1Pr2PK1/5B2 w - - 0 29",
    };
    for (int threads : {2, 4}) {
        ThreadedEngine t(threads);
        for (const char* fen : fens) {
            t.searchToDepth(fen, 9);
            EXPECT_TRUE(isLegalIn(fen, t.best)) << fen << " with " << threads;
            // The last report came after the main search's last node, so
            // what it counts beyond them the helpers searched.
            EXPECT_GT(t.lastLine().nodes, uint64_t(t.s.nodeCount)) << fen << " with " << threads;
            EXPECT_LE(t.lastLine().nodes, searchedNodes(t.s));
            for (size_t i = 1; i < t.listener.lines.size(); i++)
                EXPECT_LE(t.listener.lines[i - 1].depth, t.listener.lines[i].depth) << fen;
            // Lines taken from another thread, at the root or below it, fit
            // the moves before them: every variation shown can be played.
            for (const RecordedLine& reported : t.listener.lines)
                EXPECT_TRUE(lineIsLegalIn(fen, reported.line))
                    << fen << " with " << threads << " at depth " << reported.depth;
            EXPECT_EQ(t.lastLine().depth, 9) << fen << " with " << threads;
            EXPECT_EQ(t.lastLine().line.entries[0].move, t.best) << fen << " with " << threads;
        }
    }
}

// Games under a clock with helpers: the stop rule that waits for a helper
// ahead, the deferred moves and the choice of the deepest line all run; every
// answer is a legal move and the game goes on from it.
TEST(ParallelSearch, ClockGamesWithHelpersPlayLegalMoves) {
    for (int threads : {2, 8}) {
        ThreadedEngine t(threads);
        ASSERT_TRUE(t.engine->setPosition(
            "r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8"));
        for (int move = 0; move < 8; move++) {
            SearchLimits limits;
            limits.mode = LimitMode::Clock;
            limits.timeLeft[WHITE] = limits.timeLeft[BLACK] = 400.0f;
            limits.increment[WHITE] = limits.increment[BLACK] = 10;
            t.engine->go(limits, false, t.listener);
            ASSERT_FALSE(t.engine->searching());
            const Move played = t.engine->bestMove();
            ASSERT_NE(played, MOVE_NONE) << "move " << move << " with " << threads;
            // The engine played its answer into the game: the board changed side.
            EXPECT_EQ(t.engine->position().side, move % 2 == 0 ? BLACK : WHITE);
        }
    }
}

// The marks of the positions being searched: a mark is found until its own
// key leaves; another key on the same slot neither finds nor clears it.
TEST(BusyPositionMarks, AMarkStaysUntilItsOwnKeyLeaves) {
    std::unique_ptr<BusyPositions> busy = std::make_unique<BusyPositions>();
    const uint64_t key = 0x1234567890ABC123ull;
    const uint64_t sameSlot = key ^ (uint64_t(1) << 40);
    EXPECT_FALSE(busy->contains(key));
    busy->enter(key);
    EXPECT_TRUE(busy->contains(key));
    EXPECT_FALSE(busy->contains(sameSlot));
    busy->leave(sameSlot);
    EXPECT_TRUE(busy->contains(key));
    busy->leave(key);
    EXPECT_FALSE(busy->contains(key));
    busy->enter(key);
    busy->clear();
    EXPECT_FALSE(busy->contains(key));
}

// The lines shared at principal-variation nodes: a line is taken only by the
// node that published it (same position, depth and ply) and only when its
// score lies inside the taker's window; a worse score does not replace a
// better one of the same node; a new search starts with none.
TEST(SharedPrincipalLines, TakenOnlyByTheSameNodeInsideItsWindow) {
    std::unique_ptr<SharedLines> shared = std::make_unique<SharedLines>();
    const uint64_t key = 0x0123456789ABCDEFull;
    std::unique_ptr<PvLine> published = std::make_unique<PvLine>();
    published->entries[0] = {Move(0x1234), 40};
    published->entries[1] = {Move(0x2345), -40};
    published->count = 2;
    shared->publish(key, 6 * ONE_PLY, 3, 40, *published);

    struct Case {
        const char* what;
        uint64_t key;
        int depth, ply, alpha, beta;
        bool taken;
    };
    const Case cases[] = {
        {"the same node, score inside the window", key, 6 * ONE_PLY, 3, 10, 60, true},
        {"score at alpha", key, 6 * ONE_PLY, 3, 40, 60, false},
        {"score at beta", key, 6 * ONE_PLY, 3, 10, 40, false},
        {"another depth", key, 5 * ONE_PLY, 3, 10, 60, false},
        {"another ply (mate scores count from the root)", key, 6 * ONE_PLY, 4, 10, 60, false},
        {"another position on the same slot", key ^ (uint64_t(1) << 40), 6 * ONE_PLY, 3, 10, 60, false},
    };
    std::unique_ptr<PvLine> taken = std::make_unique<PvLine>();
    for (const Case& c : cases) {
        clearPv(*taken);
        int score = 0;
        EXPECT_EQ(shared->take(c.key, c.depth, c.ply, c.alpha, c.beta, &score, *taken), c.taken) << c.what;
        if (!c.taken) continue;
        EXPECT_EQ(score, 40) << c.what;
        ASSERT_EQ(taken->count, 2u) << c.what;
        EXPECT_EQ(taken->entries[0].move, Move(0x1234));
        EXPECT_EQ(taken->entries[1].move, Move(0x2345));
    }

    int score = 0;
    published->entries[0] = {Move(0x3456), 20};
    published->count = 1;
    shared->publish(key, 6 * ONE_PLY, 3, 20, *published);  // worse: the better line stays
    ASSERT_TRUE(shared->take(key, 6 * ONE_PLY, 3, 10, 60, &score, *taken));
    EXPECT_EQ(score, 40);
    EXPECT_EQ(taken->entries[0].move, Move(0x1234));
    published->entries[0] = {Move(0x4567), 50};
    shared->publish(key, 6 * ONE_PLY, 3, 50, *published);  // better: replaces it
    ASSERT_TRUE(shared->take(key, 6 * ONE_PLY, 3, 10, 60, &score, *taken));
    EXPECT_EQ(score, 50);
    EXPECT_EQ(taken->count, 1u);
    EXPECT_EQ(taken->entries[0].move, Move(0x4567));

    shared->clear();
    EXPECT_FALSE(shared->take(key, 6 * ONE_PLY, 3, 10, 60, &score, *taken));
}

TEST(ParallelSearch, SeveralLinesWithHelpers) {
    ThreadedEngine t(2);
    t.engine->apply(OptionId::MultiPV, OptionValue{3});
    const char* fen = "r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8";
    t.searchToDepth(fen, 8);
    // The final report: the three lines of the last iteration, best first.
    ASSERT_GE(t.listener.lines.size(), 3u);
    const std::vector<RecordedLine> last(t.listener.lines.end() - 3, t.listener.lines.end());
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(last[i].index, i + 1);
        EXPECT_EQ(last[i].depth, 8);
        EXPECT_TRUE(isLegalIn(fen, last[i].line.entries[0].move));
        for (int j = 0; j < i; j++)
            EXPECT_NE(last[i].line.entries[0].move, last[j].line.entries[0].move);
        if (i > 0) {
            EXPECT_LE(last[i].line.entries[0].score, last[i - 1].line.entries[0].score);
        }
    }
    EXPECT_EQ(t.best, last[0].line.entries[0].move);
}

TEST(ParallelSearch, LimitedStrengthSearchesWithOneThread) {
    ThreadedEngine one(1), four(4);
    const char* fen = "r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8";
    for (ThreadedEngine* t : {&one, &four}) {
        t->engine->apply(OptionId::LimitStrength, OptionValue{1});
        t->engine->apply(OptionId::Elo, OptionValue{1800});
        t->searchToDepth(fen, 7);
    }
    EXPECT_EQ(searchedNodes(four.s), searchedNodes(one.s));
    EXPECT_EQ(four.best, one.best);
    ASSERT_EQ(four.listener.lines.size(), one.listener.lines.size());
    EXPECT_EQ(four.lastLine().nodes, one.lastLine().nodes);
}

uint64_t keptSignature() {
    std::ifstream in(std::string(VASKOR_SOURCE_DIR) + "/tests/bench-signature.txt");
    uint64_t nodes = 0;
    in >> nodes;
    return nodes;
}

TEST(ParallelSearch, BackToOneThreadGivesTheOneThreadSignature) {
    ThreadedEngine t(4);
    t.searchToDepth("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 8);
    t.engine->setThreads(1);
    ASSERT_EQ(t.engine->threads(), 1);
    const uint64_t expected = keptSignature();
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(runBench(*t.engine).nodes, expected);
}

// A helper keeps half of its history from one search to the next of a game,
// but nothing of it into a new game: after one, a search with helpers starts
// from the same move order whatever was played before.
TEST(ParallelSearch, ANewGameClearsWhatTheHelpersLearned) {
    ThreadedEngine t(3);
    const auto learned = [&](int helper) {
        const Worker& w = t.s.threads.helpers->search(helper);
        bool any = false;
        for (const auto& side : w.history)
            for (const auto& piece : side)
                for (int32_t score : piece) any = any || score != 0;
        for (const PlyState& ply : w.stack) any = any || ply.killers[0] != MOVE_NONE || ply.killers[1] != MOVE_NONE;
        return any;
    };
    t.searchToDepth("r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8", 9);
    for (int helper = 0; helper < 2; helper++) ASSERT_TRUE(learned(helper)) << helper;
    t.engine->newGame();
    for (int helper = 0; helper < 2; helper++) EXPECT_FALSE(learned(helper)) << helper;
}

// Plays the front end of an infinite search: input "arrives" once the main
// thread has searched `stopAtNodes` nodes and is read as a stop. Remembers
// the main thread's node count at every input check.
struct StopAtNodesListener : SilentListener {
    Worker* s = nullptr;
    uint64_t stopAtNodes = 0;
    std::vector<uint64_t> checkedAt;
    uint64_t stoppedAt = 0;
    bool inputWaiting() override {
        checkedAt.push_back(s->nodeCount);
        return s->nodeCount >= stopAtNodes;
    }
    void handleInput() override {
        stoppedAt = s->nodeCount;
        s->control.clock.stopReason = StopReason::Limit;
    }
};

// How soon a stop is seen, counted in nodes instead of milliseconds: the
// input is checked at least every pollInterval node visits of all threads
// together (each node of the main thread standing for one of every thread),
// the stop is read at the first check after it arrives, the main thread
// searches no node after it, and every helper has stopped counting when the
// search returns.
TEST(ParallelSearch, StopIsReadWithinOneCheckIntervalAndEndsEveryThread) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ThreadedEngine t(threads);
        StopAtNodesListener listener;
        listener.s = &t.s;
        listener.stopAtNodes = 200000;
        ASSERT_TRUE(t.engine->setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
        SearchLimits limits;
        limits.mode = LimitMode::Infinite;
        t.engine->go(limits, false, listener);
        ASSERT_FALSE(t.engine->searching());
        EXPECT_NE(t.engine->bestMove(), MOVE_NONE);
        EXPECT_EQ(t.s.control.clock.stopReason, StopReason::Limit);

        ASSERT_GE(listener.checkedAt.size(), 2u);
        const uint64_t interval = uint64_t(t.s.control.clock.pollInterval / threads);
        // Moves cut by futility count as nodes without a check of their own:
        // up to about half as many again. A check only every pollInterval
        // nodes of the main thread, whatever the threads, would be four times it.
        const uint64_t bound = 2 * interval;
        for (size_t i = 1; i < listener.checkedAt.size(); i++)
            ASSERT_LE(listener.checkedAt[i] - listener.checkedAt[i - 1], bound) << "check " << i;
        EXPECT_GE(listener.stoppedAt, listener.stopAtNodes);
        EXPECT_LE(listener.stoppedAt, listener.stopAtNodes + bound);
        EXPECT_EQ(t.s.nodeCount, listener.stoppedAt) << "main-thread nodes after the stop";

        const uint64_t total = searchedNodes(t.s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(searchedNodes(t.s), total) << "a helper went on searching";
    }
}

TEST(ParallelSearch, ThreadCountIsClampedAndKeptDuringASearch) {
    auto engine = std::make_unique<SilentEngine>();
    const long long cases[][2] = {{3, 3}, {0, 1}, {-5, 1}, {2, 2}, {1, 1}};
    for (const auto& c : cases) {
        engine->setThreads(c[0]);
        EXPECT_EQ(engine->threads(), c[1]) << "asked " << c[0];
    }
    engine->setThreads(2);
    EngineProbe::setSearching(*engine, true);
    engine->setThreads(4);
    EXPECT_EQ(engine->threads(), 2) << "ignored while a search runs";
    EngineProbe::setSearching(*engine, false);
}

// The Threads option and the cores command reach the engine; neither
// changes anything while a search runs.
TEST(ParallelSearch, ThreadsOptionAndCoresCommand) {
    ProtocolSession& session = inProcessSession();
    Engine& engine = session.engine;
    auto uci = [&](const char* text) { handleProtocolLine(session, ProtocolMode::Uci, text); };
    auto xboard = [&](const char* text) { handleProtocolLine(session, ProtocolMode::Xboard, text); };
    const struct {
        const char* line;
        bool uciLine;
        int threads;
    } cases[] = {
        {"setoption name Threads value 3", true, 3},
        {"setoption name Threads value 0", true, 1},
        {"setoption name Threads value -2", true, 1},
        {"setoption name Threads value 2", true, 2},
        {"setoption name Threads 4", true, 2},  // "value " must follow the name
        {"cores 3", false, 3},
        {"cores 0", false, 1},
        {"cores 2", false, 2},
    };
    for (const auto& c : cases) {
        if (c.uciLine)
            uci(c.line);
        else
            xboard(c.line);
        EXPECT_EQ(engine.threads(), c.threads) << c.line;
    }
    EngineProbe::setSearching(engine, true);
    uci("setoption name Threads value 4");
    EXPECT_EQ(engine.threads(), 2);
    EngineProbe::setSearching(engine, false);
    uci("setoption name Threads value 1");
    EXPECT_EQ(engine.threads(), 1);
}

// ------------------------------------------------------------ real programs

// Threads of the process: the search threads, and a sanitizer's own thread
// once any other thread has been started.
size_t threadsOf(pid_t pid) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        (void)entry;
        n++;
    }
    return n;
}

// Sends the line (none when empty), waits until the program has handled it,
// and returns the program's thread count.
size_t threadsAfter(ProgramDriver& program, const std::string& line) {
    if (!line.empty()) program.send(line);
    EXPECT_TRUE(program.trySync(nullptr, REPLY_MS)) << line;
    return threadsOf(program.p.pid());
}

// "Threads=" in the configuration file sets the count for xboard and the
// tools; xboard's cores and the UCI option set it in a session.
TEST(ThreadCount, FromTheConfigurationFileAndCommands) {
    TempDir dir;
    dir.writeFile("vaskor.ini", "[Engine]\nThreads=3\n");
    {
        ProgramDriver xboard(Protocol::Xboard, "vaskor-17-linux-64", dir.path());
        ASSERT_TRUE(xboard.ok());
        const size_t fromFile = threadsAfter(xboard, "");
        EXPECT_EQ(threadsAfter(xboard, "cores 5"), fromFile + 2);
        EXPECT_EQ(threadsAfter(xboard, "cores 1"), fromFile - 2);
        xboard.send("quit");
        EXPECT_EQ(xboard.p.waitExit(REPLY_MS), 1);
    }

    // UCI leaves the file's key alone: the option sets the count.
    {
        ProgramDriver uci(Protocol::Uci, "vaskor-17-linux-64", dir.path());
        ASSERT_TRUE(uci.ok());
        // The threads at the start: the main one and the input reader (and,
        // under ThreadSanitizer, its own): no helper from the file.
        const size_t start = threadsAfter(uci, "");
        const size_t four = threadsAfter(uci, "setoption name Threads value 4");
        EXPECT_EQ(four, start + 3);
        EXPECT_EQ(threadsAfter(uci, "setoption name Threads value 2"), four - 2);
        uci.send("quit");
        EXPECT_EQ(uci.p.waitExit(REPLY_MS), 1);
    }

    // The bench tool searches with the file's three threads: its node count
    // is no longer the one-thread signature. The whole bench of a sanitized
    // program on a busy machine can take minutes: only a hang should fail here.
    ProgramResult r =
        runProgram(programPath("vaskor-17-linux-64"), {"-bench"}, "", dir.path(), LONG_TOOL_MS);
    ASSERT_EQ(r.exitStatus, 1);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], "Positions searched: 30 at depth 8");
    const std::vector<std::string> counted = words(r.lines[1]);
    ASSERT_EQ(counted.size(), 3u) << r.lines[1];
    EXPECT_EQ(counted[0] + " " + counted[1], "Nodes searched:");
    EXPECT_GT(std::strtoull(counted[2].c_str(), nullptr, 10), 1000000u) << "a whole bench searches millions of nodes";
    EXPECT_NE(counted[2], std::to_string(keptSignature()));
}

}  // namespace
