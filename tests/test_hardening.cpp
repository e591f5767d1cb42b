// Hardening: long games past every fixed capacity, over-long and garbage
// input lines, the end of input during a search, and inputs that the fuzz
// targets (fuzz/) found. The sessions drive the real program over pipes.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "book/book.h"
#include "book/builder.h"
#include "engine_probe.h"
#include "helpers.h"
#include "search/timeman.h"
#include "engine/game.h"
#include "silent_search.h"

namespace {

const int EXIT_MS = 10000;  // "a few seconds", with room for sanitizer builds

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The board after 1. e4 as the engine writes it (the full-move field is always 0).
const char* const AFTER_E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0";

// The first `plies` moves of knights going out and back, no capture.
std::vector<std::string> knightShuffle(int plies) {
    static const char* const cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string> moves;
    for (int i = 0; i < plies; i++) moves.push_back(cycle[i % 4]);
    return moves;
}

std::string joined(const std::vector<std::string>& moves) {
    std::string text;
    for (const std::string& m : moves) text += (text.empty() ? "" : " ") + m;
    return text;
}

// The FEN the engine writes after the shuffle: the clock counts every ply,
// modulo 256, and the full-move field is always 0.
std::string shuffleFen(int plies) {
    std::string board = plies % 4 == 0   ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"
                        : plies % 4 == 1 ? "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b"
                        : plies % 4 == 2 ? "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w"
                                         : "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b";
    return board + " KQkq - " + std::to_string(plies % 256) + " 0";
}

std::string secondWord(const std::string& line) {
    std::istringstream in(line);
    std::string first, second;
    in >> first >> second;
    return second;
}

// ---------------------------------------------------------------------------
// Long games.

// More plies than the undo stack holds, sent as one position line far longer
// than the input buffer: the line is read in pieces (a piece can end inside a
// move) and the engine plays from the right position.
TEST(HardeningLongGame, UciPositionLinesBeyondEveryCapacity) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    for (int plies : {1100, 1101, 3001}) {
        e.p.send("position startpos moves " + joined(knightShuffle(plies)));
        std::string fen = e.fen();
        EXPECT_EQ(fen, shuffleFen(plies)) << plies << " plies";
        std::string best = e.searchMove("go depth 3");
        EXPECT_EQ(legalMoveTexts(fen).count(best), 1u) << plies << " plies: bestmove " << best;
        EXPECT_TRUE(e.answers());
    }
}

// A position line of exactly 4095 bytes ends in a piece that holds only its
// line break; the move at the end of the first piece still counts.
TEST(HardeningLongGame, UciLineThatFillsTheBufferExactly) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    std::string line = "position startpos moves " + joined(knightShuffle(813));  // 24 + 813 * 5 - 1 bytes
    line.insert(23, 4095 - line.size(), ' ');
    ASSERT_EQ(line.size(), 4095u);
    e.p.send(line);
    EXPECT_EQ(e.fen(), shuffleFen(813));
    // A blank at the end of a piece, and a piece boundary right before a move.
    line = "position startpos moves " + joined(knightShuffle(900));
    line.insert(23, 1, ' ');
    ASSERT_EQ(line[4094], ' ');
    e.p.send(line);
    EXPECT_EQ(e.fen(), shuffleFen(900));
}

// A rejected move in a long line is reported once; the moves before it stay
// played and the rest of the line is dropped, never run as commands.
TEST(HardeningLongGame, UciRejectedMoveInALongLine) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    std::vector<std::string> moves = knightShuffle(1200);
    moves[400] = "e2e5";
    std::string tail = " quit";  // would end the program if a piece ran as a line
    std::string line = "position startpos moves " + joined(moves) + tail;
    e.p.send(line);
    std::vector<std::string> out = e.sync();
    EXPECT_EQ(out, std::vector<std::string>{"info string invalid move e2e5"});
    EXPECT_EQ(e.fen(), shuffleFen(400));
    std::string best = e.searchMove("go depth 2");
    EXPECT_EQ(legalMoveTexts(shuffleFen(400)).count(best), 1u) << best;
}

// The xboard front end sends the moves one at a time: the game record keeps
// the latest moves, undo still works on them, and the engine moves legally.
TEST(HardeningLongGame, XboardGameBeyondTheUndoStack) {
    ProgramDriver e(Protocol::Xboard);
    ASSERT_TRUE(e.ok());
    e.p.send("new");
    e.p.send("force");
    for (const std::string& m : knightShuffle(1101)) e.p.send(m);
    EXPECT_EQ(e.fen(), shuffleFen(1101));
    e.p.send("undo");
    e.p.send("undo");
    EXPECT_EQ(e.fen(), shuffleFen(1099));
    e.p.send("f6g8");
    e.p.send("g1f3");
    EXPECT_EQ(e.fen(), shuffleFen(1101));
    e.p.send("sd 3");
    std::string move = e.searchMove("go");
    EXPECT_EQ(legalMoveTexts(shuffleFen(1101)).count(move), 1u) << "move " << move;
    EXPECT_TRUE(e.answers());
}

