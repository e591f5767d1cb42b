#include "tools/perftsuite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/perft.h"
#include "core/console.h"
#include "engine/game.h"
#include "tools/suitetext.h"

namespace {

enum EntryState { InPosition, SeekEntry, DepthDigits, CountDigits, SeekSemicolon };

// Appends one character to an entry, keeping room for the terminating NUL.
void store(char* entry, int& length, char c) {
    if (length < 255) entry[length++] = c;
    entry[length] = 0;
}

}  // namespace

void readPerftSuiteEntries(const char* line, PerftSuiteLine& out) {
    out.entryCount = 0;
    char scratch[256];  // entries past the last slot are read into this and dropped
    char* entry = scratch;
    int length = 0;
    int state = InPosition;
    auto finishEntry = [&]() {
        if (entry != scratch && out.entryCount < PERFT_SUITE_MAX_ENTRIES) out.entryCount++;
    };
    for (const char* p = line; *p; p++) {
        char c = *p;
        bool digit = c >= '0' && c <= '9';
        switch (state) {
        case InPosition:
        case SeekSemicolon:
            if (c == ';') state = SeekEntry;
            break;
        case SeekEntry:
            if (c == 'D' || c == 'd') {
                entry = out.entryCount < PERFT_SUITE_MAX_ENTRIES ? out.entries[out.entryCount] : scratch;
                length = 0;
                store(entry, length, c);
                state = DepthDigits;
            }
            break;
        case DepthDigits:
            if (digit || c == ' ') store(entry, length, c);
            if (c == ' ') state = CountDigits;
            break;
        case CountDigits:
            if (digit) {
                store(entry, length, c);
            } else if (c == ' ' || c == ';') {
                finishEntry();
                state = c == ' ' ? SeekSemicolon : SeekEntry;
            }
            break;
        }
    }
    if (state == DepthDigits || state == CountDigits) finishEntry();
}

const char* expectedPerftCount(const PerftSuiteLine& line, int depth) {
    for (int i = 0; i < line.entryCount; i++) {
        const char* entry = line.entries[i];
        const char* space = strchr(entry, ' ');
        if (!space) continue;  // an entry cut off before its count
        // Depth digits between the letter and the space; an absurdly long
        // number cannot match any depth that can be counted.
        int digits = int(space - entry) - 1;
        if (digits < 1 || digits > 4) continue;
        if (atoi(entry + 1) == depth) return space + 1;
    }
    return nullptr;
}

int perftSuite(Engine& engine, const char* path, int depth) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    int linesRead = 0, linesRight = 0;
    char line[SUITE_LINE_SIZE];
    PerftSuiteLine entries;
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        linesRead++;
        blankControlCharacters(line);
        readPerftSuiteEntries(line, entries);
        engine.clearHash();
        // A line whose position cannot be read is not right: counting the
        // previous position instead could match by chance.
        if (!engine.setPosition(line, CastlingRules::Chess960)) continue;
        Position pos = engine.position();
        uint64_t nodes = perftCount(pos, depth);
        char counted[32];
        snprintf(counted, sizeof counted, "%llu", (unsigned long long)nodes);
        const char* expected = expectedPerftCount(entries, depth);
        if (expected && strcmp(counted, expected) == 0) linesRight++;
    }
    fclose(file);
    printf("score = %d / %d\n", linesRight, linesRead);
    return 1;
}

int runPerftSuite(Engine& engine, const char* path, int depth) {
    if (depth < 0) depth = 5;
    if (depth < 1 || depth > PERFT_SUITE_MAX_DEPTH) {
        printLine("Perft suite depth must be between 1 and %d", PERFT_SUITE_MAX_DEPTH);
        return 0;
    }
    engine.prepareTool();
    perftSuite(engine, path, depth);
    engine.freeTables();
    return 1;
}
