#include "core/console.h"

#include <sys/select.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "search/state.h"
#include "protocol/session.h"

void printLine(const char* format, ...) {
    static char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    puts(buffer);
}

void formatClock(char* out, double elapsedMicroseconds) {
    uint32_t ms = uint32_t(uint64_t(elapsedMicroseconds * 0.001));
    snprintf(out, 32, "%02u:%02u:%02u.%03u", ms / 3600000u, (ms % 3600000u) / 60000u, (ms % 60000u) / 1000u,
             ms % 1000u);
}

timeval currentTime() {
    timeval now;
    gettimeofday(&now, nullptr);
    return now;
}

double elapsedMicroseconds(const timeval& since) {
    timeval now = currentTime();
    return double(now.tv_sec - since.tv_sec) * 1000000.0 + double(now.tv_usec - since.tv_usec);
}

bool inputWaiting() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval zero = {0, 0};
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &zero) > 0;
}

void waitForInput() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    select(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr);
}

int pollSearch(Search& s) {
    bool due = false;
    if (uint32_t(++s.pollCounter) >= uint32_t(s.pollInterval)) {
        s.pollCounter -= s.pollInterval;
        due = true;
    }
    if (!s.pondering && s.limitMode != Depth && s.limitMode != Infinite) {
        if (s.limitMode == Nodes) {
            if (s.nodeLimit <= s.nodeCount) {
                s.stopReason = 1;
                s.nodeLimitReached = 1;
                return 0;
            }
        } else {
            if (!due || !s.clockArmed) return 1;
            double elapsed = elapsedMicroseconds(s.startTime);
            if (elapsed < 0) elapsed = 0;
            if (uint64_t(elapsed) >= s.timeBudgetUs) {
                s.stopReason = 1;
                return 0;
            }
        }
    }
    if (!due) return 1;
    if (!inputWaiting()) return 1;
    s.pollInput();
    return s.stopReason ? 0 : 1;
}

int readNumber(const char* text) {
    long long number = strtoll(text, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return int(number);
}
