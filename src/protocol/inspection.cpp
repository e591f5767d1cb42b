#include "protocol/inspection.h"

#include <cstring>

#include "board/fen.h"
#include "board/perft.h"
#include "core/console.h"
#include "core/text.h"
#include "engine/perft_report.h"
#include "protocol/session_state.h"

namespace {

const int FEN_TEXT_SIZE = 256;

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

bool answerInspectionQuery(const SessionState& session, const char* line) {
    const Engine& engine = session.engine;
    if (startsWith(line, "printBoard")) {
        printBoard(engine.position());
    } else if (startsWith(line, "eval")) {
        printLine("eval = %.2f", session.engine.evaluate() / 100.0);
    } else if (startsWith(line, "printHashKey")) {
        printLine("%016llx", (unsigned long long)engine.position().key);
    } else if (startsWith(line, "printFEN")) {
        char fen[FEN_TEXT_SIZE];
        writeFEN(engine.position(), fen, session.fenStyle());
        printLine("%s", fen);
    } else {
        return false;
    }
    return true;
}

bool answerInspectionCommand(SessionState& session, const char* line, ToolWord toolWord) {
    for (const PerftTool& tool : PERFT_TOOLS) {
        if (!namesTool(line, tool.word, toolWord)) continue;
        const char* blank = strchr(line, ' ');
        if (blank) tool.run(session.engine, readNumber(blank + 1));
        return true;
    }
    if (equals(line, "bench")) {
        session.runBenchCommand();
        return true;
    }
    return answerInspectionQuery(session, line);
}

void printPositionReport(const SessionState& session) {
    const Position& pos = session.engine.position();
    printBoard(pos);
    char fen[FEN_TEXT_SIZE];
    writeFEN(pos, fen, session.fenStyle());
    printLine("Fen: %s", fen);
    printLine("Key: %016llx", (unsigned long long)pos.key);
}

void printRootPerft(const SessionState& session, int depth) {
    if (depth < 1 || depth > MAX_PERFT_DEPTH) {
        printLine("Perft depth must be between 1 and %d", MAX_PERFT_DEPTH);
        return;
    }
    Position pos = session.engine.position();
    RootMoveCount counts[MAX_MOVES];
    const int found = perftRootCounts(pos, depth, counts);
    uint64_t total = 0;
    for (int i = 0; i < found; i++) {
        char text[16];
        session.moveText(counts[i].move, text);
        printLine("%s: %llu", text, (unsigned long long)counts[i].count);
        total += counts[i].count;
    }
    printLine("\nNodes searched: %llu", (unsigned long long)total);
}
