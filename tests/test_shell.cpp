// The programs end to end: usage text, banner, first-line rules, end of
// input, and the perft tools' reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace {

std::vector<std::string> programs() {
    std::vector<std::string> names = {"vaskor-17-linux-64", "vaskor-17-linux-64-popcnt"};
#ifdef VASKOR_HAVE_32
    names.push_back("vaskor-17-linux-32");
#endif
    return names;
}

// The test driver's own still-alive check: a program that ended is seen as
// ended without anyone waiting for it, and one that runs is seen running.
TEST(Shell, DriverSeesWhetherTheProgramStillRuns) {
    ProgramDriver running(Protocol::Uci);
    ASSERT_TRUE(running.ok());
    EXPECT_TRUE(running.p.running());
    EXPECT_TRUE(running.answers());

    EngineProcess ended;
    ASSERT_TRUE(ended.start(programPath("vaskor-17-linux-64"), {"-help"}));
    bool seenEnded = false;
    for (int i = 0; i < 2000 && !seenEnded; i++) {
        seenEnded = !ended.running();
        if (!seenEnded) usleep(5000);
    }
    EXPECT_TRUE(seenEnded);

    running.send("quit");
    EXPECT_FALSE(running.answers(2000));
}

TEST(Shell, HelpPrintsTheUsageText) {
    for (const std::string& name : programs()) {
        if (!programRunsHere(name)) GTEST_SKIP() << CANNOT_RUN_32_BIT;
        ProgramResult r = runProgram(programPath(name), {"-help", "extra", "args"}, "");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitStatus, 1);
        bool popcnt = name.find("popcnt") != std::string::npos;
        bool is32 = name.find("-32") != std::string::npos;
        std::vector<std::string> expected = {
            std::string("Vaskor 1.7 (") + (is32 ? "32" : "64") + " bits) by Orlemund",
            "Built on",
        };
        if (popcnt) expected.push_back("Popcount instruction enable");
        expected.push_back("");
        for (const char* line :
             {"Vaskor -testsuite <filename.epd> <time>", "Vaskor -perftsuite <filename.epd> <depth>",
              "Vaskor -perft <depth>", "Vaskor -perft <depth> -fen \"<fen-string>\"", "Vaskor -perftd <depth>",
              "Vaskor -perftd <depth> -fen \"<fen-string>\"", "Vaskor -divide <depth>",
              "Vaskor -divide <depth> -fen \"<fen-string>\"",
              "Vaskor -buildbook <file.pgn> <file.bin> <depth> <count>", "Vaskor -bench"})
            expected.push_back(line);
        ASSERT_EQ(r.lines.size(), expected.size()) << name;
        for (size_t i = 0; i < expected.size(); i++) {
            if (i == 1) {
                // "Built on Mon d yyyy at hh:mm:ss"
                char month[4];
                int day, year, h, m, sec;
                EXPECT_EQ(sscanf(r.lines[1].c_str(), "Built on %3s %d %d at %d:%d:%d", month, &day, &year, &h, &m,
                                 &sec),
                          6)
                    << r.lines[1];
            } else {
                EXPECT_EQ(r.lines[i], expected[i]) << name;
            }
        }
    }
}

TEST(Shell, FirstLineChoosesTheProtocolOrEndsTheProgram) {
    for (const std::string& name : programs()) {
        if (!programRunsHere(name)) GTEST_SKIP() << CANNOT_RUN_32_BIT;
        bool is32 = name.find("-32") != std::string::npos;
        std::string banner = std::string("Vaskor 1.7 (") + (is32 ? "32" : "64") + " bits) by Orlemund";
        // An unrecognised first command ends the program at once.
        ProgramResult r = runProgram(programPath(name), {}, "\n\nisready\nuci\n");
        EXPECT_EQ(r.exitStatus, 1);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0], banner);
        // "setvalue " lines are accepted before the protocol is chosen.
        r = runProgram(programPath(name), {}, "setvalue x 1\nuci\nquit\n");
        EXPECT_EQ(r.exitStatus, 1);
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[1], std::string("id name Vaskor 1.7 ") + (is32 ? "32" : "64") + " bits");
        EXPECT_EQ(r.lines.back(), "uciok");
        // The end of input ends the program as "quit" does, in every state.
        for (const char* input : {"", "uci\n", "xboard\n", "uci\nposition startpos\n"}) {
            r = runProgram(programPath(name), {}, input, "", 20000);
            EXPECT_EQ(r.exitStatus, 1) << input;
        }
        // Wrong argument counts start the interactive mode instead of a tool.
        r = runProgram(programPath(name), {"-perft", "5", "x", "y"}, "quit\n");
        EXPECT_EQ(r.exitStatus, 1);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0], banner);
    }
}

