// How soon programs searching with one and with four threads answer stop,
// quit, isready, ponderhit and xboard's "?", ping and exit, and whether they
// keep their clock budgets, timed on the wall clock. These tests carry the
// CTest label "timing": the test script runs them alone, after the others,
// so that no test beside them takes the processors. The same rules are
// checked without a clock elsewhere: the input checks counted in nodes and
// the stop ending every thread (test_threads.cpp), the budgets computed from
// given clocks (test_timeman.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

namespace {

// How soon a searching program must answer. A program built with
// ThreadSanitizer searches several times slower, and reads its input after
// as many nodes.
#if defined(__SANITIZE_THREAD__)
const long long PROMPT_MS = 1000;
#else
const long long PROMPT_MS = 100;
#endif

// Slack on a clock budget: the budget itself is checked exactly, from given
// clocks, in test_timeman.cpp; here only that the search ends about then.
const long long BUDGET_SLACK_MS = 1000;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The machine is shared: any process may wait a while for a processor. A
// timing counts as kept when one of five tries keeps it; a helper thread
// that went on searching, or a main thread that read its input too rarely,
// would miss it every time. Returns the first kept time or the shortest.
long long fastestOf(const std::function<long long()>& attempt, long long limitMs) {
    long long best = -1;
    for (int i = 0; i < 5; i++) {
        const long long took = attempt();
        if (best < 0 || took < best) best = took;
        if (best <= limitMs) break;
    }
    return best;
}

// CPU time the process has used, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    std::string field;
    while (rest >> field) fields.push_back(field);
    // utime and stime: fields 14 and 15 of the file, 12 and 13 after the name.
    if (fields.size() < 13) return -1;
    return std::stoll(fields[11]) + std::stoll(fields[12]);
}

