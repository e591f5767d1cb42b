#include "core/console.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

void printLine(const char* format, ...) {
    char buffer[4096];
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

double elapsedMicroseconds(const timeval& since) {
    timeval now = currentTime();
    return double(now.tv_sec - since.tv_sec) * 1000000.0 + double(now.tv_usec - since.tv_usec);
}
