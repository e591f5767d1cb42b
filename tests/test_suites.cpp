// The suite tools: EPD test suite, perft suite, FEN check suite, set-up timing
// run and evaluation suite, driven through the real program on small files,
// plus the SAN writer and the perft-suite entry reader on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "helpers.h"
#include "engine/game.h"
#include "silent_search.h"
#include "tools/perftsuite.h"
#include "tools/testsuite.h"

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string DASHES(79, '-');

std::string program() { return programPath("vaskor-17-linux-64"); }

// Runs the program with the arguments in a scratch directory (no vaskor.ini).
ProgramResult runTool(const TempDir& dir, const std::vector<std::string>& args, int timeoutMs = 60000) {
    return runProgram(program(), args, "", dir.path(), timeoutMs);
}

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// ---------------------------------------------------------------------------
// SAN text

class MoveToSanTest : public ::testing::Test {
protected:
    void SetUp() override { engine.initTables(1); }
    void TearDown() override { engine.freeTables(); }

    SilentEngine engine;  // the fixture lives on the heap

    // Sets the position and generates its moves (pseudo-legal, as the generator gives them).
    void setPosition(const char* fen) {
        ASSERT_TRUE(engine.setPosition(fen)) << fen;
        count = generateMoves(engine.position(), moves, sideInCheck(engine.position()));
    }

    // The generated move from `from` to `to` (with the given promotion).
    Move findMove(int from, int to, int promotion = 0) {
        for (int i = 0; i < count; i++)
            if (moveFrom(moves[i].move) == from && moveTo(moves[i].move) == to &&
                movePromotion(moves[i].move) == promotion)
                return moves[i].move;
        ADD_FAILURE() << "no move " << from << "-" << to;
        return MOVE_NONE;
    }

    std::string san(Move m) {
        char text[8];
        moveToSan(m, moves, count, text);
        return text;
    }

    MoveEntry moves[MAX_MOVES];
    int count = 0;
};

TEST_F(MoveToSanTest, WritesEachKindOfMove) {
    struct Case {
        const char* fen;
        int from, to, promotion;
        const char* expected;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", G1, F3, 0, "Nf3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", E2, E4, 0, "e4"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", E4, D5, 0, "exd5"},
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", F3, E5, 0, "Nxe5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", E5, D6, 0, "exd6e.p"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, A8, QUEEN, "a8=Q"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, B8, KNIGHT, "axb8=N"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", E1, G1, 0, "O-O"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", E8, C8, 0, "O-O-O"},
        // Rivals on the same rank: the file tells them apart.
        {"4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1", B1, C3, 0, "Nbc3"},
        // On the same file: the rank.
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", A1, A3, 0, "R1a3"},
        // On neither: the file is enough.
        {"4k3/8/8/3N4/8/8/8/1N2K3 w - - 0 1", D5, C3, 0, "Ndc3"},
        // One rival on the rank and another on the file: both.
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", A1, B2, 0, "Qa1b2"},
        // Pawns never carry more than their file.
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", C4, D5, 0, "cxd5"},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        EXPECT_EQ(san(findMove(c.from, c.to, c.promotion)), c.expected) << c.fen;
    }
}

TEST_F(MoveToSanTest, DisambiguatesAgainstTheListItIsGiven) {
    // The knight on d3 is pinned: it appears in the generated list but cannot
    // move, so SAN over the legal moves needs no file.
    setPosition("7k/8/8/1b2q3/8/3N1N2/4K3/8 w - - 0 1");
    Move capture = findMove(F3, E5);
    EXPECT_EQ(san(capture), "Nfxe5");

    MoveEntry legal[MAX_MOVES];
    Position pos = engine.position();
    const int legalCount = keepLegalMoves(pos, moves, count, legal);
    char text[8];
    moveToSan(capture, legal, legalCount, text);
    EXPECT_STREQ(text, "Nxe5");
}

// ---------------------------------------------------------------------------
// Perft-suite entries

