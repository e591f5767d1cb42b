// UCI sessions with the real programs over pipes, and the UCI command parsing
// checked on the engine object in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/position.h"
#include "engine_fixture.h"
#include "helpers.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"
#include "eval/strength.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "protocol/session.h"
#include "tools/testsuite.h"
#include "xboard_probe.h"

namespace {

// The word after `key` in an info line ("" when absent).
std::string fieldAfter(const std::string& line, const std::string& key) {
    std::vector<std::string> w = words(line);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == key) return w[i + 1];
    return "";
}

// The moves after "pv".
std::vector<std::string> pvMoves(const std::string& line) {
    std::vector<std::string> w = words(line);
    std::vector<std::string> out;
    bool inPv = false;
    for (const std::string& x : w) {
        if (inPv) out.push_back(x);
        if (x == "pv") inPv = true;
    }
    return out;
}

// One UCI session with a program, started in an empty directory (no
// configuration file, no book) and past "uciok".
class Session : public ProgramDriver {
public:
    explicit Session(const std::string& program = "vaskor-17-linux-64")
        : ProgramDriver(Protocol::Uci, program) {}

    // Runs a search and returns its output up to the best move line.
    std::vector<std::string> search(const std::string& goLine) { return searchOutput(goLine); }
};

std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (startsWith(l, prefix)) out.push_back(l);
    return out;
}

// "info depth N seldepth ..." lines: the iteration reports.
std::vector<std::string> iterationLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (startsWith(l, "info depth ") && l.find(" pv ") != std::string::npos) out.push_back(l);
    return out;
}

std::string bestMoveOf(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (startsWith(l, "bestmove")) return l;
    return "";
}

// ---------------------------------------------------------------------------
// Sessions with the program.

TEST(UciSession, IdentificationAndOptions) {
    Session s;
    ASSERT_TRUE(s.ok());
    EngineProcess& p = s.p;
    const std::vector<std::string> expected = {
        "Vaskor 1.7 (64 bits) by Orlemund",
        "id name Vaskor 1.7 64 bits",
        "id author Orlemund",
        "option name Hash type spin default 32 min 1 max 8192",
        "option name Threads type spin default 1 min 1 max 256",
        "option name Ponder type check default false",
        "option name OwnBook type check default false",
        "option name Book File type string default vaskoropenbook.bin",
        "option name Clear Hash type button",
        "option name MultiPV type spin default 1 min 1 max 32",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 2600 min 1000 max 2600",
        "option name UCI_Chess960 type check default false",
        "option name Move Overhead type spin default 0 min 0 max 5000",
        "option name UCI_ShowWDL type check default false",
        "uciok",
    };
    EXPECT_EQ(p.lines(), expected);
    p.clearLines();
    p.send("isready");
    ASSERT_TRUE(p.waitForLine("readyok", REPLY_MS));
    EXPECT_EQ(p.lines(), std::vector<std::string>{"readyok"});
    p.send("quit");
    EXPECT_EQ(p.waitExit(REPLY_MS), 1);
}

TEST(UciSession, PositionsAreReadBack) {
    Session s;
    ASSERT_TRUE(s.ok());
    struct {
        const char* command;
        const char* fen;
    } cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
        {"position startpos moves e2e4 e7e5 g1f3",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 0"},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n e8d7",
         "N7/3k4/8/8/8/8/8/4K3 w - - 1 0"},
        {"position fen 8/8/8/8/8/8/8/K1k5 b - - 3 40", "8/8/8/8/8/8/8/K1k5 b - - 3 0"},
        {"position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 e8f7",
         "rnbq1bnr/ppp1pkpp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR w KQ - 1 0"},
    };
    for (const auto& c : cases) {
        s.p.send(c.command);
        EXPECT_EQ(s.fen(), c.fen) << c.command;
    }
}

TEST(UciSession, RejectedFenKeepsThePreviousPosition) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves d2d4");
    const std::string before = s.fen();
    ASSERT_FALSE(before.empty());
    const char* bad[] = {
        "position fen 8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",  // no kings: not playable
    };
    for (const char* command : bad) {
        s.p.send(command);
        std::vector<std::string> out = s.sync();
        ASSERT_EQ(out.size(), 1u) << command;
        EXPECT_TRUE(startsWith(out[0], "info string ")) << out[0];
        // The message names the rejected text.
        std::string fenText = std::string(command).substr(13, 10);
        EXPECT_NE(out[0].find(fenText), std::string::npos) << out[0];
        EXPECT_EQ(s.fen(), before) << command;
    }
}

TEST(UciSession, RejectedMoveKeepsTheMovesBeforeIt) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves e2e4 e7e5 e1e3 g1f3");
    std::vector<std::string> out = s.sync();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(startsWith(out[0], "info string ")) << out[0];
    EXPECT_NE(out[0].find("e1e3"), std::string::npos) << out[0];
    EXPECT_EQ(s.fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 0");

    s.p.send("position startpos moves e2e4 zz");
    out = s.sync();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find("zz"), std::string::npos) << out[0];
    EXPECT_EQ(s.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0");
}

TEST(UciSession, EvalOfTheStartPosition) {
    Session s;
    ASSERT_TRUE(s.ok());
    std::vector<std::string> out = s.ask("eval", "eval", REPLY_MS);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "eval = 0.05");
}

TEST(UciSession, PrintHashKeyAndBoard) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("printHashKey");
    std::vector<std::string> out = s.sync();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 16u);
    EXPECT_EQ(out[0].find_first_not_of("0123456789abcdef"), std::string::npos);
    s.p.send("printBoard");
    out = s.sync();
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(out[1], "| r | n | b | q | k | b | n | r |");
    EXPECT_EQ(out[17], "White to play");
}

TEST(UciSession, DepthSearchReportsEachIteration) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves e2e4");
    std::vector<std::string> out = s.search("go depth 5");
    ASSERT_FALSE(out.empty());
    std::vector<std::string> info = iterationLines(out);
    ASSERT_EQ(info.size(), 5u);
    for (int d = 1; d <= 5; d++) {
        const std::string& l = info[d - 1];
        EXPECT_EQ(fieldAfter(l, "depth"), std::to_string(d)) << l;
        EXPECT_FALSE(fieldAfter(l, "seldepth").empty()) << l;
        EXPECT_EQ(fieldAfter(l, "score"), "cp") << l;
        EXPECT_FALSE(fieldAfter(l, "time").empty()) << l;
        EXPECT_FALSE(fieldAfter(l, "nps").empty()) << l;
        EXPECT_EQ(l.back(), ' ') << "the move list ends in a blank";
        EXPECT_GE(pvMoves(l).size(), 1u) << l;
    }
    // Node counts grow from iteration to iteration.
    EXPECT_LT(std::stoull(fieldAfter(info[0], "nodes")), std::stoull(fieldAfter(info[4], "nodes")));
    // The best move is the first move of the last line; no ponder move without the option.
    std::string best = bestMoveOf(out);
    EXPECT_EQ(best, "bestmove " + pvMoves(info[4])[0]);
    EXPECT_EQ(out.back(), best);
    // The move was played on the game board.
    std::vector<std::string> fenWords = words(s.fen());
    ASSERT_GE(fenWords.size(), 2u);
    EXPECT_EQ(fenWords[1], "w");
}

