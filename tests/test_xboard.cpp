// The xboard protocol, driven through the real program over pipes, and its
// clock and limit commands checked on the engine object.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/position.h"
#include "engine_fixture.h"
#include "engine_probe.h"
#include "helpers.h"
#include "protocol/xboard.h"
#include "search/state.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "protocol/session.h"
#include "xboard_probe.h"

namespace {

const int WAIT_MS = 30000;  // generous: the machine is shared
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0";
const char* const FEATURE_LINE =
    "feature setboard=1 myname=\"Vaskor 1.7 64 bits\" analyze=1 ping=1 draw=0 sigint=0 "
    "variants=\"normal,fischerandom\" smp=1 memory=1 exclude=1 nps=1 option=\"Book File -file vaskoropenbook.bin\" "
    "option=\"OwnBook -check 0\" option=\"MultiPV -spin 1 1 32\" "
    "option=\"Limit Strength -check 0\" option=\"Elo -spin 2600 1000 2600\" done=1 colors=0";
// Legal's mate: 1. Nf6+ gxf6 2. Bxf7#.
const char* const MATE_IN_TWO =
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 0";

// "depth score centiseconds nodes pv..."; the first PV move goes to *firstMove.
bool parseThinking(const std::string& line, int* depth, std::string* firstMove = nullptr) {
    int d, score, time;
    unsigned long long nodes;
    char move[16] = "";
    int n = sscanf(line.c_str(), "%d %d %d %llu %15s", &d, &score, &time, &nodes, move);
    if (n < 4) return false;
    if (depth) *depth = d;
    if (firstMove) *firstMove = move;
    return true;
}

bool isThinking(const std::string& line) { return parseThinking(line, nullptr); }

// A rank digit of 7 or 8 in the from-square: a black move in the positions used here.
bool isBlackMove(const std::string& move) {
    return move.size() >= 4 && (move[1] == '7' || move[1] == '8');
}

class XboardProgram : public ::testing::Test {
protected:
    ProgramDriver driver{Protocol::Xboard};  // no configuration file: the defaults apply
    EngineProcess& proc = driver.p;

    void SetUp() override { ASSERT_TRUE(driver.ok()); }

    void send(const std::string& line) { ASSERT_TRUE(proc.send(line)); }
    void sendAll(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) send(l);
    }

    // Every command sent before has been handled once the pong arrives.
    void sync() { ASSERT_TRUE(driver.trySync(nullptr, WAIT_MS)) << "no pong"; }

    std::string fen() { return driver.fen(); }

    std::string waitMove() {
        std::string line;
        EXPECT_TRUE(proc.waitForPrefix("move ", WAIT_MS, &line)) << "no move line";
        return line.size() > 5 ? line.substr(5) : "";
    }

    // Reads until a thinking line that `match` accepts.
    bool waitThinking(const std::function<bool(int depth, const std::string& move)>& match) {
        return proc.readLineUntil(
            [&](const std::string& l) {
                int depth;
                std::string move;
                return parseThinking(l, &depth, &move) && match(depth, move);
            },
            WAIT_MS);
    }

    bool waitAnyThinking() {
        return waitThinking([](int, const std::string&) { return true; });
    }

    size_t countLines(const std::string& prefix) const { return proc.linesWithPrefix(prefix).size(); }

    // The game must still be running: the program answers and has not ended.
    void expectRunning() { EXPECT_TRUE(driver.answers(WAIT_MS)); }
};

