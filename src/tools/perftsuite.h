// The perft suite: count every position of a file at one depth and compare
// with the count the line gives for that depth.
#pragma once

#include "engine/engine.h"

const int PERFT_SUITE_MAX_DEPTH = 127;

// A negative depth means 5; a depth outside 1..127 is refused with a message
// (returns 0). Otherwise prepares the engine, runs the suite, frees the
// tables and returns 1.
int runPerftSuite(Engine& engine, const char* path, int depth);

// 0 when the file cannot be opened (nothing printed), else 1 after "score = ".
int perftSuite(Engine& engine, const char* path, int depth);

// The expected entries of one suite line: ";D<depth> <count>" each.
const int PERFT_SUITE_MAX_ENTRIES = 16;
struct PerftSuiteLine {
    char entries[PERFT_SUITE_MAX_ENTRIES][256];  // "D1 20", as written
    int entryCount;
};

// Splits the entries off a line (control characters already blanked). Entries
// past the sixteenth are ignored.
void readPerftSuiteEntries(const char* line, PerftSuiteLine& out);

// The count text the line gives for `depth`, or null when it has none.
const char* expectedPerftCount(const PerftSuiteLine& line, int depth);