// After a search every thread is parked: the process uses (almost) no CPU.
void expectNoSearchRunning(const EngineProcess& p) {
    const long long before = cpuTicks(p.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long after = cpuTicks(p.pid());
    EXPECT_LE(after - before, 3) << "CPU ticks used in 300 ms after the search";
}

bool isDeepIterationLine(const std::string& l) {
    return startsWith(l, "info depth ") && l.find(" pv ") != std::string::npos &&
           std::stoi(l.substr(11)) >= 8;
}

// A program in UCI mode with the given number of search threads.
class TimedProgram {
public:
    ProgramDriver driver{Protocol::Uci};
    EngineProcess& p = driver.p;

    explicit TimedProgram(int threads) {
        EXPECT_TRUE(driver.ok());
        p.send("setoption name Threads value " + std::to_string(threads));
        ask("isready", "readyok");
    }

    ~TimedProgram() {
        if (p.running()) {
            p.send("quit");
            p.waitExit(REPLY_MS);
        }
        EXPECT_EQ(p.errorText(), "") << "nothing on standard error (a sanitizer's report)";
    }

    // Sends the line and waits for the answer; the time it took in ms.
    long long ask(const std::string& line, const std::string& answerPrefix) {
        const long long start = nowMs();
        p.send(line);
        EXPECT_TRUE(p.waitForPrefix(answerPrefix, REPLY_MS)) << line << ": no " << answerPrefix;
        return nowMs() - start;
    }

    // Starts a search and waits until it has run for a while (an iteration
    // report of depth 8 or more), so that every thread is busy.
    void startSearch(const std::string& go) {
        p.send("position startpos moves e2e4 e7e5");
        p.send(go);
        EXPECT_TRUE(p.readLineUntil(isDeepIterationLine, REPLY_MS)) << go;
    }
};

class TimedAnswers : public ::testing::TestWithParam<int> {};

TEST_P(TimedAnswers, StopIsAnsweredAtOnceAndEveryThreadStops) {
    TimedProgram program(GetParam());
    for (const char* go : {"go infinite", "go depth 60", "go movetime 600000"}) {
        const long long took = fastestOf(
            [&] {
                program.startSearch(go);
                return program.ask("stop", "bestmove");
            },
            PROMPT_MS);
        EXPECT_LT(took, PROMPT_MS) << go;
        expectNoSearchRunning(program.p);
    }
}

TEST_P(TimedAnswers, QuitIsAnsweredAtOnce) {
    const long long took = fastestOf(
        [] {
            TimedProgram program(GetParam());
            program.startSearch("go infinite");
            const long long start = nowMs();
            program.p.send("quit");
            EXPECT_EQ(program.p.waitExit(REPLY_MS), 1);
            return nowMs() - start;
        },
        PROMPT_MS);
    EXPECT_LT(took, PROMPT_MS);
}

TEST_P(TimedAnswers, IsreadyAndPonderhitDuringASearch) {
    TimedProgram program(GetParam());
    program.startSearch("go infinite");
    EXPECT_LT(fastestOf([&] { return program.ask("isready", "readyok"); }, PROMPT_MS), PROMPT_MS);
    program.ask("stop", "bestmove");

    // A ponder hit turns the ponder search into a timed one, which then
    // answers within its budget (a twentieth of the clock on the first move).
    program.p.send("setoption name Ponder value true");
    const long long took = fastestOf(
        [&] {
            program.p.send("ucinewgame");
            program.startSearch("go ponder wtime 4000 btime 4000");
            return program.ask("ponderhit", "bestmove");
        },
        200 + PROMPT_MS);
    EXPECT_LE(took, 200 + PROMPT_MS);
    expectNoSearchRunning(program.p);
}

TEST_P(TimedAnswers, ClockBudgetsAreKept) {
    TimedProgram program(GetParam());
    struct {
        const char* go;
        long long atLeastMs;
        long long atMostMs;
    } cases[] = {
        {"go movetime 300", 300, 300 + BUDGET_SLACK_MS},
        {"go movetime 1000", 1000, 1000 + BUDGET_SLACK_MS},
        // The first search of a game takes twice its share: 1/20 of the clock.
        {"go wtime 4000 btime 4000", 0, 200 + BUDGET_SLACK_MS},
        {"go wtime 5000 btime 5000 movestogo 10", 0, 1000 + BUDGET_SLACK_MS},
        // The whole clock: a later answer loses the game on time.
        {"go wtime 150 btime 150", 0, 150},
    };
    for (const auto& c : cases) {
        const long long took = fastestOf(
            [&] {
                program.p.send("ucinewgame");
                program.p.send("position startpos");
                program.ask("isready", "readyok");
                return program.ask(c.go, "bestmove");
            },
            c.atMostMs);
        EXPECT_GE(took, c.atLeastMs) << c.go;
        EXPECT_LE(took, c.atMostMs) << c.go;
    }
}

// Xboard: the commands that end or query a search.
TEST_P(TimedAnswers, XboardQuestionMarkPingAndExit) {
    ProgramDriver program(Protocol::Xboard);
    ASSERT_TRUE(program.ok());
    EngineProcess& p = program.p;
    p.send("protover 2");
    p.send("cores " + std::to_string(GetParam()));
    p.send("st 600");
    auto deepThinking = [](const std::string& l) {
        int depth = 0;
        return sscanf(l.c_str(), "%d", &depth) == 1 && depth >= 8;
    };
    auto timed = [&](const std::string& line, const std::string& answerPrefix) {
        const long long start = nowMs();
        p.send(line);
        EXPECT_TRUE(p.waitForPrefix(answerPrefix, REPLY_MS)) << line;
        return nowMs() - start;
    };

    const long long moveNow = fastestOf(
        [&] {
            p.send("new");
            p.send("go");
            EXPECT_TRUE(p.readLineUntil(deepThinking, REPLY_MS));
            EXPECT_LT(fastestOf([&] { return timed("ping 7", "pong 7"); }, PROMPT_MS), PROMPT_MS);
            return timed("?", "move ");
        },
        PROMPT_MS);
    EXPECT_LT(moveNow, PROMPT_MS);
    expectNoSearchRunning(p);

    // The analysis ends with "exit": no more thinking lines, no more CPU.
    p.send("analyze");
    ASSERT_TRUE(p.readLineUntil(deepThinking, REPLY_MS));
    p.send("exit");
    timed("ping 8", "pong 8");
    expectNoSearchRunning(p);
    // Nothing came after the pong: no thinking line of a search left running.
    std::vector<std::string> after;
    ASSERT_TRUE(program.trySync(&after));
    EXPECT_EQ(after, std::vector<std::string>{});

    p.send("quit");
    EXPECT_EQ(p.waitExit(REPLY_MS), 1);
    EXPECT_EQ(p.errorText(), "");
}

// Xboard: "st" with a fraction of a second, and "result" with the reason
// after it, which ends an analysis as the bare word does.
TEST_P(TimedAnswers, XboardFractionalMoveTimeAndResultWithText) {
    ProgramDriver program(Protocol::Xboard);
    ASSERT_TRUE(program.ok());
    EngineProcess& p = program.p;
    p.send("protover 2");
    p.send("cores " + std::to_string(GetParam()));
    const long long took = fastestOf(
        [&] {
            p.send("new");
            p.send("st 0.5");
            EXPECT_TRUE(program.trySync());
            const long long start = nowMs();
            p.send("go");
            EXPECT_TRUE(p.waitForPrefix("move ", REPLY_MS));
            return nowMs() - start;
        },
        500 + BUDGET_SLACK_MS);
    EXPECT_GE(took, 500);
    EXPECT_LE(took, 500 + BUDGET_SLACK_MS);

    // The analysis ends: no more thinking lines, no more CPU.
    p.send("force");
    p.send("analyze");
    ASSERT_TRUE(p.readLineUntil(
        [](const std::string& l) {
            int depth = 0;
            return sscanf(l.c_str(), "%d", &depth) == 1 && depth >= 8;
        },
        REPLY_MS));
    p.send("result 1-0 {White mates}");
    EXPECT_TRUE(program.trySync());
    expectNoSearchRunning(p);
    std::vector<std::string> after;
    ASSERT_TRUE(program.trySync(&after));
    EXPECT_EQ(after, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Threads, TimedAnswers, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + (info.param == 1 ? "Thread" : "Threads");
                         });

}  // namespace