// FEN of the position after the moves, from the board library (not the
// program under test).
std::string fenAfter(const std::vector<std::string>& moves, const std::string& setup = "") {
    return fenAfterMoves(setup.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" : setup, moves);
}

TEST_F(XboardProgram, AnswersXboardWithTheFeatureLine) {
    std::vector<std::string> lines = proc.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Vaskor 1.7 (64 bits) by Orlemund");
    EXPECT_EQ(lines[1], FEATURE_LINE);

    // protover, accepted, random, computer, "." and unknown words print nothing.
    proc.clearLines();
    sendAll({"protover 2", "accepted setboard", "random", "computer", ".", "#", "hint", "remove"});
    sync();
    ASSERT_EQ(proc.lines().size(), 1u);
    EXPECT_EQ(fen(), START_FEN);
}

TEST_F(XboardProgram, PingIsAnsweredAtOnceAlsoDuringAnalysis) {
    send("ping 12");
    ASSERT_TRUE(proc.waitForLine("pong 12", WAIT_MS));
    send("analyze");
    ASSERT_TRUE(waitAnyThinking());
    send("ping 12");
    ASSERT_TRUE(proc.waitForLine("pong 12", WAIT_MS));
    send("exit");
    sync();
    EXPECT_EQ(countLines("move "), 0u);
    EXPECT_EQ(fen(), START_FEN);
}

TEST_F(XboardProgram, GoPrintsAMoveAndPlaysIt) {
    sendAll({"new", "sd 3", "go"});
    std::string move = waitMove();
    ASSERT_FALSE(move.empty());
    sync();
    EXPECT_EQ(fen(), fenAfter({move}));
}

TEST_F(XboardProgram, ForceModeRecordsMovesUntilGo) {
    sendAll({"new", "sd 2", "force", "e2e4", "e7e5"});
    sync();
    EXPECT_EQ(countLines("move "), 0u);
    for (const std::string& l : proc.lines()) EXPECT_FALSE(isThinking(l)) << l;
    EXPECT_EQ(fen(), fenAfter({"e2e4", "e7e5"}));

    // "go" leaves force mode: the engine answers the next move by itself.
    send("go");
    std::string first = waitMove();
    send(first == "b8c6" ? "g8f6" : "b8c6");
    std::string second = waitMove();
    EXPECT_FALSE(second.empty());
}

TEST_F(XboardProgram, SdLimitsTheIterations) {
    sendAll({"new", "sd 3", "go"});
    waitMove();
    int deepest = 0;
    for (const std::string& l : proc.lines()) {
        int depth;
        if (parseThinking(l, &depth)) deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(deepest, 3);
}

TEST_F(XboardProgram, UndoTakesBackOneMoveAtATime) {
    sendAll({"force", "e2e4", "e7e5", "undo"});
    EXPECT_EQ(fen(), fenAfter({"e2e4"}));
    sendAll({"undo", "undo"});  // the second finds an empty history
    EXPECT_EQ(fen(), START_FEN);
}

TEST_F(XboardProgram, SetboardSetsThePositionAndRejectsBadOnes) {
    const std::string position = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    send("setboard " + position);
    EXPECT_EQ(fen(), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 0");

    const char* const rejected[] = {
        "8/8/8/8/8/8/8/8 w - - 0 1",                  // no kings
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",            // the side not to move is in check
        "not a position",
    };
    for (const char* bad : rejected) {
        proc.clearLines();
        send(std::string("setboard ") + bad);
        EXPECT_TRUE(proc.waitForLine("tellusererror Illegal position", WAIT_MS)) << bad;
        EXPECT_EQ(fen(), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 0") << bad;
    }
    // A bare "setboard" is ignored.
    proc.clearLines();
    send("setboard");
    sync();
    EXPECT_EQ(proc.lines().size(), 1u);
}

TEST_F(XboardProgram, PostAndNopostSwitchTheThinkingLines) {
    sendAll({"nopost", "sd 3", "go"});
    waitMove();
    for (const std::string& l : proc.lines()) EXPECT_FALSE(isThinking(l)) << l;
    proc.clearLines();
    sendAll({"new", "post", "sd 3", "go"});
    waitMove();
    int thinking = 0;
    for (const std::string& l : proc.lines()) thinking += isThinking(l);
    EXPECT_GE(thinking, 3);
}

TEST_F(XboardProgram, AnalysisFollowsTheBoardAndEndsWithoutAMove) {
    send("analyze");
    ASSERT_TRUE(waitAnyThinking());
    // The move stops the analysis, is played, and the analysis resumes for Black.
    send("e2e4");
    ASSERT_TRUE(waitThinking([](int, const std::string& m) { return isBlackMove(m); }));
    send("undo");
    ASSERT_TRUE(waitThinking([](int, const std::string& m) { return !isBlackMove(m); }));
    send("setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    ASSERT_TRUE(waitThinking([](int, const std::string& m) { return startsWith(m, "e8"); }));
    send("exit");
    sync();
    EXPECT_EQ(countLines("move "), 0u);
    EXPECT_EQ(fen(), "4k3/8/8/8/8/8/8/R3K3 b - - 0 0");
}

TEST_F(XboardProgram, PerftDuringAnalysisRunsAndTheAnalysisResumes) {
    send("analyze");
    ASSERT_TRUE(waitAnyThinking());
    send("perft 3");
    ASSERT_TRUE(proc.waitForLine("Nodes = 8902", WAIT_MS));
    ASSERT_TRUE(waitThinking([](int depth, const std::string&) { return depth == 1; }));
    send("exit");
    sync();
    EXPECT_EQ(countLines("move "), 0u);
}

TEST_F(XboardProgram, GoDuringAnalysisEndsItAndMoves) {
    sendAll({"sd 2", "analyze"});
    ASSERT_TRUE(waitAnyThinking());
    send("go");
    std::string move = waitMove();
    // No analysis runs any more: "?" has nothing to stop, so no second move line.
    sendAll({"?"});
    sync();
    EXPECT_EQ(countLines("move "), 1u);
    EXPECT_EQ(fen(), fenAfter({move}));
}

TEST_F(XboardProgram, UndoDuringThinkingAbandonsTheSearch) {
    sendAll({"force", "e2e4", "sd 60", "go"});
    ASSERT_TRUE(waitThinking([](int depth, const std::string&) { return depth >= 3; }));
    sendAll({"force", "undo"});
    sync();
    EXPECT_EQ(countLines("move "), 0u);
    EXPECT_EQ(fen(), START_FEN);
}

TEST_F(XboardProgram, OpponentMoveDuringThinkingWaitsForTheSearchToStop) {
    sendAll({"sd 60", "go"});
    ASSERT_TRUE(waitThinking([](int depth, const std::string&) { return depth >= 3; }));
    sendAll({"force", "e2e4"});
    sync();
    EXPECT_EQ(countLines("move "), 0u);
    EXPECT_EQ(fen(), fenAfter({"e2e4"}));
}

TEST_F(XboardProgram, HardPrintsHintAndAPonderHitContinuesTheSearch) {
    sendAll({"hard", "st 1", "go"});
    std::string move = waitMove();
    std::string hintLine;
    ASSERT_TRUE(proc.readLine(&hintLine, WAIT_MS));
    ASSERT_TRUE(startsWith(hintLine, "Hint: ")) << hintLine;
    std::string hint = hintLine.substr(6);

    // The ponder search runs on the position after the hint: its lines begin
    // with a white move. Once it is some plies deep, the hint move arrives.
    ASSERT_TRUE(waitThinking(
        [](int depth, const std::string& m) { return depth >= 3 && !isBlackMove(m); }));
    proc.clearLines();
    send(hint);
    std::string reply = waitMove();
    // The search went on: it did not start again from the first iteration.
    int thinkingLines = 0;
    for (const std::string& l : proc.lines()) {
        int depth;
        if (parseThinking(l, &depth)) {
            EXPECT_GT(depth, 1) << l;
            thinkingLines++;
        }
    }
    EXPECT_GT(thinkingLines, 0) << "no thinking line after the ponder hit";
    send("easy");  // ends the next ponder search and takes its reply back
    sync();
    EXPECT_EQ(fen(), fenAfter({move, hint, reply}));
}

TEST_F(XboardProgram, APonderMissPlaysTheRealMoveAndAnswersIt) {
    sendAll({"hard", "st 1", "go"});
    std::string move = waitMove();
    std::string hint;
    ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS, &hint));
    hint = hint.substr(6);
    ASSERT_TRUE(waitAnyThinking());  // the ponder search runs
    // Trailing text after the move is not part of it.
    std::string other = hint == "a7a6" ? "h7h6" : "a7a6";
    send(other + " and some words");
    std::string reply = waitMove();
    send("easy");
    sync();
    EXPECT_EQ(fen(), fenAfter({move, other, reply}));
}

// A rejected move in the pondering cases leaves the program waiting: with
// the ponder search still running, or after "?" has ended it.
TEST_F(XboardProgram, RejectedMoveWhilePonderingKeepsTheEngineRunning) {
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "ponder search stopped" : "ponder search running");
        sendAll({"new", "hard", "st 1", "go"});
        std::string move = waitMove();
        ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS));
        if (stopFirst) {
            send("?");
            sync();
        }
        send("e2e5");  // no such move
        EXPECT_TRUE(proc.waitForLine("Illegal move: e2e5", WAIT_MS));
        expectRunning();
        send("easy");
        sync();
        EXPECT_EQ(fen(), fenAfter({move}));
        // The game goes on: a legal move is answered.
        sendAll({"sd 2", "e7e6"});
        EXPECT_FALSE(waitMove().empty());
    }
}

