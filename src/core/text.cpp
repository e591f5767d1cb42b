#include "core/text.h"

#include <climits>
#include <cstdlib>

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

long long readLong(const char* text) { return strtoll(text, nullptr, 10); }

int readNumber(const char* text) { return clampToInt(readLong(text)); }