TEST(PerftSuiteEntries, FindsTheEntryOfTheRequestedDepth) {
    static PerftSuiteLine line;
    readPerftSuiteEntries("8/8/8/8/8/8/8/K6k w - - ;D2 400 ;d1 20;D3 8902 ", line);
    ASSERT_EQ(line.entryCount, 3);
    EXPECT_STREQ(line.entries[0], "D2 400");
    EXPECT_STREQ(line.entries[1], "d1 20");
    EXPECT_STREQ(expectedPerftCount(line, 1), "20");
    EXPECT_STREQ(expectedPerftCount(line, 2), "400");
    EXPECT_STREQ(expectedPerftCount(line, 3), "8902");
    EXPECT_EQ(expectedPerftCount(line, 4), nullptr);
}

TEST(PerftSuiteEntries, KeepsSixteenEntriesAndNoMore) {
    std::string text = "8/8/8/8/8/8/8/K6k w - - ";
    for (int d = 1; d <= 20; d++) text += ";D" + std::to_string(d) + " " + std::to_string(d * 11) + " ";
    static PerftSuiteLine line;
    memset(&line, 0x5A, sizeof line);
    readPerftSuiteEntries(text.c_str(), line);
    EXPECT_EQ(line.entryCount, PERFT_SUITE_MAX_ENTRIES);
    EXPECT_STREQ(expectedPerftCount(line, 16), "176");
    EXPECT_EQ(expectedPerftCount(line, 17), nullptr);
}

TEST(PerftSuiteEntries, CutsAnOverlongEntryInsideItsRoom) {
    static PerftSuiteLine line;
    std::string text = ";D1 " + std::string(300, '7');
    readPerftSuiteEntries(text.c_str(), line);
    ASSERT_EQ(line.entryCount, 1);
    EXPECT_EQ(strlen(line.entries[0]), 255u);
}

TEST(PerftSuiteEntries, AnEntryWithoutCountOrWithAHugeDepthNeverMatches) {
    static PerftSuiteLine line;
    readPerftSuiteEntries(";D1;D99999999999999999999 5 ;D2 ", line);
    EXPECT_EQ(expectedPerftCount(line, 1), nullptr);
    EXPECT_STREQ(expectedPerftCount(line, 2), "");
    EXPECT_EQ(expectedPerftCount(line, 5), nullptr);
}

// ---------------------------------------------------------------------------
// The tools through the program

// The perft suite tool on small suites: which lines score, at which depth.
TEST(PerftSuiteTool, ScoresLinesByTheEntryOfTheRequestedDepth) {
    std::string many = "4k3/8/8/8/8/8/8/4K3 w - - ;D1 5";
    for (int i = 0; i < 30; i++) many += " ;D9 1";  // 30 entries, still one line of 211 characters
    const std::string refused = "Perft suite depth must be between 1 and 127";
    struct Case {
        const char* what;
        std::string suite;
        std::vector<std::string> depth;  // none: the default, depth 1
        int exitStatus;
        std::string line;
    };
    const Case cases[] = {
        {"entries of the requested depth",
         // right, entries in order
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;D2 400 ;D3 8902\n"
         // right, entries out of order and in lower case
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ;d2 2039 ;D1 48\n"
         // wrong count
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;D2 401\n"
         // unreadable position whose count equals the previous position's
         "not a position ;D2 400\n"
         // no entry for depth 2 (the count of depth 1 must not be taken)
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 400\n"
         "\n",
         {"2"}, 1, "score = 2 / 5"},
        {"a line with many entries is scored safely", many + "\n", {}, 1, "score = 1 / 1"},
        {"a negative depth runs depth five",
         "k7/6p1/8/8/8/8/7P/K7 b - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7574 ;D6 55338\n"
         "k7/6p1/8/8/8/8/7P/K7 b - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7575 ;D6 55338\n",
         {"-3"}, 1, "score = 1 / 2"},
        {"depth 0 is refused", "4k3/8/8/8/8/8/8/4K3 w - - ;D1 5\n", {"0"}, 0, refused},
        {"depth 128 is refused", "4k3/8/8/8/8/8/8/4K3 w - - ;D1 5\n", {"128"}, 0, refused},
        {"a huge depth is refused", "4k3/8/8/8/8/8/8/4K3 w - - ;D1 5\n", {"99999999999"}, 0, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> args = {"-perftsuite", dir.writeFile("suite.epd", c.suite)};
        args.insert(args.end(), c.depth.begin(), c.depth.end());
        ProgramResult r = runTool(dir, args);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.lines, std::vector<std::string>{c.line});
    }
}