TEST(UciSession, NodeLimit) {
    Session s;
    ASSERT_TRUE(s.ok());
    std::vector<std::string> out = s.search("go nodes 1000");
    ASSERT_FALSE(out.empty());
    std::vector<std::string> info = iterationLines(out);
    ASSERT_FALSE(info.empty());
    EXPECT_LE(std::stoull(fieldAfter(info.back(), "nodes")), 1000u);
    EXPECT_NE(bestMoveOf(out), "bestmove 0000");
}

TEST(UciSession, NodeLimitBeyond32BitsIsNotWrapped) {
    // 2^32 + 1000 nodes: a limit cut to 32 bits would end the search after
    // 1000 nodes, before the engine reads the next command.
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.clearLines();
    s.p.send("go nodes 4294968296");
    s.p.send("isready");
    std::string first;
    ASSERT_TRUE(s.p.readLineUntil(
        [](const std::string& l) { return l == "readyok" || startsWith(l, "bestmove"); }, SEARCH_MS,
        &first));
    EXPECT_EQ(first, "readyok");
    s.p.send("stop");
    EXPECT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS));
}

TEST(UciSession, MoveTimeSearchEnds) {
    Session s;
    ASSERT_TRUE(s.ok());
    std::vector<std::string> out = s.search("go movetime 200");
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(iterationLines(out).empty());
    EXPECT_NE(bestMoveOf(out), "bestmove 0000");
}

TEST(UciSession, InfiniteSearchAnswersOnlyAfterStop) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos");
    const std::string before = s.fen();
    s.p.clearLines();
    s.p.send("go infinite");
    // "isready" is answered during the search without ending it.
    for (int i = 0; i < 3; i++) {
        s.p.send("isready");
        ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    }
    EXPECT_TRUE(withPrefix(s.p.lines(), "bestmove").empty());
    s.p.send("stop");
    std::string best;
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS, &best));
    EXPECT_EQ(words(best).size(), 2u) << best;
    EXPECT_NE(best, "bestmove 0000");
    // An infinite search does not play its move.
    EXPECT_EQ(s.fen(), before);
    // Exactly one best move, counted over every line since the search began.
    s.sync();
    EXPECT_EQ(withPrefix(s.p.lines(), "bestmove").size(), 1u);
}

// A player almost out of time still answers with a move of its own: the
// clock stops a search only after its first iteration (which needs some
// 48000 nodes of captures in this position).
TEST(UciSession, LimitsNeverLeaveTheEngineWithoutAMove) {
    Session s;
    ASSERT_TRUE(s.ok());
    for (const char* go : {"go wtime 1 btime 1", "go movetime 1", "go wtime 300 btime 299 winc 10 binc 10"}) {
        s.p.send("position fen r2qr1k1/1b1n2np/3p1pp1/p3p1P1/2PPNb1P/1PBB1N2/5P2/R2QR1K1 b - - 1 26");
        std::vector<std::string> out = s.search(go);
        EXPECT_FALSE(iterationLines(out).empty()) << go;
        std::vector<std::string> best = words(bestMoveOf(out));
        ASSERT_EQ(best.size(), 2u) << go;
        EXPECT_NE(best[1], "0000") << go;
        EXPECT_EQ(best[1].size(), 4u) << go;
    }
    // A node limit stays exact; when it ends the search before the first
    // iteration has a move, the best move of the root ordering is played.
    for (const char* go : {"go nodes 1", "go nodes 1000"}) {
        s.p.send("position fen r2qr1k1/1b1n2np/3p1pp1/p3p1P1/2PPNb1P/1PBB1N2/5P2/R2QR1K1 b - - 1 26");
        std::vector<std::string> best = words(bestMoveOf(s.search(go)));
        ASSERT_EQ(best.size(), 2u) << go;
        EXPECT_NE(best[1], "0000") << go;
        EXPECT_EQ(best[1].substr(2), "g5") << go;  // a capture on g5 leads the root ordering
    }
}

// A mate in one reaches the depth ceiling at once: the infinite or ponder
// search still keeps its best move until the front end asks for it.
TEST(UciSession, SearchThatRunsOutOfDepthWaitsForStopOrPonderhit) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1");
    s.p.clearLines();
    s.p.send("go infinite");
    ASSERT_TRUE(s.p.waitForPrefix("info depth 127", SEARCH_MS));
    EXPECT_TRUE(withPrefix(s.sync(), "bestmove").empty());
    s.p.send("stop");
    std::string best;
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS, &best));
    EXPECT_EQ(best, "bestmove f7g7");

    s.p.send("setoption name Ponder value true");
    s.p.send("position fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1");
    s.p.clearLines();
    s.p.send("go ponder wtime 1000 btime 1000");
    ASSERT_TRUE(s.p.waitForPrefix("info depth 127", SEARCH_MS));
    EXPECT_TRUE(withPrefix(s.sync(), "bestmove").empty());
    s.p.send("ponderhit");
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS, &best));
    EXPECT_EQ(words(best)[1], "f7g7");
}

TEST(UciSession, CommandsThatWouldDisturbARunningSearchAreIgnored) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves g1f3");
    const std::string before = s.fen();
    s.p.clearLines();
    s.p.send("go infinite");
    s.p.send("position startpos moves e2e4 e7e5");
    s.p.send("go depth 1");
    s.p.send("perft 2");
    s.p.send("perftd 2");
    s.p.send("divide 2");
    s.p.send("setoption name Hash value 1");
    s.p.send("uci");
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    s.p.send("stop");
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS));
    std::vector<std::string> after = s.sync();
    std::vector<std::string> all = s.p.lines();
    for (const std::string& l : all) {
        EXPECT_FALSE(startsWith(l, "id ") || l == "uciok" || startsWith(l, "Depth") ||
                     startsWith(l, "Nodes") || startsWith(l, "Perft"))
            << l;
    }
    EXPECT_TRUE(withPrefix(after, "bestmove").empty());
    EXPECT_EQ(s.fen(), before);
}

TEST(UciSession, MultiPvLines) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name MultiPV value 3");
    s.p.send("position startpos");
    std::vector<std::string> out = s.search("go depth 4");
    std::vector<std::string> lines = withPrefix(out, "info multipv ");
    ASSERT_EQ(lines.size(), 12u);
    for (int d = 1; d <= 4; d++) {
        std::vector<std::string> first;
        int previousScore = 1 << 30;
        for (int k = 1; k <= 3; k++) {
            const std::string& l = lines[(d - 1) * 3 + (k - 1)];
            EXPECT_EQ(fieldAfter(l, "multipv"), std::to_string(k)) << l;
            EXPECT_EQ(fieldAfter(l, "depth"), std::to_string(d)) << l;
            int score = std::stoi(fieldAfter(l, "cp"));
            EXPECT_LE(score, previousScore) << l;
            previousScore = score;
            ASSERT_FALSE(pvMoves(l).empty());
            first.push_back(pvMoves(l)[0]);
        }
        // Each line starts with another move.
        EXPECT_NE(first[0], first[1]);
        EXPECT_NE(first[0], first[2]);
        EXPECT_NE(first[1], first[2]);
    }
    EXPECT_EQ(bestMoveOf(out), "bestmove " + pvMoves(lines[9])[0]);
    EXPECT_TRUE(iterationLines(out).empty());
}

