// The bench: fixed-depth searches of a fixed set of positions. Its node total
// is the search's signature: any change to what the search does changes it,
// and every build gives the same total.
#pragma once

#include <cstdint>

#include "engine/engine.h"

struct BenchResult {
    int positions;
    int depth;
    uint64_t nodes;
    double elapsedUs;

    // Nodes per second over the whole run (0 when no time was measured).
    uint64_t nodesPerSecond() const {
        const double seconds = elapsedUs > 0 ? elapsedUs / 1000000.0 : 0.0;
        return seconds > 0 ? uint64_t(double(nodes) / seconds) : 0;
    }
};

const int BENCH_DEPTH = 8;

// Searches every bench position from a new game with the engine's current
// tables and settings (each search reporting `lines`), silently, and leaves
// a new game behind.
BenchResult runBench(Engine& engine, int depth = BENCH_DEPTH, SearchLines lines = SearchLines::AsSet);