TEST(CheckFenSuiteTool, ReportsInvalidRecords) {
    TempDir dir;
    std::string path = dir.writeFile("fens.txt",
        START_FEN + "\n"
        "rnbqPbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1\n"  // white pawn on e8
        "4k3/8/8/8/8/8/8/4K2p b - - 0 1\n"                            // black pawn on h1
        "\n"                                                          // a lone line break: ignored
        "4k3/8/8/8/8/8/8/4K3 w - -\n"  // four fields: the line break reads as the closing space
        "4k3/8/8/8/8/8/8/4K3 w - -");  // four fields without anything after them
    ProgramResult r = runTool(dir, {"-checkfensuite", path});
    EXPECT_EQ(r.exitStatus, 1);
    std::vector<std::string> expected = {
        "Check FEN suite : '" + path + "'",
        "Invalid FEN String : 'rnbqPbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1 '",
        "Invalid FEN String : '4k3/8/8/8/8/8/8/4K2p b - - 0 1 '",
        "Invalid FEN String : '4k3/8/8/8/8/8/8/4K3 w - -'",
        "Checked 2 / 5 valid FEN string",
    };
    EXPECT_EQ(r.lines, expected);
}

TEST(SeeTestTool, PrintsTimeAndRateOnly) {
    TempDir dir;
    std::string path = dir.writeFile("see.epd",
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";\n"
        "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - bm Rxb2; id \"WAC.002\";\n"
        "no position here bm Qg6; id \"bad\";\n");
    ProgramResult r = runTool(dir, {"-testsee", path});
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(matches(r.lines[0], R"(Time = \d\d:\d\d:\d\d\.\d\d\d)")) << r.lines[0];
    EXPECT_TRUE(matches(r.lines[1], R"(Speed : \d+ SEE/s)")) << r.lines[1];
}

TEST(EvalSuiteTool, PrintsEachReadablePositionWithItsScore) {
    TempDir dir;
    std::string path = dir.writeFile("positions.fen",
        START_FEN + "\n"
        "not a position\n"
        "\n"
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - bm e5; id \"epd\";\n");
    ProgramResult r = runTool(dir, {"-evalsuite", path});
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0], START_FEN + "  ; eval 5");
    EXPECT_EQ(r.lines[1], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - bm e5; id \"epd\";  ; eval 5");
    EXPECT_EQ(r.lines[2], "");
    EXPECT_TRUE(matches(r.lines[3], R"(Time : \d\d:\d\d:\d\d\.\d\d\d)")) << r.lines[3];
    EXPECT_TRUE(matches(r.lines[4], R"(Speed : \d+ eval/s)")) << r.lines[4];
}

TEST(EvalSuiteTool, AnEmptyFileGivesASpeedOfZero) {
    TempDir dir;
    std::string path = dir.writeFile("empty.fen", "");
    ProgramResult r = runTool(dir, {"-evalsuite", path});
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "");
    EXPECT_TRUE(matches(r.lines[1], R"(Time : \d\d:\d\d:\d\d\.\d\d\d)")) << r.lines[1];
    EXPECT_EQ(r.lines[2], "Speed : 0 eval/s");
}

TEST(SuiteTools, AMissingFileIsSilent) {
    TempDir dir;
    std::string missing = dir.path() + "/missing.epd";
    std::vector<std::vector<std::string>> commands = {
        {"-testsuite", missing, "0.1"}, {"-perftsuite", missing, "1"}, {"-evalsuite", missing},
        {"-checkfensuite", missing},    {"-testsee", missing},
    };
    for (const auto& args : commands) {
        ProgramResult r = runTool(dir, args);
        EXPECT_EQ(r.exitStatus, 1) << args[0];
        EXPECT_TRUE(r.lines.empty()) << args[0];
    }
}

