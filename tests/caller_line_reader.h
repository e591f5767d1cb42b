// A line reader whose read() takes the bytes from the descriptor itself, one
// at a time (ReaderThread::Caller): for the tests and fuzzers that count the
// bytes it leaves there. The program reads with a thread of the reader's.
#pragma once

#include "core/linereader.h"

class CallerLineReader : public LineReader {
public:
    explicit CallerLineReader(int fd) : LineReader(fd, ReaderThread::Caller) {}
};