// A move the engine refuses, given bare or after "usermove", is answered
// "Illegal move: MOVE" and leaves the board as it was: in force mode, in a
// game (no search starts) and during an analysis (which goes on).
TEST_F(XboardProgram, RefusedMovesAreAnsweredIllegalAndKeepTheBoard) {
    sendAll({"new", "force", "e2e4"});
    const std::string afterE4 = fenAfter({"e2e4"});
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"e2e4", "Illegal move: e2e4"},  // White's move with Black to move
        {"e7e4", "Illegal move: e7e4"},
        {"e7e8q", "Illegal move: e7e8q"},
        {"e7e4 and words", "Illegal move: e7e4"},
        {"usermove e7e4", "Illegal move: e7e4"},
        {"usermove Nf6", "Illegal move: Nf6"},  // no coordinate move at all
        {"usermove O-O", "Illegal move: O-O"},  // castling signs only in Chess960
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        send(c.line);
        EXPECT_EQ(driver.sync(), std::vector<std::string>{c.answer});
        EXPECT_EQ(fen(), afterE4);
    }
    // "usermove" names a legal move as the bare move does.
    send("usermove e7e5");
    EXPECT_EQ(driver.sync(), std::vector<std::string>{});
    EXPECT_EQ(fen(), fenAfter({"e2e4", "e7e5"}));

    // In a game a refused move starts no search; the next legal one does.
    sendAll({"new", "sd 2", "e2e5"});
    EXPECT_EQ(driver.sync(), std::vector<std::string>{"Illegal move: e2e5"});
    EXPECT_EQ(fen(), START_FEN);
    send("e2e4");
    EXPECT_TRUE(isBlackMove(waitMove()));

    // An analysis keeps its board and goes on.
    sendAll({"new", "force", "analyze"});
    ASSERT_TRUE(waitAnyThinking());
    send("usermove e2e5");
    ASSERT_TRUE(proc.waitForLine("Illegal move: e2e5", WAIT_MS));
    proc.clearLines();
    ASSERT_TRUE(waitAnyThinking());
    EXPECT_EQ(fen(), START_FEN);
    send("exit");
    sync();
    EXPECT_EQ(countLines("move "), 0u);
}

// A thinking line: "depth score centiseconds nodes pv...".
struct ThinkingLine {
    int depth = 0, score = 0, centiseconds = 0;
    unsigned long long nodes = 0;
    std::string pv;
};

bool readThinkingLine(const std::string& line, ThinkingLine* out) {
    int pvStart = 0;
    if (sscanf(line.c_str(), "%d %d %d %llu %n", &out->depth, &out->score, &out->centiseconds, &out->nodes,
               &pvStart) < 4)
        return false;
    out->pv = line.substr(size_t(pvStart));
    return true;
}