TEST(UciSession, MultiPvWithFewerLegalMoves) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name MultiPV value 3");
    // Black has two legal moves: Kg8 and Kh7.
    s.p.send("position fen 7k/8/5K2/8/8/8/8/8 b - - 0 1");
    std::vector<std::string> out = s.search("go depth 2");
    std::vector<std::string> lines = withPrefix(out, "info multipv ");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fieldAfter(lines[0], "multipv"), "1");
    EXPECT_EQ(fieldAfter(lines[1], "multipv"), "2");
    EXPECT_NE(pvMoves(lines[0])[0], pvMoves(lines[1])[0]);
}

TEST(UciSession, MultiPvOptionIsClamped) {
    Session s;
    ASSERT_TRUE(s.ok());
    // 48 legal moves: the top value is 32 lines.
    s.p.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    s.p.send("setoption name MultiPV value 100");
    std::vector<std::string> out = s.search("go depth 1");
    EXPECT_EQ(withPrefix(out, "info multipv ").size(), 32u);
    s.p.send("position startpos");
    s.p.send("setoption name MultiPV value 0");
    out = s.search("go depth 2");
    EXPECT_TRUE(withPrefix(out, "info multipv ").empty());
    EXPECT_EQ(iterationLines(out).size(), 2u);
    s.p.send("position startpos");
    s.p.send("setoption name MultiPV value -7");
    out = s.search("go depth 1");
    EXPECT_TRUE(withPrefix(out, "info multipv ").empty());
    EXPECT_EQ(iterationLines(out).size(), 1u) << "one line, as with MultiPV 1";
}

TEST(UciSession, MateScores) {
    struct {
        const char* fen;
        int depth;
        const char* score;
        const char* best;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 3, "mate 1", "bestmove a1a8"},
        {"7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 5, "mate 2", "bestmove a1a7"},
        {"7k/R7/8/8/8/8/8/1R4K1 b - - 0 1", 4, "mate -1", "bestmove h8g8"},
    };
    for (const auto& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.p.send(std::string("position fen ") + c.fen);
        std::vector<std::string> out = s.search("go depth " + std::to_string(c.depth));
        std::vector<std::string> info = iterationLines(out);
        ASSERT_FALSE(info.empty()) << c.fen;
        EXPECT_NE(info.back().find(std::string(" score ") + c.score + " "), std::string::npos)
            << info.back();
        EXPECT_EQ(bestMoveOf(out), c.best) << c.fen;
    }
}

TEST(UciSession, MateInThree) {
    // White: Kf1, Rg1... the rook ladder needs three moves when the black king
    // stands on the sixth rank with both rooks below it.
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position fen 8/8/7k/8/8/8/8/RR5K w - - 0 1");
    std::vector<std::string> out = s.search("go depth 7");
    std::vector<std::string> info = iterationLines(out);
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate 3 "), std::string::npos) << info.back();
}

// Legal's mate: 1. Nf6+ gxf6 2. Bxf7#, and no mate in one.
const char* const MATE_IN_TWO =
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 0";

bool contains(const std::vector<std::string>& set, const std::string& item) {
    return std::find(set.begin(), set.end(), item) != set.end();
}

// "searchmoves" lets the root search only the legal moves it names, up to the
// next limit word, whatever limit ends the search: every reported line and
// the best move start with one of them, even a move that loses the queen.
TEST(UciSession, SearchMovesRestrictTheRoot) {
    struct Case {
        const char* position;
        const char* go;
        const char* end;  // the command that ends the search, or ""
        std::vector<std::string> allowed;
    } cases[] = {
        {"position startpos", "go depth 4 searchmoves g2g4", "", {"g2g4"}},
        {"position fen 4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1", "go searchmoves d2d3 depth 4", "", {"d2d3"}},
        {"position startpos", "go searchmoves b1a3 h2h4 nodes 20000", "", {"b1a3", "h2h4"}},
        {"position startpos", "go searchmoves e2e5 zz e2e4 a7a6 movetime 100", "", {"e2e4"}},
        {"position startpos", "go searchmoves a2a3 infinite", "stop", {"a2a3"}},
        {"position startpos", "go ponder searchmoves f2f3 depth 3", "ponderhit", {"f2f3"}},
    };
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name Ponder value true");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        s.p.send(c.position);
        s.p.clearLines();
        s.p.send(c.go);
        if (c.end[0]) {
            ASSERT_TRUE(s.p.waitForPrefix("info depth 3 ", SEARCH_MS));
            s.p.send(c.end);
        }
        ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS));
        std::vector<std::string> info = iterationLines(s.p.lines());
        ASSERT_FALSE(info.empty());
        for (const std::string& l : info) EXPECT_TRUE(contains(c.allowed, pvMoves(l)[0])) << l;
        EXPECT_TRUE(contains(c.allowed, words(bestMoveOf(s.p.lines()))[1]));
    }
    // The queen is lost: the score says so.
    s.p.send("position fen 4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1");
    std::vector<std::string> info = iterationLines(s.search("go depth 4 searchmoves d2d3"));
    ASSERT_FALSE(info.empty());
    EXPECT_LT(std::stoi(fieldAfter(info.back(), "cp")), -500) << info.back();
}

TEST(UciSession, SearchMovesUnderMultiPv) {
    Session s;
    ASSERT_TRUE(s.ok());
    // Two named moves give two lines, also when MultiPV asks for more.
    for (const char* lines : {"2", "3"}) {
        SCOPED_TRACE(lines);
        s.p.send(std::string("setoption name MultiPV value ") + lines);
        s.p.send("position startpos");
        std::vector<std::string> out = s.search("go depth 4 searchmoves a2a3 h2h3");
        std::vector<std::string> multi = withPrefix(out, "info multipv ");
        ASSERT_EQ(multi.size(), 8u);
        for (size_t i = 0; i < multi.size(); i += 2) {
            EXPECT_EQ(fieldAfter(multi[i], "multipv"), "1") << multi[i];
            EXPECT_EQ(fieldAfter(multi[i + 1], "multipv"), "2") << multi[i + 1];
            std::vector<std::string> first = {pvMoves(multi[i])[0], pvMoves(multi[i + 1])[0]};
            std::sort(first.begin(), first.end());
            EXPECT_EQ(first, (std::vector<std::string>{"a2a3", "h2h3"}));
        }
    }
}

// The search's own lines without their clock fields.
std::vector<std::string> withoutTimes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        std::vector<std::string> w = words(l);
        std::string kept;
        for (size_t i = 0; i < w.size(); i++) {
            if ((w[i] == "time" || w[i] == "nps") && i + 1 < w.size()) {
                i++;
                continue;
            }
            kept += w[i] + " ";
        }
        out.push_back(kept);
    }
    return out;
}

TEST(UciSession, SearchMovesWithoutALegalMoveSearchEveryMove) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("ucinewgame");
    s.p.send("position startpos");
    std::vector<std::string> plain = s.search("go depth 5");
    s.p.send("ucinewgame");
    s.p.send("position startpos");
    std::vector<std::string> filtered = s.search("go depth 5 searchmoves e2e5 a1a8 e7e5 junk");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(withoutTimes(filtered), withoutTimes(plain));
}

