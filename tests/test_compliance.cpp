// The real program driven through pipes the way bots, match runners and
// client libraries drive engines: each case is the sequence of lines such a
// client sends, with what it then waits for. A client that waits for a line
// that never comes hangs, and one that reads a move for another position
// plays an illegal move, so every case checks the line it waits for and, for
// moves, that the move is legal where the client thinks the board is.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform.h"
#include "helpers.h"

namespace {

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char MATED_FEN[] = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char STALEMATED_FEN[] = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const char MIDDLE_GAME_FEN[] = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
const char MIDDLE_GAME_BLACK_FEN[] = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQkq - 5 4";

enum class Step {
    Send,           // send the text
    Await,          // a line beginning with the text comes
    AwaitWith,      // a line holding the text comes
    NoLine,         // after a sync, no line since the last check began with the text
    LegalMove,      // a "bestmove" comes, legal in the FEN given, after an info line
    DepthAtMost,    // no info line since the last check reports a deeper iteration
    NodesAtMost,    // no info line since the last check reports more nodes
};

struct Action {
    Step step;
    std::string text;
};

struct ClientCase {
    const char* name;
    std::vector<Action> actions;
};

// The number after `key` in an info line, -1 when it has none.
long long infoField(const std::string& line, const std::string& key) {
    const std::vector<std::string> w = words(line);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == key) return strtoll(w[i + 1].c_str(), nullptr, 10);
    return -1;
}

bool hasWord(const std::string& line, const std::string& word) {
    for (const std::string& w : words(line))
        if (w == word) return true;
    return false;
}

class ClientRun {
public:
    ClientRun() : d(Protocol::Uci) {}

