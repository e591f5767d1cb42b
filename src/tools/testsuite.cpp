#include "tools/testsuite.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movetext.h"
#include "core/console.h"
#include "core/version.h"
#include "protocol/report_text.h"
#include "tools/suitetext.h"

namespace {

// One "am"/"bm" operation cut out of an EPD line.
struct EpdOperation {
    char position[SUITE_LINE_SIZE];  // the text before the operation, trailing space kept
    char expected[SUITE_LINE_SIZE];  // zeros read as the letter O
    char identifier[SUITE_LINE_SIZE];
    bool avoid;                      // "am": finding the move is bad
};

struct SuiteCounters {
    uint32_t positionCount = 0;
    int solvedCount = 0;
    uint64_t totalNodes = 0;
    uint32_t depthMin = 1024;
    uint32_t depthMax = 0;
    uint32_t depthSum = 0;
    std::string failedLines;  // whole input lines, each with its own line break
};

bool atLineEnd(const char* p) { return *p == 0 || *p == '\n'; }

// First "am" or "bm" at or after `from`.
const char* findOperation(const char* from) {
    for (const char* p = from; p[0]; p++)
        if ((p[0] == 'a' || p[0] == 'b') && p[1] == 'm') return p;
    return nullptr;
}

void copyRange(char* out, const char* begin, const char* end) {
    size_t length = size_t(end - begin);
    memcpy(out, begin, length);
    out[length] = 0;
}

// Cuts the operation at `op` out of `line`; returns where scanning goes on
// (after the identifier's closing quote).
const char* readOperation(const char* line, const char* op, EpdOperation& out) {
    copyRange(out.position, line, op);
    out.avoid = op[0] == 'a';

    const char* begin = op + 2;
    if (!atLineEnd(begin)) begin++;  // the space after the operation name
    const char* end = begin;
    while (!atLineEnd(end) && *end != ';') end++;
    copyRange(out.expected, begin, end);
    for (char* p = out.expected; *p; p++)
        if (*p == '0') *p = 'O';

    // The identifier follows `; id "`; a line cut short has none.
    const char* id = end;
    if (*end == ';')
        for (int i = 0; i < 6 && !atLineEnd(id); i++) id++;
    const char* idEnd = id;
    while (!atLineEnd(idEnd) && *idEnd != '"') idEnd++;
    copyRange(out.identifier, id, idEnd);
    return *idEnd == '"' ? idEnd + 1 : idEnd;
}

// Keeps only the moves that do not leave the mover's king attacked.
int keepLegalMoves(Position& pos, const MoveEntry* moves, int count, MoveEntry* legal) {
    int kept = 0;
    for (int i = 0; i < count; i++) {
        makeMove(pos, moves[i].move);
        if (!moverInCheck(pos)) legal[kept++] = moves[i];
        unmakeMove(pos, moves[i].move);
    }
    return kept;
}

void testOperation(Engine& engine, SearchListener& listener, const SearchLimits& limits, const char* line,
                   const EpdOperation& op, SuiteCounters& c) {
    for (int i = 0; i < 79; i++) putchar('-');
    putchar('\n');
    printf("%s %s %s; id %s;\n\n", op.position, op.avoid ? "am" : "bm", op.expected, op.identifier);

    engine.clearHash();
    if (!engine.setPosition(op.position)) {
        printLine("ERROR : bad FEN !");
        c.failedLines += line;
        return;
    }
    MoveEntry generated[MAX_MOVES];
    MoveEntry legal[MAX_MOVES];
    Position pos = engine.position();
    int count = generateMoves(pos, generated, sideInCheck(pos));
    if (count == 0) {
        c.failedLines += line;
        return;
    }
    // SAN names a piece's square only when another legal move competes for the
    // same target; a pinned piece does not.
    int legalCount = keepLegalMoves(pos, generated, count, legal);

    engine.go(limits, false, listener);

    Game& game = engine.gameRecord();
    if (game.ply == 0) {
        printf("no result !");
        c.failedLines += line;
        return;
    }
    c.totalNodes += engine.searchedNodes();
    GameMove& played = game.moves[game.ply - 1];
    moveToSan(played.move, legal, legalCount, played.text);
    char longAlgebraic[16];
    moveToLongAlgebraic(played.move, longAlgebraic);

    bool found = strstr(op.expected, played.text) || strstr(op.expected, longAlgebraic);
    bool ok = found != op.avoid;
    printf("result => '%s' : %s\n", played.text, ok ? "ok" : "bad");
    if (ok) c.solvedCount++;
    else c.failedLines += line;

    uint32_t depth = uint32_t(engine.completedDepth());
    c.depthSum += depth;
    if (depth < c.depthMin) c.depthMin = depth;
    if (depth > c.depthMax) c.depthMax = depth;
}

void printSummary(const SuiteCounters& c, double elapsedUs) {
    char clock[32];
    formatClock(clock, elapsedUs);
    printf("\nTime : %s\n", clock);
    // A blank flag has no effect on an unsigned conversion: "% 8llu" prints as "%8llu".
    printf("\nTotal nodes = %8llu, Speed %d\n", (unsigned long long)c.totalNodes,
           suiteRate(double(c.totalNodes), 1000000.0, elapsedUs));
    uint32_t average = c.positionCount ? c.depthSum / c.positionCount : 0;
    printf("\nDepth min = %u, max = %u, average = %u\n", c.depthMin, c.depthMax, average);
    printf("\nScore = %d / %d\n", c.solvedCount, int(c.positionCount));
    printf("\nBad results : \n\n");
    fputs(c.failedLines.c_str(), stdout);
}

}  // namespace

