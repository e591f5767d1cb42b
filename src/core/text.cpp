#include "core/text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (lowerAscii(*text) != lowerAscii(*prefix)) return false;  // also at the text's end
    return true;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    return startsWithIgnoringCase(a, b) && strlen(a) == strlen(b);
}

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

long long readLong(const char* text) { return strtoll(text, nullptr, 10); }

int readNumber(const char* text) { return clampToInt(readLong(text)); }