// Under "nps N" a search's time is its nodes at N per second: "st 1" then
// allows N nodes, and the thinking lines show that time. With one thread
// the search is the same at any rate until the smaller budget runs out, so a
// search at four times the rate shows where the first had to stop.
TEST_F(XboardProgram, NodeRateTurnsTheMoveTimeIntoNodes) {
    const unsigned long long rate = 100000;
    auto thinkingAt = [&](unsigned long long nodesPerSecond) {
        // "new" clears the table and the rate: the rate comes after it.
        sendAll({"new", "nps " + std::to_string(nodesPerSecond), "st 1", "post"});
        sync();
        proc.clearLines();
        send("go");
        EXPECT_FALSE(waitMove().empty());
        std::vector<ThinkingLine> thinking;
        ThinkingLine line;
        for (const std::string& l : proc.lines())
            if (readThinkingLine(l, &line)) {
                // The time shown is the nodes at the rate.
                EXPECT_EQ((unsigned long long)line.centiseconds, line.nodes * 100 / nodesPerSecond) << l;
                thinking.push_back(line);
            }
        return thinking;
    };
    const std::vector<ThinkingLine> limited = thinkingAt(rate);
    const std::vector<ThinkingLine> longer = thinkingAt(4 * rate);
    ASSERT_FALSE(limited.empty());
    ASSERT_FALSE(longer.empty());

    // The first search stopped within a look at the clock of its budget, the
    // second went on well past it.
    for (const ThinkingLine& l : limited) EXPECT_LE(l.nodes, rate + 1000) << l.depth;
    EXPECT_GT(longer.back().nodes, rate + 1000);
    // Until then both reported the same iterations.
    size_t same = 0;
    while (same < longer.size() && longer[same].nodes <= rate) same++;
    ASSERT_GE(limited.size(), same);
    for (size_t i = 0; i < same; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(limited[i].depth, longer[i].depth);
        EXPECT_EQ(limited[i].score, longer[i].score);
        EXPECT_EQ(limited[i].nodes, longer[i].nodes);
        EXPECT_EQ(limited[i].pv, longer[i].pv);
    }
}

// "bk" lists the book's legal moves in the position with their weights (a
// blank before each, an empty line after them); "hint" gives the heaviest,
// or, once the engine has searched its move, the reply it predicted while the
// board stays there. Nothing when there is neither.
TEST_F(XboardProgram, HintAndBkAnswerFromTheBookAndTheSearch) {
    initBoardTables();  // the keys
    Position start, afterE4;
    ASSERT_TRUE(readFEN(start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    ASSERT_TRUE(readFEN(afterE4, fenAfter({"e2e4"}).c_str()));
    std::vector<BookPositionBytes> book = {
        {start.key,
         {{makeMoveCode(D2, D4, PAWN) | MOVE_DOUBLE_PUSH, 10, 50, 50},
          {makeMoveCode(E2, E5, PAWN), 50, 50, 50},  // no move here: left out
          {makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH, 30, 50, 50}}},
        {afterE4.key, {{makeMoveCode(C7, C5, PAWN) | MOVE_DOUBLE_PUSH, 1, 50, 50}}},
    };
    std::sort(book.begin(), book.end(),
              [](const BookPositionBytes& a, const BookPositionBytes& b) { return a.key < b.key; });
    driver.dir.writeFile("book.bin", bookFileBytes(book));
    sendAll({"option Book File=book.bin", "option OwnBook=1", "new", "force"});
    sync();

    send("bk");
    EXPECT_EQ(driver.sync(), (std::vector<std::string>{" d2d4 10 (25%)", " e2e4 30 (75%)", ""}));
    send("hint");
    EXPECT_EQ(driver.sync(), std::vector<std::string>{"Hint: e2e4"});
    send("e2e4");
    send("bk");
    EXPECT_EQ(driver.sync(), (std::vector<std::string>{" c7c5 1 (100%)", ""}));
    send("e7e5");  // out of the book
    for (const char* line : {"bk", "hint"}) {
        send(line);
        EXPECT_EQ(driver.sync(), std::vector<std::string>{}) << line;
    }

    // A searched move leaves its predicted reply: the second move of the
    // last line, the hint while the board stays at that move.
    sendAll({"option OwnBook=0", "sd 4", "post"});
    proc.clearLines();
    send("go");
    const std::string move = waitMove();
    std::string predicted;
    ThinkingLine line;
    for (const std::string& l : proc.lines())
        if (readThinkingLine(l, &line)) predicted = line.pv.substr(line.pv.find(' ') + 1, 4);
    ASSERT_EQ(predicted.size(), 4u);
    send("hint");
    EXPECT_EQ(driver.sync(), std::vector<std::string>{"Hint: " + predicted});
    sendAll({"force", "undo"});
    send("hint");
    EXPECT_EQ(driver.sync(), std::vector<std::string>{});
    send(move);
    send("hint");
    EXPECT_EQ(driver.sync(), std::vector<std::string>{"Hint: " + predicted});

    // While the engine ponders on its predicted reply, that reply is the hint.
    sendAll({"hard", "st 1", "go"});
    waitMove();
    std::string hintLine;
    ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS, &hintLine));
    proc.clearLines();
    send("hint");
    sync();
    EXPECT_EQ(proc.linesWithPrefix("Hint"), std::vector<std::string>{hintLine});  // among thinking lines
    send("easy");
    sync();
}

// An opponent move that mates or stalemates the engine leaves it running.
TEST_F(XboardProgram, GameEndingOpponentMoveKeepsTheEngineRunning) {
    struct Case {
        const char* fen;
        const char* move;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", "d8h4"},  // mate
        {"k7/8/8/2Q5/8/8/8/K7 w - - 0 1", "c5b6"},                                   // stalemate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        sendAll({"new", "sd 2", std::string("setboard ") + c.fen, c.move});
        expectRunning();
        EXPECT_EQ(countLines("move "), 0u);
        EXPECT_EQ(fen(), fenAfter({c.move}, c.fen));
    }
    // A new game starts normally.
    sendAll({"new", "sd 2", "go"});
    EXPECT_FALSE(waitMove().empty());
}