void ConsoleListener::onPv(int index, int depth, const PvLine& line, uint64_t nodes, int selDepth, Bound bound,
                           double elapsedUs) {
    char tail[OUTPUT_LINE_SIZE];
    consoleTail(line, nodes, elapsedUs, tail, sizeof tail);
    if (index <= 1)
        printLine("%2d/%-2u%c %s", depth, unsigned(selDepth), consoleBoundChar(bound), tail);
    else
        printLine("       %s", tail);
}

void moveToSan(Move move, const MoveEntry* entries, int count, char* out) {
    char* p = out;
    int from = moveFrom(move), to = moveTo(move), piece = movePiece(move);
    if (isCastle(move)) {
        strcpy(out, fileOf(from) <= fileOf(to) ? "O-O" : "O-O-O");
        return;
    }
    if (piece != PAWN) {
        *p++ = PieceLetters[piece];
        bool rival = false, needFile = false, needRank = false;
        for (int i = 0; i < count; i++) {
            Move other = entries[i].move;
            if (movePiece(other) != piece || moveTo(other) != to || moveFrom(other) == from) continue;
            rival = true;
            if (fileOf(moveFrom(other)) == fileOf(from)) needRank = true;
            if (rankOf(moveFrom(other)) == rankOf(from)) needFile = true;
            if (!needFile && !needRank) needFile = true;
        }
        if (rival && needFile) *p++ = char('a' + fileOf(from));
        if (rival && needRank) *p++ = char('1' + rankOf(from));
    }
    if (moveCaptured(move)) {
        if (piece == PAWN) *p++ = char('a' + fileOf(from));
        *p++ = 'x';
    }
    *p++ = char('a' + fileOf(to));
    *p++ = char('1' + rankOf(to));
    if (isEnPassant(move)) {
        memcpy(p, "e.p", 3);
        p += 3;
    }
    if (movePromotion(move)) {
        *p++ = '=';
        *p++ = PieceLetters[movePromotion(move)];
    }
    *p = 0;
}

int testSuite(Engine& engine, const SearchLimits& limits, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    ConsoleListener listener;
    engine.setReportEveryBound(true);
    printf("%s version %s\n\n", version::ENGINE_NAME, version::NUMBER);
    printf("Test suite : %s\n\n", path);
    timeval start = currentTime();

    SuiteCounters counters;
    char line[SUITE_LINE_SIZE];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        counters.positionCount++;
        const char* scan = line;
        while (const char* op = findOperation(scan)) {
            EpdOperation operation;
            scan = readOperation(line, op, operation);
            testOperation(engine, listener, limits, line, operation, counters);
        }
    }

    printSummary(counters, elapsedMicroseconds(start));
    fclose(file);
    engine.setReportEveryBound(false);
    return 1;
}

int runTestSuite(Engine& engine, const char* path, double secondsPerPosition) {
    if (secondsPerPosition < 0) secondsPerPosition = 5.0;
    engine.prepareTool();
    SearchLimits limits;
    limits.mode = LimitMode::MoveTime;
    // The time is taken in single precision; the product is kept in 64 bits
    // so that long times per position do not wrap.
    float microseconds = float(secondsPerPosition) * 1000000.0f;
    const float longest = 9.0e15f;
    limits.moveTimeUs = microseconds < longest ? int64_t(microseconds) : int64_t(longest);
    testSuite(engine, limits, path);
    engine.freeTables();
    return 1;
}
