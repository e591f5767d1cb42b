#include "tools/suitetext.h"

#include <climits>
#include <cstring>

bool readSuiteLine(FILE* file, char* line) {
    return fgets(line, SUITE_LINE_SIZE, file) != nullptr;
}

bool isBlankSuiteLine(const char* line) { return strlen(line) <= 1; }

void blankControlCharacters(char* line) {
    for (char* p = line; *p; p++)
        if (static_cast<signed char>(*p) <= 31) *p = ' ';
}

int suiteRate(double count, double scale, double elapsedUs) {
    if (elapsedUs <= 0) elapsedUs = 16000;
    float rate = float(count * scale / elapsedUs);
    if (!(rate < float(INT_MAX))) return INT_MAX;  // also catches NaN
    if (rate <= float(INT_MIN)) return INT_MIN;
    return int(rate);
}
