// Input lines, read by a thread of their own into a queue, taken one at a
// time by the thread that handles them.
#pragma once

#include <thread>

#include "core/platform.h"

const int LINE_BUFFER_SIZE = 4096;

// Who reads the descriptor. Own: a thread of the reader's, ahead of the
// lines taken. Caller: read() itself, one byte at a time, never past the line
// it returns, so that what it has not returned stays on the descriptor (for a
// harness that counts the bytes left there, through a subclass: the program
// always reads with Own); waiting() then always says yes. Where the program
// has no threads (the single-threaded web build), Own reads as Caller does,
// but waiting() asks the platform whether a whole line has arrived.
enum class ReaderThread { Own, Caller };

class LineReader {
public:
    // Lines the reader may hold before the handling thread takes them; when
    // they are all taken up the reader waits for room.
    static const int QUEUE_SLOTS = 16;

    // Starts reading `fd`, which stays open (it is not the reader's to
    // close). Nothing is read before this.
    explicit LineReader(int fd) : LineReader(fd, ReaderThread::Own) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when read() has a line at hand without waiting for input to
    // arrive. Reads an atomic flag: no system call, cheap enough to ask at
    // every poll of a search.
    bool waiting() const;
    // Blocks until waiting() is true.
    void waitForLine();

    // Takes the next line into the buffer, newline cut, blocking until there
    // is one. The end of input (or a read error) reads as "quit": the front
    // end has gone away, and every later read gives "quit" again.
    void read();

    char* line() { return buffer_; }

    // A line longer than the buffer comes in pieces: the piece just read
    // does not end its line (goesOn), and it goes on with the line of the
    // piece before it (continued).
    bool goesOn() const { return goesOn_; }
    bool continued() const { return continued_; }

protected:
    LineReader(int fd, ReaderThread thread);

private:
    struct Channel;
    Channel* channel_;
    std::thread reader_;
    char buffer_[LINE_BUFFER_SIZE];
    bool ownThread_;
#if !PLATFORM_HAS_THREADS
    bool polled_ = false;  // Own without a thread: see ReaderThread
#endif
    bool goesOn_ = false;
    bool continued_ = false;
    bool closed_ = false;
};