// "go mate N" ends as soon as an iteration proves a mate in N moves or fewer;
// alone it would search on like "infinite". With another limit, that limit
// ends a search that finds no such mate.
TEST(UciSession, GoMate) {
    struct Case {
        const char* go;
        const char* lastScore;
        int lastDepth;  // 0: the first iteration that shows the mate
    } cases[] = {
        {"go mate 2", "mate 2", 0},
        {"go mate 5", "mate 2", 0},
        {"go mate 2 depth 9", "mate 2", 0},
        {"go mate 1 depth 5", "mate 2", 5},
        {"go depth 5", "mate 2", 5},
    };
    Session s;
    ASSERT_TRUE(s.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        s.p.send(std::string("position fen ") + MATE_IN_TWO);
        std::vector<std::string> out = s.search(c.go);
        std::vector<std::string> info = iterationLines(out);
        ASSERT_FALSE(info.empty());
        EXPECT_NE(info.back().find(std::string(" score ") + c.lastScore + " "), std::string::npos)
            << info.back();
        if (c.lastDepth > 0) {
            EXPECT_EQ(fieldAfter(info.back(), "depth"), std::to_string(c.lastDepth));
        } else {
            // No iteration after the first one that proved the mate.
            for (size_t i = 0; i + 1 < info.size(); i++)
                EXPECT_EQ(info[i].find(std::string(" score ") + c.lastScore + " "), std::string::npos)
                    << info[i];
        }
        EXPECT_EQ(bestMoveOf(out), "bestmove d5f6");
    }
    // No mate in one: a time limit ends the search.
    s.p.send(std::string("position fen ") + MATE_IN_TWO);
    EXPECT_EQ(bestMoveOf(s.search("go mate 1 movetime 300")), "bestmove d5f6");
}

// Alone, "go mate" is an infinite search: without the mate it answers only
// when stopped.
TEST(UciSession, GoMateAloneWaitsForStopWithoutTheMate) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos");
    s.p.clearLines();
    s.p.send("go mate 3");
    ASSERT_TRUE(s.p.waitForPrefix("info depth 4 ", SEARCH_MS));
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    EXPECT_TRUE(withPrefix(s.p.lines(), "bestmove").empty());
    s.p.send("stop");
    EXPECT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS));
}

TEST(UciSession, NullMoveAnswersAPositionWithoutALegalMove) {
    Session s;
    ASSERT_TRUE(s.ok());
    const char* positions[] = {
        "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  // checkmate
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  // stalemate
    };
    for (const char* position : positions) {
        s.p.send(position);
        s.p.send("go depth 3");
        std::vector<std::string> out = s.sync();
        EXPECT_EQ(out, std::vector<std::string>{"bestmove 0000"}) << position;
        // The engine is ready for the next search at once.
        s.p.send("position startpos");
        std::vector<std::string> next = s.search("go depth 1");
        EXPECT_FALSE(bestMoveOf(next).empty()) << position;
    }
}

TEST(UciSession, SearchWithoutAMoveOfItsOwnAnnouncesTheNullMove) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves e2e4");  // the last game move must not be repeated
    std::vector<std::string> out = s.search("go depth 0");
    EXPECT_EQ(out, std::vector<std::string>{"bestmove 0000"});
    out = s.search("go depth -3");
    EXPECT_EQ(out, std::vector<std::string>{"bestmove 0000"});
}

TEST(UciSession, PonderHit) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name Ponder value true");
    s.p.send("position startpos moves e2e4 e7e5");
    s.p.clearLines();
    s.p.send("go ponder wtime 2000 btime 2000");
    // Pondering ignores the clock: nothing ends the search but the front end.
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    EXPECT_TRUE(withPrefix(s.p.lines(), "bestmove").empty());
    s.p.send("ponderhit");
    std::string best;
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS, &best));
    std::vector<std::string> w = words(best);
    ASSERT_EQ(w.size(), 4u) << best;
    EXPECT_EQ(w[2], "ponder");
    // After the ponder hit the move is played on the board.
    std::vector<std::string> fenWords = words(s.fen());
    ASSERT_GE(fenWords.size(), 2u);
    EXPECT_EQ(fenWords[1], "b");
}

TEST(UciSession, PonderStopAnswersForThePonderedPosition) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name Ponder value true");
    // e7e5 is the predicted reply; the ponder search works on the position after it.
    s.p.send("position startpos moves e2e4");
    const std::string beforePrediction = s.fen();
    s.p.send("position startpos moves e2e4 e7e5");
    const std::string pondered = s.fen();
    s.p.clearLines();
    s.p.send("go ponder wtime 60000 btime 60000");
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    s.p.send("stop");
    std::string best;
    ASSERT_TRUE(s.p.waitForPrefix("bestmove", SEARCH_MS, &best));
    std::vector<std::string> w = words(best);
    ASSERT_EQ(w.size(), 2u) << best;
    EXPECT_NE(w[1], "e7e5");
    EXPECT_NE(w[1], "0000");
    // The predicted reply has been taken back.
    EXPECT_EQ(s.fen(), beforePrediction);
    // The move is one of White's moves after e7e5.
    s.p.send("position fen " + pondered + " moves " + w[1]);
    EXPECT_TRUE(s.sync().empty()) << best;
}

TEST(UciSession, QuitDuringASearch) {
    const char* searches[] = {"go infinite", "go depth 60", "go wtime 600000 btime 600000"};
    for (const char* go : searches) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.p.clearLines();
        s.p.send(go);
        s.p.send("isready");
        ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS)) << go;
        s.p.send("quit");
        EXPECT_EQ(s.p.waitExit(SEARCH_MS), 1) << go;
        std::vector<std::string> best = withPrefix(s.p.lines(), "bestmove");
        ASSERT_EQ(best.size(), 1u) << go;
        EXPECT_EQ(words(best[0]).size(), 2u) << best[0];
        EXPECT_NE(best[0], "bestmove 0000") << go;
    }
}

TEST(UciSession, NewGameDuringASearchEndsItSilently) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("position startpos moves e2e4");
    s.p.clearLines();
    s.p.send("go infinite");
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    s.p.send("ucinewgame");
    std::vector<std::string> out = s.sync();
    EXPECT_TRUE(withPrefix(out, "bestmove").empty());
    EXPECT_EQ(s.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
    // The next search runs normally.
    EXPECT_FALSE(bestMoveOf(s.search("go depth 2")).empty());
}

TEST(UciSession, BookOptionsReportAMissingFile) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.p.send("setoption name OwnBook value true");
    EXPECT_EQ(s.sync(), std::vector<std::string>{"info string book file not found"});
    s.p.send("setoption name Book File value missing.bin");
    EXPECT_TRUE(s.sync().empty());  // the book is off again
    s.p.send("setoption name OwnBook value false");
    EXPECT_TRUE(s.sync().empty());
}

// A book file with one position: the initial position, answered with e2e4.
std::string initialPositionBook() {
    initBoardTables();
    Position pos;
    setStartPosition(pos);
    uint64_t key = pos.key;
    Move e2e4 = makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH;
    return bookFileBytes({{key, {{e2e4, 10, 40, 30}}}});
}