// White is lost: every move allows a mate in one, so the engine's hint is a
// mate and its ponder search has no move to search. The opponent plays
// something else; the engine must take the hint back and answer.
TEST_F(XboardProgram, HintThatEndsTheGameIsTakenBackWhenAnotherMoveComes) {
    const std::string position = "8/8/8/8/8/6q1/P4k2/7K w - - 0 1";
    sendAll({"hard", "sd 3", "setboard " + position, "go"});
    std::string move = waitMove();
    std::string hint;
    ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS, &hint));
    hint = hint.substr(6);
    ASSERT_TRUE(hint == "g3g2" || hint == "g3h2" || hint == "g3h3" || hint == "g3g1" ||
                hint == "g3e1")
        << hint;
    sync();
    send("f2e2");
    std::string reply = waitMove();
    send("easy");
    sync();
    EXPECT_EQ(fen(), fenAfter({move, "f2e2", reply}, position));
}

TEST_F(XboardProgram, NewDuringPonderingStartsAFreshGame) {
    sendAll({"hard", "st 1", "go"});
    waitMove();
    ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS));
    send("new");
    sync();
    EXPECT_EQ(fen(), START_FEN);
    // Pondering is off after "new": a move is answered without a hint.
    proc.clearLines();
    sendAll({"sd 2", "go"});
    waitMove();
    sync();
    EXPECT_EQ(countLines("Hint: "), 0u);
}

// The analysis searches the moves the front end leaves it; every change
// starts it again, and "exclude all" leaves it idle until a move is included.
TEST_F(XboardProgram, ExcludeAndIncludeChangeTheAnalysedMoves) {
    send(std::string("setboard ") + MATE_IN_TWO);
    send("analyze");
    ASSERT_TRUE(waitThinking([](int depth, const std::string& m) { return depth >= 3 && m == "d5f6"; }));

    // Every line after the exclusion starts with another move.
    send("exclude d5f6");
    sync();
    proc.clearLines();
    int reached = 0;  // the depth that analysis has got to
    ASSERT_TRUE(waitThinking([&](int depth, const std::string&) {
        reached = depth;
        return depth >= 4;
    }));
    for (const std::string& l : proc.lines()) {
        std::string move;
        if (parseThinking(l, nullptr, &move)) {
            EXPECT_NE(move, "d5f6") << l;
        }
    }

    // "exclude all" stops the analysis and starts none. The stopped one's
    // last lines are at least as deep as it had got; a new analysis would
    // begin again at depth 1, at once, so a second shows its lines.
    proc.clearLines();
    send("exclude all");
    sync();
    EXPECT_FALSE(proc.drain(1000)) << "the program ended";
    for (const std::string& l : proc.lines()) {
        int depth;
        if (parseThinking(l, &depth)) {
            EXPECT_GE(depth, reached) << "an analysis after exclude all: " << l;
        }
    }

    proc.clearLines();
    send("include a2a3");
    ASSERT_TRUE(waitThinking([](int depth, const std::string&) { return depth >= 4; }));
    for (const std::string& l : proc.lines()) {
        std::string move;
        if (parseThinking(l, nullptr, &move)) {
            EXPECT_EQ(move, "a2a3") << l;
        }
    }
    send("include all");
    ASSERT_TRUE(waitThinking([](int, const std::string& m) { return m == "d5f6"; }));

    // A new position analyses every move again.
    send("exclude d5f6");
    sync();
    proc.clearLines();
    send("setboard " + std::string(MATE_IN_TWO));
    ASSERT_TRUE(waitThinking([](int, const std::string& m) { return m == "d5f6"; }));
    send("exit");
    sync();
    EXPECT_EQ(countLines("move "), 0u);
}

// The bench is no analysis: it searches one line whatever MultiPV says, and
// so counts the signature's nodes.
TEST_F(XboardProgram, BenchSearchesOneLine) {
    std::ifstream in(std::string(VASKOR_SOURCE_DIR) + "/tests/bench-signature.txt");
    std::string signature;
    ASSERT_TRUE(in >> signature);
    sendAll({"option MultiPV=3", "bench"});
    std::string line;
    ASSERT_TRUE(proc.waitForPrefix("Nodes searched: ", WAIT_MS, &line));
    EXPECT_EQ(line, "Nodes searched: " + signature);
}

// The analysis shows as many lines as the MultiPV option asks for.
TEST_F(XboardProgram, MultiPvOptionWidensTheAnalysis) {
    send("analyze");
    ASSERT_TRUE(waitAnyThinking());
    proc.clearLines();
    send("option MultiPV=3");
    // The analysis starts again at depth 1; wait until it is past depth 2.
    bool restarted = false;
    ASSERT_TRUE(waitThinking([&](int depth, const std::string&) {
        restarted = restarted || depth == 1;
        return restarted && depth >= 3;
    }));
    std::vector<std::string> firstMoves;
    for (const std::string& l : proc.lines()) {
        int depth;
        std::string move;
        if (!parseThinking(l, &depth, &move)) continue;
        if (depth == 1) firstMoves.clear();  // the lines of the analysis before the restart
        if (depth == 2) firstMoves.push_back(move);
    }
    ASSERT_EQ(firstMoves.size(), 3u);
    std::sort(firstMoves.begin(), firstMoves.end());
    EXPECT_EQ(std::unique(firstMoves.begin(), firstMoves.end()), firstMoves.end());
    send("exit");
    // A game search keeps one line.
    sync();
    proc.clearLines();
    sendAll({"sd 3", "go"});
    waitMove();
    int depthTwo = 0;
    for (const std::string& l : proc.lines()) {
        int depth;
        if (parseThinking(l, &depth) && depth == 2) depthTwo++;
    }
    EXPECT_EQ(depthTwo, 1);
}

