// Console output, wall-clock time and the in-search input poll.
#pragma once

#include <sys/time.h>

struct Search;

// Formats like printf and writes one line (at most 4095 characters) and a newline.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%02u:%02u:%02u.%03u" (hours, minutes, seconds, milliseconds) into out (>= 32 bytes).
void formatClock(char* out, double elapsedMicroseconds);

timeval currentTime();
// Microseconds from `since` to now, in double precision.
double elapsedMicroseconds(const timeval& since);

// Called at every node: 1 to continue, 0 to stop. Checks the node limit at
// every call and, every pollInterval calls, the clock and standard input.
int pollSearch(Search& s);

// True when a line is waiting on standard input (select with a zero timeout).
bool inputWaiting();

// Blocks until standard input is readable (a line or the end of input).
void waitForInput();

// Decimal strtol semantics (leading blanks, stops at the first non-digit, 0
// when there is no number), saturated to the int range instead of wrapping.
int readNumber(const char* text);