    // Carries out the case; each failure names the action and the lines seen.
    void run(const ClientCase& c) {
        ASSERT_TRUE(d.ok()) << c.name << ": no uciok";
        for (size_t i = 0; i < c.actions.size(); i++) {
            const Action& a = c.actions[i];
            SCOPED_TRACE(std::string(c.name) + ", action " + std::to_string(i + 1) + ": " + a.text);
            carryOut(a);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    ProgramDriver d;

private:
    std::string linesSeen() const {
        std::string text;
        const std::vector<std::string>& all = d.p.lines();
        for (size_t i = checked_; i < all.size(); i++) text += "  " + all[i] + "\n";
        return text;
    }

    void carryOut(const Action& a) {
        const std::vector<std::string>& all = d.p.lines();
        switch (a.step) {
        case Step::Send:
            if (startsWith(a.text, "go")) search_ = all.size();
            d.send(a.text);
            return;
        case Step::Await: {
            const bool came = d.p.waitForPrefix(a.text, SEARCH_MS);
            ASSERT_TRUE(came) << "never came; the lines were:\n" << linesSeen();
            checked_ = all.size();
            return;
        }
        case Step::AwaitWith: {
            const bool came = d.p.readLineUntil(
                [&](const std::string& line) { return line.find(a.text) != std::string::npos; }, SEARCH_MS);
            ASSERT_TRUE(came) << "never came; the lines were:\n" << linesSeen();
            checked_ = all.size();
            return;
        }
        case Step::NoLine: {
            std::vector<std::string> before;
            ASSERT_TRUE(d.trySync(&before)) << "no readyok";
            for (size_t i = checked_; i < all.size(); i++)
                EXPECT_FALSE(startsWith(all[i], a.text)) << "unasked for: " << all[i];
            checked_ = all.size();
            return;
        }
        case Step::LegalMove: {
            std::string line;
            ASSERT_TRUE(d.p.waitForPrefix("bestmove ", SEARCH_MS, &line))
                << "no bestmove; the lines were:\n" << linesSeen();
            bool infoFirst = false;
            for (size_t i = search_; i + 1 < all.size(); i++) infoFirst = infoFirst || startsWith(all[i], "info ");
            EXPECT_TRUE(infoFirst) << "no info line before the move";
            const std::string move = words(line)[1];
            EXPECT_EQ(legalMoveTexts(a.text).count(move), 1u) << line << " is not legal in " << a.text;
            checked_ = all.size();
            return;
        }
        case Step::DepthAtMost:
        case Step::NodesAtMost: {
            const long long bound = strtoll(a.text.c_str(), nullptr, 10);
            const char* key = a.step == Step::DepthAtMost ? "depth" : "nodes";
            int infoLines = 0;
            for (size_t i = search_; i < all.size(); i++) {
                if (!startsWith(all[i], "info ") || !hasWord(all[i], "pv")) continue;
                infoLines++;
                EXPECT_LE(infoField(all[i], key), bound) << all[i];
            }
            EXPECT_GT(infoLines, 0) << "no info line to check";
            return;
        }
        }
    }

    size_t checked_ = 0;  // lines before this were checked by an earlier action
    size_t search_ = 0;   // where the output of the last "go" began
};

Action send(const std::string& text) { return {Step::Send, text}; }
Action await(const std::string& text) { return {Step::Await, text}; }
Action awaitWith(const std::string& text) { return {Step::AwaitWith, text}; }
Action noLine(const std::string& text) { return {Step::NoLine, text}; }
Action legalMove(const std::string& fen) { return {Step::LegalMove, fen}; }
Action depthAtMost(int depth) { return {Step::DepthAtMost, std::to_string(depth)}; }
Action nodesAtMost(long long nodes) { return {Step::NodesAtMost, std::to_string(nodes)}; }

const std::vector<ClientCase>& clientCases() {
    const std::string afterE4 = fenAfterMoves(START_FEN, {"e2e4"});
    const std::string afterD4 = fenAfterMoves(START_FEN, {"d2d4"});
    const std::string afterNf3 = fenAfterMoves(START_FEN, {"e2e4", "e7e5", "g1f3"});
    static const std::vector<ClientCase> cases = {
        // A match runner's check of a new engine, step by step.
        {"fastchess compliance",
         {send("isready"), await("readyok"), send("ucinewgame"), send("isready"), await("readyok"),
          send("position startpos"), send("isready"), await("readyok"),
          send(std::string("position fen ") + MIDDLE_GAME_FEN), send("isready"), await("readyok"),
          send("go wtime 100"), legalMove(MIDDLE_GAME_FEN),
          send(std::string("position fen ") + MIDDLE_GAME_BLACK_FEN), send("go btime 100"),
          legalMove(MIDDLE_GAME_BLACK_FEN), send("position startpos"),
          send("go wtime 100 winc 100 btime 100 binc 100"), legalMove(START_FEN), send("position startpos"),
          send("go btime 100 binc 100 wtime 100 winc 100"), legalMove(START_FEN)}},
        // The Python chess library analysing a game that ends in mate or
        // stalemate waits for a bestmove without a time-out.
        {"python-chess analysis of a finished game",
         {send(std::string("position fen ") + MATED_FEN), send("go depth 10"), await("bestmove 0000"),
          send(std::string("position fen ") + STALEMATED_FEN), send("go nodes 1000"), await("bestmove 0000"),
          send(std::string("position fen ") + MATED_FEN), send("go infinite"), noLine("bestmove"), send("stop"),
          await("bestmove 0000"), send("position startpos"), send("go depth 2"), legalMove(START_FEN)}},
        // Pondering on a predicted move that mates the engine.
        {"python-chess ponder on a mated position",
         {send("setoption name Ponder value true"), send(std::string("position fen ") + MATED_FEN),
          send("go ponder wtime 1000 btime 1000"), noLine("bestmove"), send("ponderhit"),
          await("bestmove 0000"), send("go ponder wtime 1000 btime 1000"), noLine("bestmove"), send("stop"),
          await("bestmove 0000"), noLine("bestmove")}},
        // Every limit of the library's Limit goes into one "go": the first
        // reached ends the search.
        {"python-chess combined limits",
         {send("position startpos"), send("go depth 4 nodes 200000000"), legalMove(START_FEN), depthAtMost(4),
          send("position startpos"), send("go nodes 3000 depth 99"), legalMove(START_FEN), nodesAtMost(3000),
          send("position startpos"), send("go depth 3 movetime 600000"), legalMove(START_FEN), depthAtMost(3)}},
        // A clock with a depth appended, as cutechess-cli and lichess-bot
        // send it: a short clock must not be spent on a deep search.
        {"cutechess-cli clock with a depth",
         {send("position startpos"), send("go wtime 100 btime 100 winc 10 binc 10 depth 60"), legalMove(START_FEN),
          depthAtMost(59), send("position startpos moves e2e4"),
          send("go wtime 100 btime 100 movestogo 5 nodes 2000 depth 60"), legalMove(afterE4), nodesAtMost(2000)}},
        // A bot pondering by default: a ponder miss, then "stop" at the end of
        // the game with no search running, then the next request on the same
        // engine (a stray search started by that stop would swallow it).
        {"lichess-bot ponder cycle",
         {send("setoption name Ponder value true"), send("ucinewgame"), send("position startpos moves e2e4 e7e5"),
          send("go wtime 2000 btime 2000 winc 0 binc 0"), legalMove(fenAfterMoves(START_FEN, {"e2e4", "e7e5"})),
          send("position startpos moves e2e4 e7e5 g1f3"), send("go ponder wtime 60000 btime 60000 winc 0 binc 0"),
          noLine("bestmove"), send("stop"), legalMove(afterNf3), send("stop"), noLine("bestmove"),
          send("ponderhit"), noLine("bestmove"), send("position startpos moves d2d4"),
          send("go depth 1"), legalMove(afterD4), noLine("bestmove")}},
        // Option names and values are not case-sensitive; an unknown name is said.
        {"mixed-case setoption",
         {send("setoption name multipv value 3"), send("position startpos"), send("go depth 3"),
          await("info multipv 3 depth 3"), await("bestmove"), send("setoption name uci_showwdl value TRUE"),
          send("position startpos"), send("go depth 2"), awaitWith(" wdl "), await("bestmove"),
          send("setoption name No Such Option value 3"),
          await("info string unknown option No Such Option")}},
        // EPD records and some front ends give four fields; a refused
        // position says that the board stays as it was.
        {"four-field FEN",
         {send("position fen 4k3/8/8/8/8/8/8/4K2R w K -"), send("go depth 3"),
          legalMove("4k3/8/8/8/8/8/8/4K2R w K - 0 1"),
          send("position fen 4k3/8/8/8/8/8/8/4K2R w K - moves e1g1"), send("go depth 3"),
          legalMove("4k3/8/8/8/8/8/8/5RK1 b - - 1 1"), send("position fen 4k3/8/8/8/8/8/8/4K2R x K -"),
          await("info string invalid FEN 4k3/8/8/8/8/8/8/4K2R x K -; the previous position is kept")}},
    };
    return cases;
}

class ClientCompliance : public ::testing::TestWithParam<size_t> {};

TEST_P(ClientCompliance, AnswersAsTheClientWaitsForIt) {
    ClientRun run;
    run.run(clientCases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientCompliance, ::testing::Range(size_t(0), clientCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = clientCases()[info.param].name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A table larger than the memory the program may take: under an address-space
// limit the program takes the largest table that fits, says so, and plays.
// (AddressSanitizer reserves far more address space than such a limit allows.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(ClientCompliance, HashLargerThanTheMemoryIsCutToFit) {
    EngineProcess p;
    TempDir dir;
    ASSERT_TRUE(p.start("/usr/bin/prlimit", {"--as=1500000000", programPath("vaskor-17-linux-64")}, dir.path()));
    p.send("uci");
    ASSERT_TRUE(p.waitForLine("uciok", REPLY_MS));
    p.send("setoption name Hash value 5000");
    std::string note;
    ASSERT_TRUE(p.waitForPrefix("info string Hash ", REPLY_MS, &note)) << p.errorText();
    const std::vector<std::string> w = words(note);
    const long long taken = strtoll(w[3].c_str(), nullptr, 10);
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, 1024);  // 1.5 GB of address space holds no 2 GB table
    EXPECT_NE(note.find("(5000 MB asked)"), std::string::npos) << note;
    p.send("position startpos");
    p.send("go depth 5");
    EXPECT_TRUE(p.waitForPrefix("bestmove ", SEARCH_MS)) << p.errorText();
    p.send("quit");
    EXPECT_EQ(p.waitExit(REPLY_MS), 1);
}
#endif

// A container's memory limit: the file cache its group holds (every build
// and file read adds to it) is handed back under pressure, so it leaves the
// room for the table that the limit allows; only what the group cannot give
// back counts against it.
#if defined(__linux__)
TEST(ClientCompliance, ControlGroupRoomLeavesOutTheFileCache) {
    struct {
        const char* max;
        const char* current;
        const char* stat;  // null: no memory.stat
        size_t room;
    } cases[] = {
        {"max\n", "900000000\n", "anon 1\n", SIZE_MAX},
        {"1000000000\n", "900000000\n", "anon 200000000\nactive_file 300000000\ninactive_file 400000000\n",
         800000000},
        {"1000000000\n", "900000000\n", "inactive_file 100000000\n", 200000000},
        {"1000000000\n", "900000000\n", nullptr, 100000000},
        {"1000000000\n", "1200000000\n", "active_file 0\n", 0},
    };
    for (const auto& c : cases) {
        TempDir group;
        group.writeFile("memory.max", c.max);
        group.writeFile("memory.current", c.current);
        if (c.stat) group.writeFile("memory.stat", c.stat);
        EXPECT_EQ(controlGroupFreeBytes(group.path().c_str()), c.room) << c.max << " " << c.current;
    }
    EXPECT_EQ(controlGroupFreeBytes("/nonexistent-group"), SIZE_MAX);
}
#endif

// Match runners and testing frameworks run "bench" as the only argument and
// read the nodes and the speed from the last line.
TEST(ClientCompliance, BenchFromTheCommandLineEndsWithNodesAndSpeed) {
    TempDir dir;
    const ProgramResult result = runProgram(programPath("vaskor-17-linux-64"), {"bench"}, "", dir.path(), LONG_TOOL_MS);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_FALSE(result.lines.empty());
    const std::vector<std::string> last = words(result.lines.back());
    ASSERT_EQ(last.size(), 4u) << result.lines.back();
    EXPECT_EQ(last[1], "nodes");
    EXPECT_EQ(last[3], "nps");
    EXPECT_GT(strtoll(last[2].c_str(), nullptr, 10), 0);
    bool signatureLine = false;
    for (const std::string& line : result.lines) signatureLine = signatureLine || line == "Nodes searched: " + last[0];
    EXPECT_TRUE(signatureLine) << "the last line's nodes are not the bench's total";
}

}  // namespace
