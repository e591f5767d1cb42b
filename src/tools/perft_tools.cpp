// The command-line perft tools: prepare the engine, set the position, report.
#include "tools/perft_tools.h"

#include "core/console.h"
#include "core/text.h"
#include "engine/perft_report.h"
#include "search/game.h"

namespace {

typedef int (*Report)(Search&, int);

int runTool(Engine& engine, const char* depthText, const char* fen, Report report) {
    Search& s = engine.search;
    engine.prepareTool();
    int result = 0;
    // Chess960 rules read a standard record as before and tell a Chess960 one by its castling field.
    if (fen && !setPositionFromFEN(s, fen, CastlingRules::Chess960)) {
        printLine("Bad FEN string !");
    } else {
        result = report(s, readNumber(depthText));
    }
    engine.freeTables();
    return result;
}

}  // namespace

int perftTool(Engine& engine, const char* depthText, const char* fen) {
    return runTool(engine, depthText, fen, runPerftReport);
}
int perftDetailedTool(Engine& engine, const char* depthText, const char* fen) {
    return runTool(engine, depthText, fen, runPerftDetailedReport);
}
int divideTool(Engine& engine, const char* depthText, const char* fen) {
    return runTool(engine, depthText, fen, runDivideReport);
}
