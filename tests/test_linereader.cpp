// The input line queue: pieces of over-long lines, order, the end of input,
// lines ended the Windows way, a full ring, and letting go of a reader that
// is still reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caller_line_reader.h"
#include "core/linereader.h"

namespace {

struct Piece {
    std::string text;
    bool goesOn;
    bool continued;
};

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

void expectPieces(LineReader& input, const std::vector<Piece>& expected, const char* source) {
    for (size_t i = 0; i < expected.size(); i++) {
        input.read();
        EXPECT_EQ(input.line(), expected[i].text) << source << " piece " << i;
        EXPECT_EQ(input.goesOn(), expected[i].goesOn) << source << " piece " << i;
        EXPECT_EQ(input.continued(), expected[i].continued) << source << " piece " << i;
    }
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs `body` on a thread of its own; false when it has not returned within
// `ms`. The thread is then left behind, so that a test fails instead of
// hanging until the test runner's own time limit.
bool returnsWithin(int ms, const std::function<void()>& body) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([finished, body] {
        body();
        finished->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// "At once": far below what a reader blocked for good would take, with room
// for a sanitized build on a busy machine.
const int LET_GO_MS = 5000;

// Cut as fgets into the line buffer cuts, from a pipe and from a regular
// file alike, by the reader's thread or the caller; the end of input reads
// "quit" for good.
TEST(LineReader, PiecesInOrderThenQuitForever) {
    const int most = LINE_BUFFER_SIZE - 1;
    const std::string text = "uci\n\n" + std::string(5000, 'a') + "\n" + std::string(most, 'b') + "\n" +
                             std::string(most - 1, 'c') + "\n" + std::string("ab\0cd\n", 6) + "last";
    const std::vector<Piece> expected = {
        {"uci", false, false},
        {"", false, false},
        {std::string(most, 'a'), true, false},
        {std::string(5000 - most, 'a'), false, true},
        {std::string(most, 'b'), true, false},  // its newline comes as a piece of its own
        {"", false, true},
        {std::string(most - 1, 'c'), false, false},
        {"ab", false, false},  // cut at the zero byte
        {"last", false, false},  // no newline before the end
        {"quit", false, false},
        {"quit", false, false},
        {"quit", false, false},
    };

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(writeAll(fds[1], text));  // fits in the pipe
    close(fds[1]);
    {
        LineReader input(fds[0]);
        expectPieces(input, expected, "pipe");
        EXPECT_TRUE(input.waiting());
    }
    close(fds[0]);

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeAll(fileno(file), text));
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    {
        LineReader input(fileno(file));
        // A file's next line is there at every look, read or not yet.
        EXPECT_TRUE(input.waiting());
        expectPieces(input, expected, "file");
        EXPECT_TRUE(input.waiting());
    }
    // Read by the caller, the same pieces, and never a byte past them.
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    {
        CallerLineReader input(fileno(file));
        expectPieces(input, {expected.begin(), expected.begin() + 3}, "caller");
        EXPECT_EQ(lseek(fileno(file), 0, SEEK_CUR), off_t(4 + 1 + most));
        expectPieces(input, {expected.begin() + 3, expected.end()}, "caller");
    }
    fclose(file);
}

// Lines ended the Windows way read as the same lines: the return before a
// newline goes, also where the piece boundary falls between the two; a
// return anywhere else stays. Pipe, file and caller alike.
TEST(LineReader, ReturnBeforeNewlineIsCut) {
    const int most = LINE_BUFFER_SIZE - 1;
    const std::string text = "uci\r\n\r\nisready\r\n" + std::string(most - 1, 'a') + "\r\n" +
                             std::string(most, 'b') + "\r\n" + "a\rb\r\r\n" + "\r\r\n" + "last\r";
    const std::vector<Piece> expected = {
        {"uci", false, false},
        {"", false, false},
        {"isready", false, false},
        {std::string(most - 1, 'a'), false, false},  // its return would have filled the piece
        {std::string(most, 'b'), true, false},
        {"", false, true},
        {"a\rb\r", false, false},
        {"\r", false, false},
        {"last\r", false, false},  // no newline after it
        {"quit", false, false},
    };

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(writeAll(fds[1], text));
    close(fds[1]);
    {
        LineReader input(fds[0]);
        expectPieces(input, expected, "pipe");
    }
    close(fds[0]);

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeAll(fileno(file), text));
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    {
        LineReader input(fileno(file));
        expectPieces(input, expected, "file");
    }
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    {
        CallerLineReader input(fileno(file));
        expectPieces(input, {expected.begin(), expected.begin() + 3}, "caller");
        EXPECT_EQ(lseek(fileno(file), 0, SEEK_CUR), off_t(5 + 2 + 9));  // not a byte past "isready\r\n"
        expectPieces(input, {expected.begin() + 3, expected.end()}, "caller");
    }
    fclose(file);
}

// Only a whole line counts as waiting; the end of input counts for good.
TEST(LineReader, PipeWaitsForWholeLines) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        LineReader input(fds[0]);
        EXPECT_FALSE(input.waiting());
        ASSERT_TRUE(writeAll(fds[1], "sto"));
        sleepMs(20);
        EXPECT_FALSE(input.waiting());
        ASSERT_TRUE(writeAll(fds[1], "p\nisready\n"));
        input.waitForLine();
        EXPECT_TRUE(input.waiting());
        input.read();
        EXPECT_STREQ(input.line(), "stop");
        input.waitForLine();  // the second line may come with the first read or after it
        input.read();
        EXPECT_STREQ(input.line(), "isready");
        EXPECT_FALSE(input.waiting());
        close(fds[1]);
        input.waitForLine();
        EXPECT_TRUE(input.waiting());
        input.read();
        EXPECT_STREQ(input.line(), "quit");
    }
    close(fds[0]);
}

