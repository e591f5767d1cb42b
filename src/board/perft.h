// Perft counters and their timed reports.
#pragma once

#include <cstdint>

struct Search;

uint64_t perftCount(Search& s, int depth);

struct PerftDetails {
    uint64_t nodes, captures, enPassants, checks, mates, promotions;
};
PerftDetails perftDetailedCount(Search& s, int depth);

int runPerftReport(Search& s, int depth);
int runPerftDetailedReport(Search& s, int depth);
int runDivideReport(Search& s, int depth);

// Command-line tools "-perft", "-perftd", "-divide"; fen may be null.
int perftTool(const char* depthText, const char* fen);
int perftDetailedTool(const char* depthText, const char* fen);
int divideTool(const char* depthText, const char* fen);
