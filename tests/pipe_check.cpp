// A program driven as a front end drives it: through pipes, under either
// protocol, with two search threads and a move time on the wall clock, a
// stop, a quit, and the end of input when the front end closes its pipe.
// Run against a built program, or one under an emulator, named on the
// command line:
//
//   vaskor_pipe_check [gtest flags] [EMULATOR ...] PROGRAM
//   vaskor_pipe_check wine build-windows/vaskor-17-windows-64.exe
//   vaskor_pipe_check wine build-windows/pipe_relay.exe build-windows/vaskor-17-windows-64.exe
//
// The paths a Windows or ARM64 program takes only in a real session (input
// through a pipe, the pipe's end, the performance-counter clock, helper
// threads) run here, which the file-fed sessions do not reach.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "helpers.h"

namespace {

std::vector<std::string> command;

// A program's exit status after "quit" or the end of its input.
const int NORMAL_EXIT = 1;

// The move time asked for, and the wall time its answer may take: at least
// half of it (a clock running fast, or not read) and at most three times it
// (a clock running slow or not advancing, which only a stop would end).
const int MOVE_TIME_MS = 1000;
const long long FASTEST_ANSWER_MS = MOVE_TIME_MS / 2;
const long long SLOWEST_ANSWER_MS = 3 * MOVE_TIME_MS;

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string protocolName(Protocol protocol) { return protocol == Protocol::Uci ? "uci" : "xboard"; }

class PipeSession : public ::testing::TestWithParam<Protocol> {
protected:
    Protocol protocol = GetParam();
    bool uci = protocol == Protocol::Uci;
};

// Two threads, a timed search from the start position, then a search ended
// by the protocol's stop, then quit: each move legal and each search
// answered once, the timed one within its bounds.
TEST_P(PipeSession, TwoThreadsMoveTimeStopAndQuit) {
    ProgramDriver e(protocol, command);
    ASSERT_TRUE(e.ok()) << "no answer to " << protocolName(protocol) << "; standard error: " << e.p.errorText();
    const std::set<std::string> legal = legalMoveTexts(START_FEN);

    e.sendAll(uci ? std::vector<std::string>{"setoption name Threads value 2", "position startpos"}
                  : std::vector<std::string>{"new", "cores 2", "post", "st " + std::to_string(MOVE_TIME_MS / 1000)});
    ASSERT_TRUE(e.answers(REPLY_MS));
    // Every line from the search's move on up to the protocol's sync: no
    // second move among them.
    auto answeredOnce = [&] {
        return e.answers(REPLY_MS) && e.p.linesWithPrefix(uci ? "bestmove" : "move ").size() == 1;
    };
    const auto start = std::chrono::steady_clock::now();
    const std::string timed =
        e.searchMove(uci ? "go movetime " + std::to_string(MOVE_TIME_MS) : "go", 2 * SLOWEST_ANSWER_MS);
    const long long took = millisecondsSince(start);
    ASSERT_FALSE(timed.empty()) << "no move " << took << " ms after a " << MOVE_TIME_MS << " ms search began";
    EXPECT_EQ(legal.count(timed), 1u) << "move '" << timed << "'";
    EXPECT_GE(took, FASTEST_ANSWER_MS) << "a " << MOVE_TIME_MS << " ms search answered too soon";
    EXPECT_LE(took, SLOWEST_ANSWER_MS) << "a " << MOVE_TIME_MS << " ms search answered too late";
    EXPECT_TRUE(answeredOnce()) << "the timed search did not answer exactly once";

    // A search with no limit of its own, stopped once it has reported.
    std::string position = START_FEN;
    if (uci) {
        e.sendAll({"position startpos", "go infinite"});
    } else {
        position = fenAfterMoves(START_FEN, {timed});
        e.sendAll({"force", "st 1000", "go"});
    }
    auto thinking = [&](const std::string& l) {
        return uci ? startsWith(l, "info depth") : !l.empty() && std::isdigit(static_cast<unsigned char>(l[0]));
    };
    ASSERT_TRUE(e.p.readLineUntil(thinking, SEARCH_MS)) << "no thinking line";
    const std::string stopped = e.searchMove(uci ? "stop" : "?", REPLY_MS);
    EXPECT_EQ(legalMoveTexts(position).count(stopped), 1u) << "no legal move after the stop: '" << stopped << "'";

    EXPECT_TRUE(answeredOnce()) << "the stopped search did not answer exactly once";

    e.send("quit");
    EXPECT_EQ(e.p.waitExit(REPLY_MS), NORMAL_EXIT);
}

// The front end closes the pipe after a last line without a line end: the
// line is answered (a pipe's end read as a failure would drop it) and the
// program ends as after quit.
TEST_P(PipeSession, EndOfInputEndsTheProgram) {
    ProgramDriver e(protocol, command);
    ASSERT_TRUE(e.ok()) << "no answer to " << protocolName(protocol) << "; standard error: " << e.p.errorText();
    e.p.endLinesWith("");
    e.send(uci ? "isready" : "ping 7");
    e.p.closeInput();
    EXPECT_EQ(e.p.waitExit(REPLY_MS), NORMAL_EXIT);
    const std::vector<std::string>& lines = e.p.lines();
    ASSERT_FALSE(lines.empty()) << "nothing printed";
    EXPECT_EQ(lines.back(), uci ? "readyok" : "pong 7") << "the last line before the end of input went unanswered";
}

INSTANTIATE_TEST_SUITE_P(Protocols, PipeSession, ::testing::Values(Protocol::Uci, Protocol::Xboard),
                         [](const ::testing::TestParamInfo<Protocol>& info) {
                             return protocolName(info.param);
                         });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s [gtest flags] [EMULATOR ...] PROGRAM\n", argv[0]);
        return 2;
    }
    command.assign(argv + 1, argv + argc);
    // The program starts in a folder of its own: files named relative to
    // this one are named by their full paths.
    for (std::string& word : command)
        if (std::filesystem::exists(word)) word = std::filesystem::absolute(word).string();
    return RUN_ALL_TESTS();
}