TEST(UciSession, BookMoveIsPlayedLikeASearchedMove) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.dir.writeFile("book.bin", initialPositionBook());
    s.p.send("setoption name Ponder value true");
    s.p.send("setoption name Book File value book.bin");
    s.p.send("setoption name OwnBook value true");
    EXPECT_TRUE(s.sync().empty());
    const std::string afterBookMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0";

    s.p.send("position startpos");
    EXPECT_EQ(s.search("go depth 3"), std::vector<std::string>{"bestmove e2e4"});
    EXPECT_EQ(s.fen(), afterBookMove);

    // A search out of the book leaves a ponder move behind; the book answer
    // has no ponder move of its own.
    s.p.send("position startpos moves d2d4");
    std::string best = bestMoveOf(s.search("go depth 3"));
    ASSERT_EQ(words(best).size(), 4u) << best;
    s.p.send("position startpos");
    EXPECT_EQ(s.search("go depth 3"), std::vector<std::string>{"bestmove e2e4"});
    EXPECT_EQ(s.fen(), afterBookMove);

    // An aborted search leaves its stop reason behind; the book answer is
    // still played.
    s.p.send("position startpos moves d2d4");
    s.p.send("go infinite");
    s.p.send("isready");
    ASSERT_TRUE(s.p.waitForLine("readyok", SEARCH_MS));
    s.p.send("ucinewgame");
    s.sync();
    s.p.send("position startpos");
    EXPECT_EQ(s.search("go depth 3"), std::vector<std::string>{"bestmove e2e4"});
    EXPECT_EQ(s.fen(), afterBookMove);
}

// A book move is played only when it is legal in the position and, under
// "go searchmoves", among the moves named; otherwise the engine searches.
// Each case has a book of its own with one position and one move.
TEST(UciSession, BookMoveMustBeLegalAndAmongTheSearchMoves) {
    initBoardTables();
    // The knight on e2 is pinned: Nc3 would leave the king in check.
    const char* const PINNED = "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1";
    const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Case {
        const char* fen;
        Move bookMove;
        const char* bookText;
        const char* go;
        bool fromBook;
    };
    const Case cases[] = {
        {START, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH, "e2e4", "go depth 2", true},
        {START, makeMoveCode(E2, E5, PAWN), "e2e5", "go depth 2", false},  // no such move
        {PINNED, makeMoveCode(E2, C3, KNIGHT), "e2c3", "go depth 2", false},
        {PINNED, makeMoveCode(E1, D1, KING), "e1d1", "go depth 2", true},
        {START, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH, "e2e4", "go depth 2 searchmoves d2d4", false},
        {START, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH, "e2e4", "go depth 2 searchmoves d2d4 e2e4", true},
    };
    Session s;
    ASSERT_TRUE(s.ok());
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.bookText + " " + c.go);
        Position pos;
        ASSERT_TRUE(readFEN(pos, c.fen));
        const std::string file = "book" + std::to_string(++number) + ".bin";
        s.dir.writeFile(file, bookFileBytes({{pos.key, {{c.bookMove, 10, 50, 50}}}}));
        s.p.send("setoption name Book File value " + file);  // the book is off until OwnBook
        s.p.send("setoption name OwnBook value true");
        ASSERT_EQ(s.sync(), std::vector<std::string>{});  // loaded
        s.p.send(std::string("position fen ") + c.fen);
        std::vector<std::string> out = s.search(c.go);
        if (c.fromBook) {
            EXPECT_EQ(out, std::vector<std::string>{std::string("bestmove ") + c.bookText});
            continue;
        }
        EXPECT_FALSE(iterationLines(out).empty()) << "no search";
        const std::string best = s.moveOf(bestMoveOf(out));
        EXPECT_EQ(legalMoveTexts(c.fen).count(best), 1u) << best;
        EXPECT_NE(best, c.bookText);
        if (std::string(c.go).find("searchmoves") != std::string::npos) {
            EXPECT_EQ(best, "d2d4");
        }
    }
}

TEST(UciSession, BookFromTheConfigurationFile) {
    TempDir dir;
    dir.writeFile("book.bin", initialPositionBook());
    dir.writeFile("vaskor.ini", "[Engine]\nBook=1\nBookFile=book.bin\n");
    ProgramDriver s(Protocol::Uci, "vaskor-17-linux-64", dir.path());
    ASSERT_TRUE(s.ok());
    EngineProcess& p = s.p;
    p.clearLines();
    p.send("go depth 4");
    ASSERT_TRUE(p.waitForPrefix("bestmove", SEARCH_MS));
    EXPECT_EQ(p.lines(), std::vector<std::string>{"bestmove e2e4"});

    // "Book" alone: its own text names the file, which does not exist; no message.
    dir.writeFile("vaskor.ini", "[Engine]\nBook=1\n");
    p.clearLines();
    p.send("uci");
    ASSERT_TRUE(p.waitForLine("uciok", REPLY_MS));
    EXPECT_EQ(p.lines().size(), 15u);  // the two id lines, twelve options and uciok
    p.clearLines();
    p.send("go depth 2");
    ASSERT_TRUE(p.waitForPrefix("bestmove", SEARCH_MS));
    EXPECT_EQ(iterationLines(p.lines()).size(), 2u);
    p.send("quit");
    EXPECT_EQ(p.waitExit(REPLY_MS), 1);
}

// Same node count and best move from every build for fixed-depth searches.
// Strength: 2600 plays exactly as an unlimited engine; a limited engine is
// deterministic for a position.
TEST(UciSession, StrengthLimitIsReproducible) {
    const std::string position = "position fen r3k2r/pp1n1ppp/2pbpn2/q2p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQkq - 0 10";
    auto run = [&](Session& s, const std::string& elo) {
        if (!elo.empty()) s.p.send("setoption name UCI_Elo value " + elo);
        s.p.send("ucinewgame");
        s.p.send(position);
        std::vector<std::string> out = s.search("go depth 6");
        std::vector<std::string> iterations = iterationLines(out);
        if (iterations.empty()) return std::string("<none>");
        return fieldAfter(iterations.back(), "nodes") + " " + bestMoveOf(out);
    };
    Session fresh, limited;
    ASSERT_TRUE(fresh.ok() && limited.ok());
    const std::string unlimited = run(fresh, "");
    const std::string at1000 = run(limited, "1000");
    EXPECT_EQ(run(limited, "1000"), at1000);
    EXPECT_NE(at1000, unlimited);
    EXPECT_EQ(run(limited, "1800"), run(limited, "1800"));
    EXPECT_EQ(run(limited, "2600"), unlimited);
}

