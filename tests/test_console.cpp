// Console services: the clock text, and the in-search poll's limits and input test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/console.h"
#include "core/linereader.h"
#include "core/text.h"
#include "search/state.h"
#include "search/timeman.h"
#include "silent_search.h"

namespace {

// Asks its line reader whether input waits, and takes a line as "stop" would act.
struct CountingListener : SilentListener {
    Worker* search = nullptr;
    LineReader* input = nullptr;
    int inputPolls = 0;
    // Without a reader attached this reports nothing waiting, so handleInput is not reached.
    bool inputWaiting() override { return input && input->waiting(); }
    void handleInput() override {
        inputPolls++;
        // A line reading "stop" sets the stop reason, which makes the next pollSearch result 0.
        input->read();
        if (equals(input->line(), "stop")) search->control.clock.stopReason = StopReason::Limit;
    }
};

// A search state reporting to the counting listener.
struct CountingSearch : Worker {
    CountingListener counter;
    SharedState alone;  // no table, no cluster: the poll needs neither
    // Routes the search's input checks to the counter, and points shared at a private state.
    CountingSearch() {
        counter.search = this;
        control.listenTo(counter);
        shared = &alone;
    }
};

// The argument is in microseconds: 3723456000 is 3723.456 s, which gives 01:02:03.456. Fractions
// of a millisecond are dropped, so 999.9 gives zero and 59999999 gives 59.999 rather than a
// minute.
std::string clockText(double us) {
    char out[32];
    formatClock(out, us);
    return out;
}

TEST(Console, ClockText) {
    EXPECT_EQ(clockText(3723456000.0), "01:02:03.456");
    EXPECT_EQ(clockText(0), "00:00:00.000");
    EXPECT_EQ(clockText(999.9), "00:00:00.000");
    EXPECT_EQ(clockText(59999999.0), "00:00:59.999");
}

TEST(Console, NumbersSaturateInsteadOfWrapping) {
    EXPECT_EQ(readNumber("  42abc"), 42);
    EXPECT_EQ(readNumber("x"), 0);
    EXPECT_EQ(readNumber("-7"), -7);
    // Values past the int range are held at INT_MAX and INT_MIN.
    EXPECT_EQ(readNumber("99999999999"), 2147483647);
    EXPECT_EQ(readNumber("-99999999999"), -2147483647 - 1);
}

class Poll : public ::testing::Test {
protected:
    // One search is shared by every Poll test, so SetUp resets each field the tests depend on.
    // Each test sets the limit mode itself.
    static CountingSearch s;
    void SetUp() override {
        s.control.clock.stopReason = StopReason::None;
        s.control.clock.pondering = false;
        s.control.clock.pollCounter = 0;
        s.control.clock.pollInterval = 30000;
        s.control.clock.nodeLimit = NO_NODE_LIMIT;
        s.nodeCount = 0;
        s.counter.inputPolls = 0;
        s.control.clock.startTime = currentTime();
    }
};
CountingSearch Poll::s;

TEST_F(Poll, NodeLimitIsCheckedAtEveryCall) {
    s.control.limits.mode = LimitMode::Nodes;
    s.control.clock.nodeLimit = 1000;  // as the search's start sets it from the limits
    s.nodeCount = 999;
    EXPECT_EQ(pollSearch(s), 1);
    s.nodeCount = 1000;
    EXPECT_EQ(pollSearch(s), 0);
    EXPECT_EQ(s.control.clock.stopReason, StopReason::Limit);
    // The node limit is tested on every call (999 continues, 1000 stops), while pollCounter just
    // counts the two calls.
    EXPECT_EQ(s.control.clock.pollCounter, 2);
}

TEST_F(Poll, ClockIsReadOncePerInterval) {
    s.control.limits.mode = LimitMode::MoveTime;
    s.control.clock.budgetUs = 0;  // already used up
    // With an interval of 30000, calls 1 to 29999 skip the clock. Call 30000 reads it, finds the
    // zero budget spent, stops, and resets the counter to 0.
    for (int i = 1; i < s.control.clock.pollInterval; i++) ASSERT_EQ(pollSearch(s), 1) << i;
    EXPECT_EQ(pollSearch(s), 0);
    EXPECT_EQ(s.control.clock.stopReason, StopReason::Limit);
    EXPECT_EQ(s.control.clock.pollCounter, 0);
}

TEST_F(Poll, PonderingAndUnlimitedSearchesIgnoreTheClock) {
    s.control.clock.budgetUs = 0;
    for (LimitMode mode : {LimitMode::Clock, LimitMode::Depth, LimitMode::Infinite}) {
        s.control.limits.mode = mode;
        // Clock mode is tested only while pondering, so none of the three modes stops across two
        // whole intervals.
        s.control.clock.pondering = mode == LimitMode::Clock;
        s.control.clock.stopReason = StopReason::None;
        for (int i = 0; i < 2 * s.control.clock.pollInterval; i++)
            ASSERT_EQ(pollSearch(s), 1) << int(mode);
    }
}

TEST_F(Poll, WaitingInputIsReadWhenTheCheckIsDue) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        LineReader input(fds[0]);
        s.counter.input = &input;
        s.control.limits.mode = LimitMode::Depth;
        s.control.clock.pollInterval = 10;
        // 30 calls at interval 10 leave pollCounter at 0, so the next check is due on the tenth
        // call after this.
        for (int i = 0; i < 30; i++) ASSERT_EQ(pollSearch(s), 1);
        EXPECT_EQ(s.counter.inputPolls, 0);  // nothing waiting
        ASSERT_EQ(write(fds[1], "stop\n", 5), 5);
        // Waits until the reader can see the line, so inputWaiting reports it at the due check.
        input.waitForLine();
        for (int i = 0; i < 9; i++) ASSERT_EQ(pollSearch(s), 1);
        EXPECT_EQ(s.counter.inputPolls, 0);  // not yet due
        EXPECT_EQ(pollSearch(s), 0);
        EXPECT_EQ(s.counter.inputPolls, 1);
        s.counter.input = nullptr;
        // With the write end closed, the reader gives "quit" at the end of input.
        close(fds[1]);  // the reader ends at the end of input
        input.read();
        EXPECT_STREQ(input.line(), "quit");
    }
    close(fds[0]);
}

}  // namespace
