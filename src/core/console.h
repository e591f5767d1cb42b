// Console output and wall-clock time.
#pragma once

#include "core/platform.h"  // the clock: timeval and currentTime()

// Formats like printf and writes one line (at most 4095 characters) and a newline.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%02u:%02u:%02u.%03u" (hours, minutes, seconds, milliseconds) into out (>= 32 bytes).
void formatClock(char* out, double elapsedMicroseconds);

// Microseconds from `since` to now, in double precision.
double elapsedMicroseconds(const timeval& since);
