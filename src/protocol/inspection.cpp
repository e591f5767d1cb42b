#include "protocol/inspection.h"

#include <cstring>

#include "board/fen.h"
#include "core/console.h"
#include "core/text.h"
#include "engine/bench.h"
#include "engine/perft_report.h"
#include "eval/evaluate.h"
#include "protocol/session.h"

namespace {

struct PerftTool {
    const char* word;
    int (*run)(Search&, int);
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

bool answerInspectionCommand(ProtocolSession& session, Search& s, const char* line, ToolWord toolWord) {
    for (const PerftTool& tool : PERFT_TOOLS) {
        if (!namesTool(line, tool.word, toolWord)) continue;
        const char* blank = strchr(line, ' ');
        if (blank && !s.searching) tool.run(s, readNumber(blank + 1));
        return true;
    }
    if (equals(line, "bench")) {
        if (!s.searching) printBenchReport(runBench(session.engine));
    } else if (startsWith(line, "printBoard")) {
        printBoard(s.pos);
    } else if (startsWith(line, "eval")) {
        printLine("eval = %.2f", s.eval.evaluate(s.pos, -MATE_VALUE, MATE_VALUE) / 100.0);
    } else if (startsWith(line, "printHashKey")) {
        printLine("%016llx", (unsigned long long)s.pos.key);
    } else if (startsWith(line, "printFEN")) {
        char fen[256];
        writeFEN(s.pos, fen, session.fenStyle());
        printLine("%s", fen);
    } else {
        return false;
    }
    return true;
}
