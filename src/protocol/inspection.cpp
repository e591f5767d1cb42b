#include "protocol/inspection.h"

#include <cstring>

#include "board/fen.h"
#include "core/console.h"
#include "core/text.h"
#include "engine/perft_report.h"
#include "eval/evaluate.h"
#include "protocol/session.h"

namespace {

struct PerftTool {
    const char* word;
    int (*run)(const Engine&, int);
};

// "perftd" before "perft", which begins it.
const PerftTool PERFT_TOOLS[] = {
    {"perftd", runPerftDetailedReport},
    {"perft", runPerftReport},
    {"divide", runDivideReport},
};

bool namesTool(const char* line, const char* word, ToolWord toolWord) {
    if (!startsWith(line, word)) return false;
    return toolWord == ToolWord::Prefix || line[strlen(word)] == ' ';
}

}  // namespace

bool answerInspectionCommand(ProtocolSession& session, const char* line, ToolWord toolWord) {
    Engine& engine = session.engine;
    for (const PerftTool& tool : PERFT_TOOLS) {
        if (!namesTool(line, tool.word, toolWord)) continue;
        const char* blank = strchr(line, ' ');
        if (blank && !engine.searching()) tool.run(engine, readNumber(blank + 1));
        return true;
    }
    if (equals(line, "bench")) {
        session.runBenchCommand();
    } else if (startsWith(line, "printBoard")) {
        printBoard(engine.position());
    } else if (startsWith(line, "eval")) {
        printLine("eval = %.2f", engine.evaluate() / 100.0);
    } else if (startsWith(line, "printHashKey")) {
        printLine("%016llx", (unsigned long long)engine.position().key);
    } else if (startsWith(line, "printFEN")) {
        char fen[256];
        writeFEN(engine.position(), fen, session.fenStyle());
        printLine("%s", fen);
    } else {
        return false;
    }
    return true;
}
