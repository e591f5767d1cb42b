#include "core/config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char CONFIG_FILE[] = "vaskor.ini";

// Cuts a line at its first control byte; bytes of 128 and above count as
// control bytes too (they are negative as signed chars).
void cutLine(char* line) {
    for (char* p = line; *p; p++) {
        if (static_cast<signed char>(*p) <= 31) {
            *p = 0;
            return;
        }
    }
}

}  // namespace

int readConfigValue(const char* key, char* out) {
    FILE* file = fopen(CONFIG_FILE, "rt");
    if (!file) return 0;
    char line[256];
    bool inEngine = false;
    size_t keyLength = strlen(key);
    while (fgets(line, sizeof(line), file)) {
        cutLine(line);
        if (!line[0]) continue;
        if (line[0] == '[') {
            // The name runs between the first and the last character; only
            // "Engine" changes the section, other names leave it as it was.
            size_t length = strlen(line);
            if (length >= 2 && length - 2 == 6 && strncmp(line + 1, "Engine", 6) == 0) inEngine = true;
            continue;
        }
        if (!inEngine) continue;
        const char* equals = strchr(line, '=');
        if (!equals) continue;
        if (size_t(equals - line) != keyLength || strncmp(line, key, keyLength) != 0) continue;
        snprintf(out, 256, "%.254s", equals + 1);
        fclose(file);
        return 1;
    }
    fclose(file);
    return 0;
}

int readConfigInt(const char* key, int* out) {
    char value[256];
    if (!readConfigValue(key, value)) return 0;
    long number = strtol(value, nullptr, 10);
    // Out-of-range text saturates instead of wrapping into a small number.
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *out = int(number);
    return 1;
}