TEST_F(XboardProgram, RemoveTakesBackTheLastTwoMoves) {
    sendAll({"force", "e2e4", "e7e5", "g1f3", "remove"});
    EXPECT_EQ(fen(), fenAfter({"e2e4"}));
    send("remove");  // only one move left: it is taken back
    EXPECT_EQ(fen(), START_FEN);
    send("remove");
    EXPECT_EQ(fen(), START_FEN);
}

// The user retracts a move while the engine ponders on its hint: the ponder
// search stops, the engine's answer and the user's move are taken back, and
// the game goes on from there.
TEST_F(XboardProgram, RemoveWhilePonderingRetractsTheMoveAndTheAnswer) {
    sendAll({"new", "hard", "sd 4", "e2e4"});
    std::string reply = waitMove();
    ASSERT_TRUE(proc.waitForPrefix("Hint: ", WAIT_MS));
    send("remove");
    sync();
    EXPECT_EQ(fen(), START_FEN);
    EXPECT_EQ(countLines("move "), 1u);
    send("d2d4");
    std::string next = waitMove();
    ASSERT_FALSE(next.empty());
    send("easy");
    sync();
    EXPECT_EQ(fen(), fenAfter({"d2d4", next}));
}

TEST_F(XboardProgram, DepthBelowOneStillGivesAMove) {
    for (const char* sd : {"sd 0", "sd -4"}) {
        sendAll({"new", sd, "go"});
        EXPECT_FALSE(waitMove().empty()) << sd;
    }
}

TEST_F(XboardProgram, QuitDuringAnalysisEndsTheProgram) {
    send("analyze");
    ASSERT_TRUE(waitAnyThinking());
    send("quit");
    EXPECT_EQ(proc.waitExit(WAIT_MS), 1);
    EXPECT_EQ(countLines("move "), 0u);
}

// Clock and limit commands, read back from the engine object.
class XboardLimits : public InProcessProtocolTest {
protected:
    XboardProtocol& xboard = session.xboard;

    void SetUp() override { handle("new"); }

    void handle(const char* text) { handleXboard(text); }
};

TEST_F(XboardLimits, LevelSetsTheControlOfTheSideToMove) {
    struct Case {
        const char* line;
        float timeLeftMs;
        int moves;
        int incrementMs;
    };
    const Case cases[] = {
        {"level 40 5 0", 300000.0f, 40, 0},
        {"level 0 2:30 1.5", 150000.0f, 0, 1500},
        {"level 30 0:45 0", 45000.0f, 30, 0},
        {"level 1 1", 60000.0f, 1, 0},
        // Values that do not fit 32 bits are held at their largest, never wrapped.
        {"level 40 71583 0", 4294980000.0f, 40, 0},
        {"level 40 999999999 0", float((long long)INT_MAX * 10), 40, 0},
        {"level 40 5 9999999", 300000.0f, 40, INT_MAX},
        {"level -5 5 -2", 300000.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        handle("new");
        session.limits.timeLeft[s.pos.xside] = 1234.0f;
        handle(c.line);
        EXPECT_EQ(session.limits.mode, LimitMode::Clock);
        EXPECT_FLOAT_EQ(session.limits.timeLeft[s.pos.side], c.timeLeftMs);
        EXPECT_EQ(session.limits.timeLeft[s.pos.xside], 1234.0f);
        EXPECT_EQ(session.limits.movesToGo, c.moves);
        EXPECT_EQ(XboardProbe::levelMoves(xboard), c.moves);
        EXPECT_EQ(XboardProbe::movesLeft(xboard), c.moves);
        EXPECT_EQ(session.limits.increment[WHITE], c.incrementMs);
        EXPECT_EQ(session.limits.increment[BLACK], c.incrementMs);
    }
}

TEST_F(XboardLimits, LevelGivesTheFirstSearchItsBudget) {
    handle("level 40 5 0");
    s.control.limits = session.limits;  // what the engine hands the search
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 15000000u);  // 300 s / 40 moves, doubled for the first search
    handle("new");
    handle("level 0 1 0");
    s.control.limits = session.limits;
    startSearchClock(s);
    EXPECT_EQ(s.control.clock.budgetUs, 3000000u);  // 60 s / 40 (no moves given), doubled
}

TEST_F(XboardLimits, TimeAndOtimSetTheClocks) {
    const int engineSide = s.pos.xside;  // "time" arrives before the opponent's move
    handle("time 6000");
    handle("otim 4500");
    EXPECT_EQ(session.limits.timeLeft[engineSide], 60000.0f);
    EXPECT_EQ(session.limits.timeLeft[s.pos.side], 45000.0f);
    handle("time 99999999999");
    EXPECT_FLOAT_EQ(session.limits.timeLeft[engineSide], float((long long)INT_MAX * 10));
    handle("otim -5");
    EXPECT_EQ(session.limits.timeLeft[s.pos.side], 0.0f);
}