TEST(SuiteTools, AnotherArgumentCountStartsTheInteractiveMode) {
    TempDir dir;
    std::string path = dir.writeFile("f.epd", "");
    std::vector<std::vector<std::string>> commands = {
        {"-testsuite"},  {"-testsuite", path, "1", "x"}, {"-perftsuite"},
        {"-perftsuite", path, "1", "x"}, {"-evalsuite", path, "x"}, {"-checkfensuite"},
        {"-testsee", path, "x"},
    };
    for (const auto& args : commands) {
        ProgramResult r = runTool(dir, args);
        EXPECT_EQ(r.exitStatus, 1) << args[0] << " " << args.size();
        ASSERT_FALSE(r.lines.empty()) << args[0];
        EXPECT_EQ(r.lines[0], "Vaskor 1.7 (64 bits) by Orlemund") << args[0] << " " << args.size();
    }
}

TEST(TestSuiteTool, AnEmptyFilePrintsTheSummaryWithoutDividingByZero) {
    TempDir dir;
    std::string path = dir.writeFile("empty.epd", "");
    ProgramResult r = runTool(dir, {"-testsuite", path, "0.1"});
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.lines.size(), 15u);
    std::vector<std::string> head(r.lines.begin(), r.lines.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"Vaskor version 1.7", "", "Test suite : " + path, "", ""}));
    EXPECT_TRUE(matches(r.lines[5], R"(Time : \d\d:\d\d:\d\d\.\d\d\d)")) << r.lines[5];
    std::vector<std::string> tail(r.lines.begin() + 6, r.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "Total nodes =        0, Speed 0", "",
                                              "Depth min = 1024, max = 0, average = 0", "",
                                              "Score = 0 / 0", "", "Bad results : ", ""}));
}

// Every position below has one move that any search finds at once: a forced
// move, a mate in one, or the capture of an unprotected queen.
const char* const FREE_QUEEN = "k7/8/8/8/8/5q2/8/6NK w - - ";