TEST(UciSession, ProgramsAgree) {
    std::vector<std::string> programs = {"vaskor-17-linux-64", "vaskor-17-linux-64-popcnt"};
#ifdef VASKOR_HAVE_32
    programs.push_back("vaskor-17-linux-32");
#endif
    std::vector<std::string> fens;
    std::ifstream in(std::string(VASKOR_DATA_DIR) + "/positions.fen");
    std::string line;
    while (fens.size() < 8 && std::getline(in, line))
        if (!line.empty()) fens.push_back(line);
    ASSERT_EQ(fens.size(), 8u);
    fens.push_back("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    fens.push_back("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");

    std::vector<std::string> first;  // the first program's signature
    for (const std::string& program : programs) {
        if (!programRunsHere(program)) GTEST_SKIP() << CANNOT_RUN_32_BIT;
        Session s(program);
        ASSERT_TRUE(s.ok()) << program;
        std::vector<std::string> signature;
        for (const std::string& fen : fens) {
            s.p.send("ucinewgame");
            s.p.send("position fen " + fen);
            std::vector<std::string> out = s.search("go depth 6");
            std::vector<std::string> info = iterationLines(out);
            ASSERT_FALSE(info.empty()) << program << " " << fen;
            signature.push_back(fieldAfter(info.back(), "nodes") + " " + bestMoveOf(out));
        }
        if (first.empty())
            first = signature;
        else
            EXPECT_EQ(signature, first) << program;
    }
}

// ---------------------------------------------------------------------------
// Command parsing on the engine object in this process (no protocol chosen,
// so nothing is printed; "depth 0" as the last limit keeps searches empty).

class UciParse : public InProcessProtocolTest {
protected:
    void handle(const std::string& text) { handleUci(text); }
};

TEST_F(UciParse, GoFillsTheLimits) {
    handle("go wtime 60000 btime 50000 winc 1000 binc 500 movestogo 12 depth 0");
    EXPECT_EQ(session.limits.timeLeft[WHITE], 60000.0f);
    EXPECT_EQ(session.limits.timeLeft[BLACK], 50000.0f);
    EXPECT_EQ(session.limits.increment[WHITE], 1000);
    EXPECT_EQ(session.limits.increment[BLACK], 500);
    EXPECT_EQ(session.limits.movesToGo, 12);
    // The clock decides the mode; the depth given with it bounds the search too.
    EXPECT_EQ(session.limits.mode, LimitMode::Clock);
    EXPECT_EQ(session.limits.depthCap, 0);
    EXPECT_FALSE(session.engine.searching());

    handle("go movetime 1000 depth 0");
    EXPECT_EQ(session.limits.mode, LimitMode::MoveTime);
    EXPECT_EQ(session.limits.moveTimeUs, 1000000);
    EXPECT_EQ(session.limits.movesToGo, 0);  // every "go" starts from no moves to go
    // Values not named stay as they were.
    EXPECT_EQ(session.limits.increment[WHITE], 1000);
    EXPECT_EQ(session.limits.timeLeft[BLACK], 50000.0f);
}

TEST_F(UciParse, LargeNumbersAreClampedNotWrapped) {
    handle("go nodes 4294968296 depth 0");
    EXPECT_EQ(session.limits.nodes, 4294968296ull);
    handle("go nodes 99999999999999999999999 depth 0");
    EXPECT_EQ(session.limits.nodes, 9223372036854775807ull);
    handle("go movetime 5000000 depth 0");
    EXPECT_EQ(session.limits.moveTimeUs, 5000000000ll);
    handle("go movestogo 99999999999 winc 99999999999 depth 0");
    EXPECT_EQ(session.limits.movesToGo, 2147483647);
    EXPECT_EQ(session.limits.increment[WHITE], 2147483647);
    handle("go wtime 5000000000 depth 0");
    EXPECT_EQ(session.limits.timeLeft[WHITE], 5.0e9f);
}

TEST_F(UciParse, NegativeNumbers) {
    handle("go wtime -100 btime -1 depth 0");
    EXPECT_EQ(session.limits.timeLeft[WHITE], 0.0f);
    EXPECT_EQ(session.limits.timeLeft[BLACK], 0.0f);
    handle("go nodes -5 depth 0");
    EXPECT_EQ(session.limits.nodes, 0u);
    handle("go movetime -20 depth 0");
    EXPECT_EQ(session.limits.moveTimeUs, 0);
}

// Each limit given applies; the clock, else a move time, else a node count
// decides the mode and the others bound it too.
TEST_F(UciParse, EveryLimitGivenApplies) {
    handle("go depth 0 wtime 1000");
    EXPECT_EQ(session.limits.mode, LimitMode::Clock);
    EXPECT_EQ(session.limits.depthCap, 0);
    handle("go depth 99999999999 nodes 1");
    EXPECT_EQ(session.limits.mode, LimitMode::Nodes);
    EXPECT_EQ(session.limits.depth, 127);  // deeper iterations do not fit the table
    EXPECT_EQ(session.limits.depthCap, 127);
    handle("go depth");  // a keyword without its blank is just a word
    EXPECT_EQ(session.limits.mode, LimitMode::Nodes);
    EXPECT_EQ(session.limits.depthCap, 127);  // no limit word: the last limits stay
    handle("go nodes 5 depth 0 movetime 100");
    EXPECT_EQ(session.limits.mode, LimitMode::MoveTime);
    EXPECT_EQ(session.limits.nodeCap, 5u);
    EXPECT_EQ(session.limits.depthCap, 0);
    EXPECT_EQ(session.limits.moveTimeCapUs, SearchLimits{}.moveTimeCapUs);
    EXPECT_FALSE(session.engine.searching());
}

TEST_F(UciParse, SetOptionClamps) {
    struct {
        const char* line;
        int multiPV;
    } multi[] = {{"setoption name MultiPV value 0", 1},
                 {"setoption name MultiPV value 100", 32},
                 {"setoption name MultiPV value -4294967295", 1},
                 {"setoption name MultiPV value 4294967298", 32},
                 {"setoption name MultiPV value 7", 7},
                 {"setoption name MultiPV 5", 7}};  // "value " must follow the name
    for (const auto& c : multi) {
        handle(c.line);
        EXPECT_EQ(s.root.multiPV, c.multiPV) << c.line;
    }
    handle("setoption name MultiPV value 1");

    struct {
        const char* line;
        uint32_t elo;
        bool limited;
    } elo[] = {{"setoption name UCI_Elo value 500", 1000, 1},
               {"setoption name UCI_Elo value 2600", 2600, 0},
               {"setoption name UCI_Elo value 1800", 1800, 1},
               {"setoption name UCI_Elo value -5", 2600, 0},
               {"setoption name UCI_Elo value 4294968796", 2600, 0},  // 2^32 + 1500
               {"setoption name UCI_Elo value 2599", 2599, 1}};
    for (const auto& c : elo) {
        handle(c.line);
        EXPECT_EQ(s.eval.strength.targetElo, c.elo) << c.line;
        EXPECT_EQ(s.eval.strength.limited, c.limited) << c.line;
    }
    handle("setoption name UCI_Elo value 2600");
    handle("setoption name UCI_LimitStrength value true");
    EXPECT_FALSE(s.eval.strength.limited);

    struct {
        const char* line;
        uint32_t entries;
    } hash[] = {{"setoption name Hash value 2", 2 * 65536},
                {"setoption name Hash value 0", 65536},
                {"setoption name Hash value -3", 65536},
                {"setoption name Hash value -4294967294", 65536}};
    for (const auto& c : hash) {
        handle(c.line);
        EXPECT_EQ(engine.table().entryCount(), c.entries) << c.line;
    }

    handle("setoption name Book File value my.bin");
    EXPECT_STREQ(engine.bookFile(), "my.bin");
    handle("setoption name Ponder value true");
    EXPECT_TRUE(session.ponderEnabled());
    handle("setoption name Ponder value false");
    EXPECT_FALSE(session.ponderEnabled());
}

TEST_F(UciParse, GoMateAndSearchMoves) {
    handle("position startpos");
    handle("go searchmoves e2e4 e2e5 g1f3 zz depth 0");
    EXPECT_EQ(session.limits.rootMoveCount, 2);  // the illegal and unreadable moves are skipped
    EXPECT_EQ(session.limits.mode, LimitMode::Depth);
    EXPECT_EQ(session.limits.mateTarget, 0);
    handle("go depth 0");  // every "go" starts without a filter or a mate target
    EXPECT_EQ(session.limits.rootMoveCount, 0);

    struct {
        const char* line;
        int mateTarget;
    } mates[] = {{"go mate 3 depth 0", 3},
                 {"go depth 0 mate 0", 1},
                 {"go mate -4 depth 0", 1},
                 {"go mate 99999999999 depth 0", 2147483647}};
    for (const auto& c : mates) {
        handle(c.line);
        EXPECT_EQ(session.limits.mateTarget, c.mateTarget) << c.line;
        EXPECT_EQ(session.limits.mode, LimitMode::Depth) << c.line;  // the other limit is kept
        EXPECT_FALSE(session.infiniteSearch()) << c.line;
    }
    handle("go depth 0");
}

TEST_F(UciParse, MoveOverheadComesOffTheClockBefore) {
    struct {
        const char* value;
        int overheadMs;
    } cases[] = {{"250", 250}, {"-5", 0}, {"99999", 5000}, {"1000", 1000}};
    for (const auto& c : cases) {
        handle(std::string("setoption name Move Overhead value ") + c.value);
        EXPECT_EQ(s.control.moveOverheadMs, c.overheadMs) << c.value;
    }
    // 60 s and no moves to go: 1/25 of the clock (from the eleventh search
    // on), planned from 59 s with 1000 ms of overhead.
    handle("go wtime 60000 btime 60000 winc 0 binc 0 depth 0");
    session.limits.mode = LimitMode::Clock;
    s.control.limits = session.limits;  // what the engine hands the search
    s.control.clock.searchesThisGame = 10;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 59000u * 25u);

    handle("setoption name Move Overhead value 0");
    s.control.clock.searchesThisGame = 10;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 60000u * 25u);
    handle("go depth 0");
}

