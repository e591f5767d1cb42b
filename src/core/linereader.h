// Standard input, one line at a time, into a fixed buffer.
#pragma once

const int LINE_BUFFER_SIZE = 4096;

class LineReader {
public:
    LineReader();
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads one line into the buffer and cuts it at the newline. The end of
    // input (or a read error) reads as "quit": the front end has gone away,
    // and every later read gives "quit" again.
    void read();

    char* line() { return buffer_; }

    // A line longer than the buffer is read in pieces: the piece just read
    // does not end its line (goesOn), and it goes on with the line of the
    // piece before it (continued).
    bool goesOn() const { return goesOn_; }
    bool continued() const { return continued_; }

private:
    char* buffer_;
    bool goesOn_ = false;
    bool continued_ = false;
    bool closed_ = false;
};
