// The perft commands' reports: counts with the time they took and the speed.
#include "engine/perft_report.h"

#include "board/move.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "core/console.h"

namespace {

bool depthAllowed(int depth, int lowest) {
    if (depth >= lowest && depth <= MAX_PERFT_DEPTH) return true;
    printLine("Perft depth must be between %d and %d", lowest, MAX_PERFT_DEPTH);
    return false;
}

// Speed as an integer rate; an elapsed time of 0 counts as 16 ms.
int rate(uint64_t count, double elapsedUs, double scale) {
    if (elapsedUs <= 0) elapsedUs = 16000;
    return int(double(count) * scale / elapsedUs);
}

}  // namespace

int runPerftReport(const Engine& engine, int depth) {
    if (!depthAllowed(depth, 0)) return 0;
    Position pos = engine.position();
    timeval start = currentTime();
    uint64_t nodes = perftCount(pos, depth);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printLine("Depth %d", depth);
    printLine("Nodes = %llu", (unsigned long long)nodes);
    printLine("Time = %s", clock);
    printLine("Speed = %d", rate(nodes, elapsed, 1000000.0));
    return 1;
}

int runPerftDetailedReport(const Engine& engine, int depth) {
    if (!depthAllowed(depth, 1)) return 0;
    Position pos = engine.position();
    timeval start = currentTime();
    PerftDetails d = perftDetailedCount(pos, depth);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printLine("Depth %d", depth);
    printLine("Nodes = %llu", (unsigned long long)d.nodes);
    printLine("Nodes captures = %llu", (unsigned long long)d.captures);
    printLine("Nodes e.p = %llu", (unsigned long long)d.enPassants);
    printLine("Nodes check = %llu", (unsigned long long)d.checks);
    printLine("Nodes mate = %llu", (unsigned long long)d.mates);
    printLine("Nodes promotion = %llu", (unsigned long long)d.promotions);
    printLine("Time = %s", clock);
    printLine("Speed = %d", rate(d.nodes, elapsed, 1000.0));
    return 1;
}

int runDivideReport(const Engine& engine, int depth) {
    if (!depthAllowed(depth, 0)) return 0;
    RootMoveCount results[MAX_MOVES];
    Position pos = engine.position();
    timeval start = currentTime();
    const int found = perftRootCounts(pos, depth, results);
    double elapsed = elapsedMicroseconds(start);
    uint64_t total = 0;
    for (int i = 0; i < found; i++) {
        char text[16];
        moveToLongAlgebraic(results[i].move, text);
        printLine("%10s : %16llu", text, (unsigned long long)results[i].count);
        total += results[i].count;
    }
    char clock[32];
    formatClock(clock, elapsed);
    printLine("\n     total : %16llu", (unsigned long long)total);
    printLine("\nTime = %s", clock);
    printLine("Speed = %d", rate(total, elapsed, 1000000.0));
    return 1;
}

