// Small text and number helpers shared by the command readers.
#pragma once

#include <cstring>

inline bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

inline bool equals(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The same two tests with ASCII letters compared without regard to case
// (UCI option names and values are not case-sensitive).
bool startsWithIgnoringCase(const char* text, const char* prefix);
bool equalsIgnoringCase(const char* a, const char* b);

inline long long clampRange(long long v, long long low, long long high) {
    return v < low ? low : (v > high ? high : v);
}

// Holds a wide value to the int range instead of wrapping it.
int clampToInt(long long v);

// Decimal number with strtol semantics (leading blanks, stops at the first
// non-digit, 0 when there is no number), held in 64 bits; text beyond that
// range saturates.
long long readLong(const char* text);

// The same, saturated to the int range.
int readNumber(const char* text);