TEST_F(XboardLimits, StAndSdSetTheLimitKind) {
    handle("st 5");
    EXPECT_EQ(session.limits.mode, LimitMode::MoveTime);
    EXPECT_EQ(session.limits.moveTimeUs, 5000000);
    handle("st 5000");  // beyond 32 bits of microseconds
    EXPECT_EQ(session.limits.moveTimeUs, 5000000000LL);
    handle("st -3");
    EXPECT_EQ(session.limits.moveTimeUs, 0);
    // Fractions of a second; what is no number reads as 0.
    const struct {
        const char* line;
        int64_t moveTimeUs;
    } fractions[] = {{"st 0.5", 500000},     {"st 1.25", 1250000}, {"st 0.0000004", 0},
                     {"st nan", 0},          {"st -0.5", 0},       {"st x", 0},
                     {"st 1e30", int64_t(INT_MAX) * 1000000}};
    for (const auto& c : fractions) {
        handle(c.line);
        EXPECT_EQ(session.limits.moveTimeUs, c.moveTimeUs) << c.line;
    }
    handle("sd 7");
    EXPECT_EQ(session.limits.mode, LimitMode::Depth);
    EXPECT_EQ(session.limits.depth, 7);
    handle("sd 0");  // at least one iteration
    EXPECT_EQ(session.limits.depth, 1);
    handle("sd -4");
    EXPECT_EQ(session.limits.depth, 1);
}

// "nps N" sets the clock's rate until "nps 0" or a new game.
TEST_F(XboardLimits, NpsSetsTheClockRateUntilANewGame) {
    EXPECT_EQ(session.limits.nodesPerSecond, 0u);
    handle("nps 500000");
    EXPECT_EQ(session.limits.nodesPerSecond, 500000u);
    handle("st 8");  // a later limit keeps the rate
    EXPECT_EQ(session.limits.nodesPerSecond, 500000u);
    handle("nps 0");
    EXPECT_EQ(session.limits.nodesPerSecond, 0u);
    handle("nps 99999999999999999999");
    EXPECT_EQ(session.limits.nodesPerSecond, uint64_t(LLONG_MAX));
    handle("nps -7");
    EXPECT_EQ(session.limits.nodesPerSecond, 0u);
    handle("nps 1000");
    handle("new");
    EXPECT_EQ(session.limits.nodesPerSecond, 0u);
}

// Thinking lines show centiseconds past what an int holds (a node rate of 1
// makes each node a second).
TEST_F(XboardLimits, ThinkingTimesBeyondTheIntRange) {
    PvLine line;
    clearPv(line);
    line.entries[0] = {makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH, 25};
    line.count = 1;
    const bool showThinking = session.showThinking();
    session.setShowThinking(true);
    const struct {
        double elapsedUs;
        const char* expected;
    } cases[] = {{123456.0, "5 25 12 77 e2e4 \n"},
                 {3.0e15, "5 25 300000000000 77 e2e4 \n"},
                 {1.0e40, "5 25 1000000000000000000 77 e2e4 \n"}};
    for (const auto& c : cases)
        EXPECT_EQ(printed([&] { xboard.onPv(PvReport{0, 5, line, 77, 5, Bound::Exact, c.elapsedUs}); }), c.expected);
    session.setShowThinking(showThinking);
}

// "memory" sizes the table as UCI's "Hash" does.
TEST_F(XboardLimits, MemoryResizesTheTable) {
    struct {
        const char* line;
        uint32_t entries;
    } cases[] = {{"memory 64", 64 * 65536}, {"memory 2", 2 * 65536}, {"memory 0", 65536},
                 {"memory -3", 65536},      {"memory 3", 4 * 65536}};
    for (const auto& c : cases) {
        handle(c.line);
        EXPECT_EQ(session.engine.table().entryCount(), c.entries) << c.line;
    }
    EngineProbe::setSearching(session.engine, true);  // never under a running search
    handle("memory 2");
    EXPECT_EQ(session.engine.table().entryCount(), 4u * 65536);
    EngineProbe::setSearching(session.engine, false);
    handle("memory 1");
}

TEST_F(XboardLimits, OptionsApplyTheSettings) {
    Engine& engine = session.engine;
    handle("option MultiPV=3");
    EXPECT_EQ(engine.settings().value(OptionId::MultiPV), 3);
    handle("option MultiPV=99");
    EXPECT_EQ(engine.settings().value(OptionId::MultiPV), 32);
    handle("option MultiPV=-2");
    EXPECT_EQ(engine.settings().value(OptionId::MultiPV), 1);

    struct {
        const char* line;
        uint32_t elo;
        bool limited;
    } strength[] = {{"option Elo=1800", 2600, false},  // the limit is still off
                    {"option Limit Strength=1", 1800, true},
                    {"option Elo=500", 1000, true},
                    {"option Elo=-5", 2600, false},
                    {"option Elo=2100", 2100, true},
                    {"option Limit Strength=0", 2600, false}};
    for (const auto& c : strength) {
        handle(c.line);
        EXPECT_EQ(s.eval.strength.targetElo, c.elo) << c.line;
        EXPECT_EQ(s.eval.strength.limited, c.limited) << c.line;
    }

    TempDir dir;
    handle(("option Book File=" + dir.path() + "/missing.bin").c_str());
    EXPECT_EQ(std::string(engine.bookFile()), dir.path() + "/missing.bin");
    handle("option OwnBook=1");  // the file cannot be read: the book stays off
    EXPECT_FALSE(engine.ownBook());

    // Unknown names and lines without a value change nothing.
    handle("option MultiPV 5");
    handle("option Hash=5");
    handle("option multipv=5");
    EXPECT_EQ(engine.settings().value(OptionId::MultiPV), 1);

    handle("option Book File=vaskoropenbook.bin");
    handle("option Elo=2600");
}

