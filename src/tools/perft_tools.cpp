// The command-line perft tools: prepare the engine, set the position, report.
#include <cstdlib>

#include "board/fen.h"
#include "board/perft.h"
#include "protocol/reporting.h"
#include "search/tt.h"
#include "core/console.h"
#include "protocol/session.h"

namespace {

typedef int (*Report)(Search&, int);

int runTool(const char* depthText, const char* fen, Report report) {
    Search& s = engine;
    prepareTool(s);
    int result = 0;
    if (fen && !setPositionFromFEN(s, fen)) {
        printLine("Bad FEN string !");
    } else {
        result = report(s, readNumber(depthText));
    }
    ttFree(s);
    return result;
}

}  // namespace

int perftTool(const char* depthText, const char* fen) { return runTool(depthText, fen, runPerftReport); }
int perftDetailedTool(const char* depthText, const char* fen) { return runTool(depthText, fen, runPerftDetailedReport); }
int divideTool(const char* depthText, const char* fen) { return runTool(depthText, fen, runDivideReport); }