// More lines than the ring and the pipe hold: the reader waits for room and
// the writer for the pipe, and every line comes through once, in order.
TEST(LineReader, FullRingWaitsForRoom) {
    const int lineCount = 1000;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&fds] {
        for (int i = 0; i < lineCount; i++)
            if (!writeAll(fds[1], "line " + std::to_string(i) + std::string(100, '.') + "\n")) break;
        close(fds[1]);
    });
    {
        LineReader input(fds[0]);
        sleepMs(20);  // let the ring fill up first
        for (int i = 0; i < lineCount; i++) {
            input.read();
            ASSERT_EQ(input.line(), "line " + std::to_string(i) + std::string(100, '.'));
            ASSERT_FALSE(input.goesOn());
        }
        input.read();
        EXPECT_STREQ(input.line(), "quit");
    }
    writer.join();
    close(fds[0]);
}

// The reader is let go wherever it is: waiting for room in a full ring, or
// blocked in a read that only later input ends. Neither holds up the owner.
TEST(LineReader, LetsGoOfItsReaderAtOnce) {
    int full[2];
    ASSERT_EQ(pipe(full), 0);
    std::string lines;
    for (int i = 0; i < 3 * LineReader::QUEUE_SLOTS; i++) lines += "go\n";
    ASSERT_TRUE(writeAll(full[1], lines));
    const int fullEnd = full[0];
    EXPECT_TRUE(returnsWithin(LET_GO_MS, [fullEnd] {
        LineReader input(fullEnd);
        input.read();
        EXPECT_STREQ(input.line(), "go");
        sleepMs(20);  // the ring full again
    })) << "the owner of a reader waiting for room was held up";
    close(full[1]);
    close(full[0]);

    int open[2];
    ASSERT_EQ(pipe(open), 0);
    const int readEnd = open[0], writeEnd = open[1];
    EXPECT_TRUE(returnsWithin(LET_GO_MS, [readEnd, writeEnd] {
        LineReader input(readEnd);
        EXPECT_TRUE(writeAll(writeEnd, "one\n"));
        input.read();
        EXPECT_STREQ(input.line(), "one");
        sleepMs(20);  // blocked in a read of the empty pipe
    })) << "the owner of a reader blocked in a read was held up";
    // The reader let go takes this line, finds no one, and ends.
    ASSERT_TRUE(writeAll(open[1], "late\n"));
    close(open[1]);
    sleepMs(50);
    // The read end stays open: the reader let go may not be quite done with it.
}

}  // namespace