TEST(TestSuiteTool, MatchesSanAndLongAlgebraicAndReportsEveryLine) {
    TempDir dir;
    std::vector<std::string> fileLines = {
        std::string(FREE_QUEEN) + "bm Nxf3; id \"san\";\n",
        std::string(FREE_QUEEN) + "bm Ng1xf3; id \"long\";\n",
        std::string(FREE_QUEEN) + "am Nxf3; id \"avoid\";\n",
        std::string(FREE_QUEEN) + "bm Kh2; id \"wrong\";\n",
        // mate by castling, written with zeros
        "8/8/8/1B6/4pppB/5k2/8/2B1K2R w K - bm 0-0; id \"zeros\";\n",
        // the only legal move takes en passant
        "k7/8/2p1n3/3pP3/4K2n/7r/8/8 w - d6 bm exd6; id \"ep\";\n",
        // the other knight that could reach e5 is pinned
        "7k/8/8/1b2q3/8/3N1N2/4K3/8 w - - bm Nxe5; id \"pinned\";\n",
        // checkmated with no move generated at all: failed without a note
        "8/8/8/8/8/6k1/6q1/7K w - - bm Kh2; id \"mated\";\n",
        // stalemate: moves are generated but the search finds none
        "k7/8/8/8/8/8/5q2/7K w - - bm Kh2; id \"stalemate\";\n",
        "8/8/8/8/8/8/8/8 w - - bm Ke2; id \"nokings\";\n",
        "just a comment line\n",
        "\n",
    };
    std::string contents;
    for (const std::string& l : fileLines) contents += l;
    std::string path = dir.writeFile("suite.epd", contents);

    ProgramResult r = runTool(dir, {"-testsuite", path, "0.2"});
    EXPECT_EQ(r.exitStatus, 1);
    const std::vector<std::string>& out = r.lines;
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], "Vaskor version 1.7");
    EXPECT_EQ(out[2], "Test suite : " + path);

    std::vector<std::string> reports, results, errors;
    for (size_t i = 0; i < out.size(); i++) {
        bool endsWithDashes = out[i].size() >= DASHES.size() &&
                              out[i].compare(out[i].size() - DASHES.size(), DASHES.size(), DASHES) == 0;
        if (endsWithDashes && i + 1 < out.size()) reports.push_back(out[i + 1]);
        if (out[i].rfind("result => ", 0) == 0) results.push_back(out[i]);
        if (out[i] == "ERROR : bad FEN !" || out[i] == "no result !" + DASHES) errors.push_back(out[i]);
    }
    std::vector<std::string> expectedReports = {
        std::string(FREE_QUEEN) + " bm Nxf3; id san;",
        std::string(FREE_QUEEN) + " bm Ng1xf3; id long;",
        std::string(FREE_QUEEN) + " am Nxf3; id avoid;",
        std::string(FREE_QUEEN) + " bm Kh2; id wrong;",
        "8/8/8/1B6/4pppB/5k2/8/2B1K2R w K -  bm O-O; id zeros;",
        "k7/8/2p1n3/3pP3/4K2n/7r/8/8 w - d6  bm exd6; id ep;",
        "7k/8/8/1b2q3/8/3N1N2/4K3/8 w - -  bm Nxe5; id pinned;",
        "8/8/8/8/8/6k1/6q1/7K w - -  bm Kh2; id mated;",
        "k7/8/8/8/8/8/5q2/7K w - -  bm Kh2; id stalemate;",
        "8/8/8/8/8/8/8/8 w - -  bm Ke2; id nokings;",
    };
    EXPECT_EQ(reports, expectedReports);
    std::vector<std::string> expectedResults = {
        "result => 'Nxf3' : ok",   "result => 'Nxf3' : ok",    "result => 'Nxf3' : bad",
        "result => 'Nxf3' : bad",  "result => 'O-O' : ok",     "result => 'exd6e.p' : bad",
        "result => 'Nxe5' : ok",
    };
    EXPECT_EQ(results, expectedResults);
    // The stalemate line prints its note without a line break, so the next
    // report's dashes follow on the same line.
    EXPECT_EQ(errors, (std::vector<std::string>{"no result !" + DASHES, "ERROR : bad FEN !"}));

    // Summary: eleven lines counted (the comment line too), four solved, and
    // the failed lines in file order exactly as read.
    std::vector<std::string> expectedTail = {"", "Score = 4 / 11", "", "Bad results : ", ""};
    for (int i : {2, 3, 5, 7, 8, 9}) expectedTail.push_back(fileLines[i].substr(0, fileLines[i].size() - 1));
    ASSERT_GE(out.size(), expectedTail.size() + 6);
    std::vector<std::string> tail(out.end() - expectedTail.size(), out.end());
    EXPECT_EQ(tail, expectedTail);
    size_t summary = out.size() - expectedTail.size() - 6;
    EXPECT_EQ(out[summary], "");
    EXPECT_TRUE(matches(out[summary + 1], R"(Time : \d\d:\d\d:\d\d\.\d\d\d)")) << out[summary + 1];
    EXPECT_TRUE(matches(out[summary + 3], R"(Total nodes = +\d+, Speed \d+)")) << out[summary + 3];
    std::smatch depth;
    std::string depthLine = out[summary + 5];
    ASSERT_TRUE(std::regex_match(depthLine, depth,
                                 std::regex(R"(Depth min = (\d+), max = (\d+), average = (\d+))")))
        << depthLine;
    unsigned low = std::stoul(depth[1]), high = std::stoul(depth[2]), average = std::stoul(depth[3]);
    EXPECT_GE(low, 1u);
    EXPECT_LE(low, high);
    // Seven searched lines' depths divided by all eleven counted lines.
    EXPECT_LE(average, high * 7 / 11);
    EXPECT_GE(average, low * 7 / 11);
}

TEST(TestSuiteTool, ThinkingLinesAreConsoleLinesWithoutBestMove) {
    TempDir dir;
    std::string path = dir.writeFile("one.epd", std::string(FREE_QUEEN) + "bm Nxf3; id \"one\";\n");
    ProgramResult r = runTool(dir, {"-testsuite", path, "0.1"});
    EXPECT_EQ(r.exitStatus, 1);
    int thinking = 0;
    for (const std::string& l : r.lines) {
        EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("move ", 0), std::string::npos) << l;
        if (matches(l, R"([ \d]\d/\d+ *[ +-] \d\d:\d\d:\d\d\.\d\d\d .*Ng1xf3 .*)")) thinking++;
    }
    EXPECT_GT(thinking, 0);
}

}  // namespace