// ---------------------------------------------------------------------------
// The report lines, printed by the engine object in this process.

const Move E2E4 = makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH;
const Move E7E5 = makeMoveCode(E7, E5, PAWN) | MOVE_DOUBLE_PUSH;
const Move G1F3 = makeMoveCode(G1, F3, KNIGHT);
const Move B8C6 = makeMoveCode(B8, C6, KNIGHT);

// One reported line and the text it must print.
// A report and the line it prints.
struct PrintedPv {
    int index;
    int depth;
    PvLine line;
    uint64_t nodes;
    int selDepth;
    Bound bound;
    double elapsedUs;
    const char* text;
};

PvLine makeLine(std::initializer_list<Move> moves, int score) {
    PvLine line;
    line.count = 0;
    for (Move m : moves) {
        line.entries[line.count].move = m;
        line.entries[line.count].score = score;
        line.count++;
    }
    return line;
}

class Report : public InProcessProtocolTest {
protected:
    bool savedThinking = session.showThinking(), savedPonder = session.ponderEnabled();
    bool savedInfinite = session.infiniteSearch();

    void SetUp() override {
        session.chooseMode(ProtocolMode::Uci);
        session.setShowThinking(true);
        session.engine.apply(OptionId::Ponder, OptionValue{0});
        session.setInfiniteSearch(false);
        session.engine.setReportEveryBound(false);
    }
    void TearDown() override {
        InProcessProtocolTest::TearDown();
        session.setShowThinking(savedThinking);
        session.engine.apply(OptionId::Ponder, OptionValue{savedPonder});
        session.setInfiniteSearch(savedInfinite);
        session.engine.setReportEveryBound(false);
    }

    template <typename F>
    std::string output(F report) {
        return printed(report);
    }
};

TEST_F(Report, UciScores) {
    struct {
        int score;
        const char* text;
    } cases[] = {
        {35, "score cp 35 "},          {-120, "score cp -120 "},
        {31743, "score cp 31743 "},    {-31743, "score cp -31743 "},
        {31999, "score mate 1 "},      {31997, "score mate 2 "},
        {31995, "score mate 3 "},      {31998, "score mate 2 "},
        {-31998, "score mate -1 "},    {-31996, "score mate -2 "},
        {31744, "score mate 129 "},    {-31744, "score mate -128 "},
    };
    for (const auto& c : cases) {
        PvLine line = makeLine({E2E4}, c.score);
        std::string out = output([&] { session.onPv(PvReport{0, 3, line, 100, 4, Bound::Exact, 2000.0}); });
        EXPECT_EQ(out, std::string("info depth 3 seldepth 4 ") + c.text +
                           "time 2 nodes 100 nps 50000 hashfull 0 pv e2e4 \n")
            << c.score;
    }
}

TEST_F(Report, UciLines) {
    PvLine line = makeLine({E2E4, E7E5, G1F3}, 27);
    const PrintedPv reports[] = {
        {0, 5, line, 123456, 9, Bound::Upper, 1500000.7,
         "info depth 5 seldepth 9 score cp 27 upperbound time 1500 nodes 123456 nps 82303 hashfull 0 pv e2e4 e7e5 g1f3 \n"},
        {0, 5, line, 123456, 9, Bound::Lower, 1500000.7,
         "info depth 5 seldepth 9 score cp 27 lowerbound time 1500 nodes 123456 nps 82303 hashfull 0 pv e2e4 e7e5 g1f3 \n"},
        // No measurable time: 16 ms, and the speed computed over 16 ms.
        {0, 1, line, 32, 0, Bound::Exact, 0.0,
         "info depth 1 seldepth 0 score cp 27 time 16 nodes 32 nps 2000 hashfull 0 pv e2e4 e7e5 g1f3 \n"},
        {2, 7, line, 5000000000ull, 11, Bound::Exact, 2.0e9,
         "info multipv 2 depth 7 seldepth 11 score cp 27 time 2000000 nodes 5000000000 nps 2500000 hashfull 0 pv e2e4 e7e5 "
         "g1f3 \n"},
        {1, 2, makeLine({}, 0), 9, 1, Bound::Lower, 0.0,
         "info multipv 1 depth 2 seldepth 1 score cp 0 lowerbound time 16 nodes 9 nps 562 hashfull 0 pv \n"},
    };
    for (const PrintedPv& r : reports)
        EXPECT_EQ(output([&] {
                      session.onPv(PvReport{r.index, r.depth, r.line, r.nodes, r.selDepth, r.bound, r.elapsedUs});
                  }),
                  r.text);
    EXPECT_EQ(output([&] { session.onDepth(12); }), "info depth 12\n");
    EXPECT_EQ(output([&] { session.onCurrentMove(G1F3, 3); }),
              "info currmove g1f3 currmovenumber 3\n");

    // "nopost": the depth line stays, the rest goes.
    session.setShowThinking(false);
    EXPECT_EQ(output([&] { session.onPv(PvReport{0, 5, line, 1, 1, Bound::Exact, 1.0}); }), "");
    EXPECT_EQ(output([&] { session.onPv(PvReport{1, 5, line, 1, 1, Bound::Exact, 1.0}); }), "");
    EXPECT_EQ(output([&] { session.onCurrentMove(G1F3, 3); }), "");
    EXPECT_EQ(output([&] { session.onDepth(12); }), "info depth 12\n");
    // The test suite's console lines have no depth lines.
    ConsoleListener console;
    EXPECT_EQ(output([&] { console.onDepth(12); }), "");
}