// "time" is the engine's clock and "otim" its opponent's, whichever side is
// to move when they arrive; "go" hands the engine the side to move and the
// clocks follow the players.
TEST_F(XboardLimits, TimeAndOtimBelongToThePlayers) {
    struct {
        std::vector<const char*> setup;
        int engineSide;
    } cases[] = {
        {{}, BLACK},                                  // after "new" the engine has Black
        {{"force", "e2e4"}, BLACK},                   // Black to move, the engine still Black
        {{"force", "e2e4", "e7e5"}, BLACK},           // White to move: "time" stays Black's
    };
    for (const auto& c : cases) {
        handle("new");
        for (const char* line : c.setup) handle(line);
        handle("time 1000");
        handle("otim 6000");
        EXPECT_EQ(session.limits.timeLeft[c.engineSide], 10000.0f);
        EXPECT_EQ(session.limits.timeLeft[1 - c.engineSide], 60000.0f);
    }
}

TEST_F(XboardLimits, GoPlansWithTheEnginesOwnClock) {
    session.engine.initTables(1);
    handle("new");
    handle("level 40 5 0");
    handle("force");
    handle("e2e4");
    handle("e7e5");
    handle("time 1000");
    handle("otim 6000");
    handle("go");  // the engine takes White, and its 10 s with it
    EXPECT_EQ(XboardProbe::engineColour(xboard), WHITE);
    EXPECT_EQ(session.limits.timeLeft[WHITE], 10000.0f);
    EXPECT_EQ(session.limits.timeLeft[BLACK], 60000.0f);
    // 10 s for the 39 moves left (40 less one full move played), doubled for
    // the first search of the game; 60 s would have given 3.08 s.
    EXPECT_NEAR(double(s.control.clock.budgetUs), 512820.0, 2.0);
    EXPECT_EQ(session.engine.game().ply, 3u);
    handle("new");
}

TEST_F(XboardLimits, NewGameCountersAndTheKeptMoveAreReset) {
    XboardProbe::levelMoves(xboard) = 12;
    XboardProbe::movesLeft(xboard) = 3;
    XboardProbe::userMovesReceived(xboard) = 9;
    XboardProbe::firstGoDone(xboard) = true;
    session.limits.movesToGo = 5;
    memcpy(XboardProbe::pendingUserMove(xboard), "e2e4abc", 8);
    xboard.resetCounters();
    EXPECT_EQ(XboardProbe::levelMoves(xboard), 40);
    EXPECT_EQ(XboardProbe::movesLeft(xboard), 40);
    EXPECT_EQ(XboardProbe::userMovesReceived(xboard), 0);
    EXPECT_FALSE(XboardProbe::firstGoDone(xboard));
    EXPECT_EQ(session.limits.movesToGo, 40);
    EXPECT_EQ(XboardProbe::pendingUserMove(xboard)[0], '\0');

    memcpy(XboardProbe::pendingUserMove(xboard), "e2e4", 5);
    XboardProbe::forceMode(xboard) = true;
    handle("new");
    EXPECT_EQ(XboardProbe::pendingUserMove(xboard)[0], '\0');
    EXPECT_FALSE(XboardProbe::forceMode(xboard));
}

TEST_F(XboardLimits, FirstGoCountsTheMovesAlreadyPlayed) {
    session.engine.initTables(1);
    const ProtocolMode savedMode = session.mode();
    session.chooseMode(ProtocolMode::Xboard);
    handle("new");
    handle("force");
    for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6"}) handle(m);
    EXPECT_EQ(XboardProbe::userMovesReceived(xboard), 4);
    handle("level 40 5 0");
    handle("sd 1");
    handle("go");
    EXPECT_TRUE(XboardProbe::firstGoDone(xboard));
    // 40 − 4 / 2 = 38 moves left before the search, one fewer after its move.
    EXPECT_EQ(XboardProbe::movesLeft(xboard), 37);
    EXPECT_EQ(session.engine.game().ply, 5u);
    session.chooseMode(savedMode);
    handle("new");
}

}  // namespace

namespace {

// The answers after the handshake line, without the timings of the perft reports.
std::vector<std::string> inspectionAnswers(const std::string& input, const std::string& handshakeEnd) {
    ProgramResult r = runProgram(programPath("vaskor-17-linux-64"), {}, input);
    EXPECT_TRUE(r.started);
    std::vector<std::string> answers;
    bool afterHandshake = false;
    for (const std::string& line : r.lines) {
        if (!afterHandshake) {
            afterHandshake = line.compare(0, handshakeEnd.size(), handshakeEnd) == 0;
            continue;
        }
        if (line.compare(0, 4, "Time") != 0 && line.compare(0, 5, "Speed") != 0) answers.push_back(line);
    }
    return answers;
}

}  // namespace

// The debug commands are one code path: both protocols print the same text
// for the same board, and each keeps its own word rule for the perft family.
TEST(InspectionCommands, BothProtocolsAnswerAlike) {
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string commands = "printFEN\nprintHashKey\neval\nperft 2\nperftd 1\ndivide 1\nprintBoard\n"
                                 "perftx 1\nbench x\nquit\n";
    const std::vector<std::string> uci =
        inspectionAnswers("uci\nposition fen " + fen + "\n" + commands, "uciok");
    std::vector<std::string> xboard = inspectionAnswers("xboard\nsetboard " + fen + "\n" + commands, "feature ");
    ASSERT_GT(xboard.size(), 60u);
    EXPECT_EQ(xboard[0], "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 0");
    EXPECT_EQ(xboard[4], "Nodes = 2039");
    // UCI reads "perftx 1" as perft 1; xboard ignores it.
    ASSERT_EQ(uci.size(), xboard.size() + 2);
    EXPECT_EQ(std::vector<std::string>(uci.begin(), uci.end() - 2), xboard);
    EXPECT_EQ(uci[uci.size() - 1], "Nodes = 48");
}
