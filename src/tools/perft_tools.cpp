// The command-line perft tools: prepare the engine, set the position, report.
#include "tools/perft_tools.h"

#include "core/console.h"
#include "core/text.h"
#include "engine/perft_report.h"

namespace {

typedef int (*Report)(const Engine&, int);

int runTool(Engine& engine, const char* depthText, const char* fen, Report report) {
    engine.prepareTool();
    int result = 0;
    // Chess960 rules read a standard record as before and tell a Chess960 one by its castling field.
    if (fen && !engine.setPosition(fen, CastlingRules::Chess960)) {
        printLine("Bad FEN string !");
    } else {
        result = report(engine, readNumber(depthText));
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