// The fifty-move rule: with the clock at 100 every line is a draw, but a
// mate still counts as a mate.
TEST(HardeningLongGame, FiftyMoveRule) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    struct Case {
        const char* fen;
        const char* score;  // of the last iteration
    };
    const Case cases[] = {
        {"7k/8/8/8/8/8/8/KQ6 w - - 100 80", "score cp 0 "},
        {"7k/5Q2/6K1/8/8/8/8/8 w - - 99 80", "score mate 1 "},
    };
    for (const Case& c : cases) {
        e.p.send(std::string("position fen ") + c.fen);
        std::string best = e.searchMove("go depth 4");
        EXPECT_EQ(legalMoveTexts(c.fen).count(best), 1u) << c.fen << ": " << best;
        std::string last;
        for (const std::string& l : e.p.lines())
            if (startsWith(l, "info depth ") && l.find(" pv ") != std::string::npos) last = l;
        EXPECT_NE(last.find(c.score), std::string::npos) << c.fen << ": " << last;
    }
}

// ---------------------------------------------------------------------------
// Garbage lines: after each the engine still answers and still searches.

const std::vector<std::string>& garbageLines() {
    static const std::vector<std::string> lines = {
        std::string(5000, 'x'),
        std::string(4095, 'y') + "quit",  // the rest of an over-long line is no command
        std::string("position startpos\0 moves e2e4", 29),
        std::string("\0\0\0", 3),
        "\x80\xff\xfe position startpos \xc3\xa9",
        std::string(300, ' '),
        "setoption name Book File value " + std::string(300, 'b'),
        "setoption name OwnBook value true",
        "setoption name Hash value -99999999999999999999",
        "setoption name MultiPV value -99999999999",
        "setoption name UCI_Elo value 99999999999999999999",
        "position fen garbage",
        "position fen " + std::string(600, '/'),
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position startpos moves e2e4 " + std::string(5000, 'e'),
        "position startpos moves e7e5",
        "perft 99999999999999999999",
        "divide -5",
        "go depth -99999999999999999999",
        "ponderhit",
        "stop",
        "debug on \x01",
        "\r",
        "xboard",
        "new",
        "ping 5",
        "level 99999999999 99999999999:99999999999 99999999999",
        "time -99999999999999999999",
        "setboard " + std::string(5000, 'p'),
        "usermove e2e4",
        "e2e4e2e4e2e4",
        "e7e8q",
        "undo",
        "sd 0",
        "st 0",
    };
    return lines;
}

TEST(HardeningGarbage, UciKeepsAnswering) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    for (const std::string& line : garbageLines()) {
        e.p.send(line);
        ASSERT_TRUE(e.answers()) << "after: " << line.substr(0, 60);
    }
    e.p.send("setoption name OwnBook value false");
    e.p.send("setoption name Hash value 1");
    e.p.send("setoption name MultiPV value 1");
    e.p.send("position startpos moves e2e4");
    EXPECT_EQ(e.fen(), AFTER_E4_FEN);
    std::string best = e.searchMove("go depth 2");
    EXPECT_EQ(legalMoveTexts("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").count(best), 1u) << best;
}

// "go" with numbers far past every range runs until it is stopped, then
// answers with a legal move.
TEST(HardeningGarbage, UciGoWithHugeNumbers) {
    ProgramDriver e(Protocol::Uci);
    ASSERT_TRUE(e.ok());
    const std::string huge = "99999999999999999999999999";
    for (const std::string& go :
         {"go depth " + huge, "go nodes " + huge, "go movetime " + huge, "go wtime " + huge + " btime " + huge,
          "go wtime " + huge + " btime " + huge + " winc " + huge + " binc " + huge + " movestogo " + huge,
          "go movestogo -" + huge + " wtime -" + huge + " btime 1", "go " + std::string(6000, '9')}) {
        e.p.send("position startpos");
        e.p.clearLines();
        e.p.send(go);
        e.p.send("stop");
        std::string line;
        ASSERT_TRUE(e.p.waitForPrefix("bestmove ", SEARCH_MS, &line)) << go.substr(0, 60);
        EXPECT_EQ(legalMoveTexts(START_FEN).count(secondWord(line)), 1u) << go.substr(0, 60) << ": " << line;
        EXPECT_TRUE(e.answers());
        // The engine plays its answer on its board.
        EXPECT_EQ(e.fen(), fenAfterMoves(START_FEN, {secondWord(line)}));
    }
}