TEST(Shell, PerftToolsPrintTheirReports) {
    for (const std::string& name : programs()) {
        if (!programRunsHere(name)) GTEST_SKIP() << CANNOT_RUN_32_BIT;
        ProgramResult r = runProgram(programPath(name), {"-perft", "3"}, "");
        EXPECT_EQ(r.exitStatus, 1);
        ASSERT_EQ(r.lines.size(), 4u);
        EXPECT_EQ(r.lines[0], "Depth 3");
        EXPECT_EQ(r.lines[1], "Nodes = 8902");
        EXPECT_TRUE(startsWith(r.lines[2], "Time = 00:00:0")) << r.lines[2];
        EXPECT_TRUE(startsWith(r.lines[3], "Speed = ")) << r.lines[3];

        r = runProgram(programPath(name), {"-perftd", "3"}, "");
        ASSERT_EQ(r.lines.size(), 9u);
        const char* detailed[] = {"Depth 3", "Nodes = 8902", "Nodes captures = 34", "Nodes e.p = 0",
                                  "Nodes check = 12", "Nodes mate = 0", "Nodes promotion = 0"};
        for (int i = 0; i < 7; i++) EXPECT_EQ(r.lines[i], detailed[i]);

        r = runProgram(programPath(name), {"-divide", "1"}, "");
        ASSERT_EQ(r.lines.size(), 25u);
        EXPECT_EQ(r.lines[0], "    Nb1-a3 :                1");
        EXPECT_EQ(r.lines[19], "     h2-h4 :                1");
        EXPECT_EQ(r.lines[20], "");
        EXPECT_EQ(r.lines[21], "     total :               20");
        EXPECT_EQ(r.lines[22], "");
        EXPECT_TRUE(startsWith(r.lines[23], "Time = "));
        EXPECT_TRUE(startsWith(r.lines[24], "Speed = "));

        r = runProgram(programPath(name), {"-perft", "2", "-fen", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}, "");
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[1], "Nodes = 2039");

        // A stalemate: divide prints only the total.
        r = runProgram(programPath(name), {"-divide", "2", "-fen", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}, "");
        ASSERT_EQ(r.lines.size(), 5u);
        EXPECT_EQ(r.lines[1], "     total :                0");

        r = runProgram(programPath(name), {"-perft", "3", "-fen", "not a fen"}, "");
        EXPECT_EQ(r.exitStatus, 0);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0], "Bad FEN string !");

        for (const char* depth : {"-1", "128", "99999999999"}) {
            r = runProgram(programPath(name), {"-perft", depth}, "");
            EXPECT_EQ(r.exitStatus, 0) << depth;
            ASSERT_EQ(r.lines.size(), 1u) << depth;
        }
    }
}

TEST(Shell, BuildBookThenInteractiveMode) {
    TempDir dir;
    std::string pgn = dir.writeFile("three.pgn",
                                    "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n[Result \"0-1\"]\n\n1. e4 c5 0-1\n\n"
                                    "[Result \"1/2-1/2\"]\n\n1. d4 d5 1/2-1/2\n");
    ProgramResult r = runProgram(programPath("vaskor-17-linux-64"), {"-buildbook", pgn, dir.path() + "/b.bin", "1", "1"},
                                 "uci\nsetoption name Book File value " + dir.path() +
                                     "/b.bin\nsetoption name OwnBook value true\nposition startpos\ngo depth 1\nquit\n");
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "Vaskor 1.7 (64 bits) by Orlemund");
    ASSERT_FALSE(r.lines.empty());
    const std::string& last = r.lines.back();
    EXPECT_TRUE(last == "bestmove e2e4" || last == "bestmove d2d4") << last;
}

}  // namespace
