#include "core/linereader.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

LineReader::LineReader() {
    buffer_ = static_cast<char*>(calloc(LINE_BUFFER_SIZE, 1));
    if (!buffer_) {
        if (write(STDERR_FILENO, "out of memory\n", 14) < 0) {}
        exit(0);
    }
}

LineReader::~LineReader() { free(buffer_); }

void LineReader::read() {
    continued_ = goesOn_;
    goesOn_ = false;
    // fgets clears the last byte only when it fills the whole buffer.
    buffer_[LINE_BUFFER_SIZE - 1] = 1;
    if (closed_ || !fgets(buffer_, LINE_BUFFER_SIZE, stdin)) {
        closed_ = true;
        continued_ = false;
        strcpy(buffer_, "quit");
        return;
    }
    goesOn_ = buffer_[LINE_BUFFER_SIZE - 1] == 0 && buffer_[LINE_BUFFER_SIZE - 2] != '\n';
    char* newline = strchr(buffer_, '\n');
    if (newline) *newline = 0;
}