TEST(HardeningGarbage, XboardKeepsAnswering) {
    ProgramDriver e(Protocol::Xboard);
    ASSERT_TRUE(e.ok());
    e.p.send("new");
    e.p.send("force");
    for (const std::string& line : garbageLines()) {
        if (line == "new" || line == "xboard") continue;  // they end force mode
        e.p.send(line);
        ASSERT_TRUE(e.answers()) << "after: " << line.substr(0, 60);
    }
    e.sendAll({"new", "force", "e2e4"});
    EXPECT_EQ(e.fen(), AFTER_E4_FEN);
    e.p.send("new");
    e.p.send("sd 2");
    e.p.send("e2e4");
    std::string move;
    ASSERT_TRUE(e.p.waitForPrefix("move ", SEARCH_MS, &move));
    EXPECT_EQ(legalMoveTexts("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").count(move.substr(5)), 1u)
        << move;
}

// ---------------------------------------------------------------------------
// The front end goes away while a search runs: the search stops and the
// program ends as on "quit".

TEST(HardeningEndOfInput, RunningSearchEndsTheProgram) {
    struct Case {
        bool uci;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {true, {"position startpos", "go infinite"}},
        {true, {"position startpos", "go movetime 600000"}},
        {true, {"setoption name Ponder value true", "position startpos moves e2e4", "go ponder wtime 600000 btime 600000"}},
        {true, {"position fen 7k/8/8/8/8/8/8/KQ6 w - - 0 1", "go infinite"}},  // runs out of depth, then waits
        {false, {"new", "analyze"}},
        {false, {"new", "st 600", "go"}},
        {false, {"new", "setboard 7k/8/8/8/8/8/8/KQ6 w - - 0 1", "analyze"}},
    };
    for (const Case& c : cases) {
        ProgramDriver e(c.uci ? Protocol::Uci : Protocol::Xboard);
        ASSERT_TRUE(e.ok());
        e.p.clearLines();
        for (const std::string& line : c.lines) e.p.send(line);
        // The search runs (it has reported an iteration), then input ends.
        EXPECT_TRUE(e.p.readLineUntil(
            [&](const std::string& l) { return c.uci ? startsWith(l, "info depth ") : (l[0] >= '1' && l[0] <= '9'); },
            SEARCH_MS))
            << c.lines.back();
        e.p.closeInput();
        EXPECT_EQ(e.p.waitExit(EXIT_MS), 1) << c.lines.back();
    }
}

// ---------------------------------------------------------------------------
// Inputs found by the fuzz targets.

// A game whose headers repeat the Result tag (a header without move text runs
// into the next game's): the win share of its moves stays a share.
TEST(HardeningFuzzFinding, RepeatedResultTagsKeepWinSharesWithin100) {
    std::unique_ptr<SilentEngine> engine(new SilentEngine);
    engine->initTables(1);
    engine->newGame();
    TempDir dir;
    std::string pgn = dir.writeFile("g.pgn",
                                    "[Result \"1-0\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
                                    "[Result \"0-1\"]\n[Result \"1-0\"]\n[Result \"0-1\"]\n\n1. e4 c5 0-1\n");
    ASSERT_EQ(buildBook(engine->book(), pgn.c_str(), (dir.path() + "/g.bin").c_str(), 1, 1), 1);
    ASSERT_EQ(engine->book().count, 1u);
    const BookEntry& start = engine->book().entries[0];
    ASSERT_EQ(start.moveCount, 1u);
    EXPECT_EQ(start.moves[0].weight, 2u);
    EXPECT_EQ(start.moves[0].whiteWinPercent, 50);
    EXPECT_EQ(start.moves[0].blackWinPercent, 50);
}

// Clocks near the top of their range ("go wtime 99999999999999999999"):
// the budget arithmetic saturates instead of converting an out-of-range
// product, which gave no time at all.
TEST(HardeningFuzzFinding, HugeClockGivesAHugeBudget) {
    std::unique_ptr<SilentEngine> engine(new SilentEngine);
    engine->initTables(1);
    engine->newGame();
    Worker& s = EngineProbe::mainWorker(*engine);
    s.control.limits.mode = LimitMode::Clock;
    s.control.limits.movesToGo = 0;
    for (float clockMs : {9.2e18f, 3.0e38f}) {
        for (int inc : {0, 2147483647}) {
            s.control.limits.timeLeft[WHITE] = s.control.limits.timeLeft[BLACK] = clockMs;
            s.control.limits.increment[WHITE] = s.control.limits.increment[BLACK] = inc;
            s.control.clock.searchesThisGame = 0;
            startSearchClock(s);
            EXPECT_GT(s.control.clock.budgetUs, 1000000000000ull) << clockMs << " ms, increment " << inc;
        }
    }
    engine->newGame();
}

}  // namespace