TEST_F(Report, XboardLines) {
    session.chooseMode(ProtocolMode::Xboard);
    PvLine line = makeLine({E2E4, E7E5}, 31999);  // mate scores stay raw
    EXPECT_EQ(output([&] { session.onPv(PvReport{0, 7, line, 12345, 3, Bound::Exact, 123456.0}); }),
              "7 31999 12 12345 e2e4 e7e5 \n");
    line = makeLine({G1F3}, -35);
    EXPECT_EQ(output([&] { session.onPv(PvReport{2, 4, line, 99, 3, Bound::Exact, 2519999.0}); }),
              "4 -35 251 99 g1f3 \n");
    EXPECT_EQ(output([&] { session.onDepth(4); }), "");
    EXPECT_EQ(output([&] { session.onCurrentMove(G1F3, 1); }), "");
    session.setShowThinking(false);
    EXPECT_EQ(output([&] { session.onPv(PvReport{0, 7, line, 12345, 3, Bound::Exact, 123456.0}); }), "");
}

TEST_F(Report, ConsoleLines) {
    // Before a protocol is chosen the session says nothing; the test suite
    // prints through its console listener.
    session.chooseMode(ProtocolMode::Undecided);
    PvLine line = makeLine({G1F3, B8C6}, 35);
    EXPECT_EQ(output([&] { session.onPv(PvReport{0, 5, line, 123456, 9, Bound::Exact, 3723456000.0}); }), "");
    ConsoleListener console;
    const PrintedPv reports[] = {
        {0, 5, line, 123456, 9, Bound::Exact, 3723456000.0,
         " 5/9   01:02:03.456       123456      0   +0.35 Ng1-f3 Nb8-c6 \n"},
        {0, 12, makeLine({G1F3}, -7), 40000, 15, Bound::Upper, 0.0,
         "12/15- 00:00:00.000        40000   2500   -0.07 Ng1-f3 \n"},
        {1, 3, makeLine({E2E4}, 31997), 2000, 3, Bound::Lower, 1000000.0,
         " 3/3 + 00:00:01.000         2000      2     +M2 e2-e4 \n"},
        {2, 3, makeLine({E2E4}, -31998), 2000, 3, Bound::Exact, 1000000.0,
         "       00:00:01.000         2000      2     -M1 e2-e4 \n"},
        {3, 3, makeLine({E2E4}, 0), 2000, 3, Bound::Exact, 1000000.0,
         "       00:00:01.000         2000      2   +0.00 e2-e4 \n"},
    };
    for (const PrintedPv& r : reports)
        EXPECT_EQ(output([&] {
                      console.onPv(PvReport{r.index, r.depth, r.line, r.nodes, r.selDepth, r.bound, r.elapsedUs});
                  }),
                  r.text);
}

TEST_F(Report, BestMoveLines) {
    session.engine.setBestMove(E2E4);
    s.root.ponderMove = E7E5;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "bestmove e2e4\n");
    EXPECT_EQ(session.predictedMove(), MOVE_NONE);
    session.engine.apply(OptionId::Ponder, OptionValue{1});
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "bestmove e2e4 ponder e7e5\n");
    EXPECT_EQ(session.predictedMove(), E7E5);
    // A quit during a normal search still answers with the move.
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(3)); }), "bestmove e2e4 ponder e7e5\n");
    // A ponder search stopped by the front end: the move alone.
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(2)); }), "bestmove e2e4\n");
    s.root.ponderMove = MOVE_NONE;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "bestmove e2e4\n");
    // An infinite search ended by quit: no ponder move, and it is over.
    s.root.ponderMove = E7E5;
    session.setInfiniteSearch(true);
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(3)); }), "bestmove e2e4\n");
    EXPECT_FALSE(session.infiniteSearch());
    // No move of its own: the null move.
    session.engine.setBestMove(MOVE_NONE);
    s.root.ponderMove = MOVE_NONE;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "bestmove 0000\n");
    // With pondering off a stopped ponder search says nothing.
    session.engine.apply(OptionId::Ponder, OptionValue{0});
    session.setPonderRequested(true);
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(2)); }), "");
    EXPECT_FALSE(session.ponderRequested());
    // The test suite prints no best move.
    session.engine.setBestMove(E2E4);
    ConsoleListener console;
    EXPECT_EQ(output([&] { console.onSearchDone(StopReason(1)); }), "");
}

TEST_F(Report, XboardMoveLineCountsTheControlDown) {
    session.chooseMode(ProtocolMode::Xboard);
    session.engine.setBestMove(G1F3);
    s.root.ponderMove = B8C6;
    int savedLevel = XboardProbe::levelMoves(session.xboard), savedLeft = XboardProbe::movesLeft(session.xboard);
    XboardProbe::levelMoves(session.xboard) = 40;
    XboardProbe::movesLeft(session.xboard) = 2;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "move g1f3\n");
    EXPECT_EQ(XboardProbe::movesLeft(session.xboard), 1);
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "move g1f3\n");
    EXPECT_EQ(XboardProbe::movesLeft(session.xboard), 40);
    XboardProbe::levelMoves(session.xboard) = 0;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "move g1f3\n");
    EXPECT_EQ(XboardProbe::movesLeft(session.xboard), 40);
    // Xboard has no text for a missing move.
    session.engine.setBestMove(MOVE_NONE);
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(1)); }), "");
    XboardProbe::levelMoves(session.xboard) = savedLevel;
    XboardProbe::movesLeft(session.xboard) = savedLeft;
}

TEST_F(Report, DeferredNewGameRunsSilently) {
    session.newGameAfterSearch();
    session.setInfiniteSearch(true);
    session.engine.setBestMove(E2E4);
    session.limits.mode = LimitMode::Infinite;
    EXPECT_EQ(output([&] { session.onSearchDone(StopReason(3)); }), "");
    EXPECT_FALSE(session.newGamePending());
    EXPECT_FALSE(session.infiniteSearch());
    EXPECT_EQ(session.engine.bestMove(), MOVE_NONE);
    EXPECT_EQ(session.limits.mode, LimitMode::MoveTime);
    EXPECT_EQ(session.engine.game().ply, 0u);
}

TEST_F(UciParse, QuitEndsTheProgram) {
    char line[] = "quit";
    EXPECT_EQ(session.uci.handleLine(line), 0);
    char other[] = "quit now";
    EXPECT_EQ(session.uci.handleLine(other), 1);
}

}  // namespace
