#include "tools/testsuite.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Standard output, or the text a share of a suite spread over a cluster
// collects for the first process to print.
void emit(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void emit(std::string* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[OUTPUT_LINE_SIZE + 4 * SUITE_LINE_SIZE];
    vsnprintf(buffer, sizeof buffer, format, args);
    if (text)
        *text += buffer;
    else
        fputs(buffer, stdout);
    va_end(args);
}

void testOperation(Engine& engine, ConsoleListener& listener, const SearchLimits& limits, const char* line,
                   const EpdOperation& op, SuiteCounters& c) {
    std::string* text = listener.capture;
    emit(text, "-------------------------------------------------------------------------------\n");
    emit(text, "%s %s %s; id %s;\n\n", op.position, op.avoid ? "am" : "bm", op.expected, op.identifier);

    engine.clearHash();
    if (!engine.setPosition(op.position)) {
        emit(text, "ERROR : bad FEN !\n");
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

    const Game& game = engine.game();
    if (game.ply == 0) {
        emit(text, "no result !");
        c.failedLines += line;
        return;
    }
    c.totalNodes += engine.searchedNodes();
    const Move played = game.moves[game.ply - 1].move;
    char san[8];
    moveToSan(played, legal, legalCount, san);
    char longAlgebraic[16];
    moveToLongAlgebraic(played, longAlgebraic);

    bool found = strstr(op.expected, san) || strstr(op.expected, longAlgebraic);
    bool ok = found != op.avoid;
    emit(text, "result => '%s' : %s\n", san, ok ? "ok" : "bad");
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

void ConsoleListener::onPv(const PvReport& report) {
    char tail[OUTPUT_LINE_SIZE];
    consoleTail(report.line, report.nodes, report.elapsedUs, tail, sizeof tail);
    if (report.index <= 1)
        emit(capture, "%2d/%-2u%c %s\n", report.depth, unsigned(report.selDepth), consoleBoundChar(report.bound),
             tail);
    else
        emit(capture, "       %s\n", tail);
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

namespace {

// Every operation of one suite line, counted into `c`.
void testLine(Engine& engine, ConsoleListener& listener, const SearchLimits& limits, const char* line,
              SuiteCounters& c) {
    const char* scan = line;
    while (const char* op = findOperation(scan)) {
        EpdOperation operation;
        scan = readOperation(line, op, operation);
        testOperation(engine, listener, limits, line, operation, c);
    }
}

void printSuiteHeader(const char* path) {
    printf("%s version %s\n\n", version::ENGINE_NAME, version::NUMBER);
    printf("Test suite : %s\n\n", path);
}

SearchLimits suiteLimits(double secondsPerPosition) {
    if (secondsPerPosition < 0) secondsPerPosition = 5.0;
    SearchLimits limits;
    limits.mode = LimitMode::MoveTime;
    // The time is taken in single precision; the product is kept in 64 bits
    // so that long times per position do not wrap.
    float microseconds = float(secondsPerPosition) * 1000000.0f;
    const float longest = 9.0e15f;
    limits.moveTimeUs = microseconds < longest ? int64_t(microseconds) : int64_t(longest);
    return limits;
}

// A suite spread over a cluster: each searched line goes to the first
// process as one message (this header, the line's text, its failed line),
// and each process ends its share with the count of lines it searched (-1:
// it could not read the file).
const int TAG_SUITE_LINE = 100;
const int TAG_SUITE_END = 101;

struct SharedLineHeader {
    int32_t index;
    int32_t solved;
    uint64_t nodes;
    uint32_t depthMin, depthMax, depthSum;
    uint32_t textBytes, failedBytes;
};

// One searched line of the suite, as the first process keeps it until it is
// its turn to be printed.
struct LineReport {
    bool done = false;
    std::string text;
    SuiteCounters counters;
};

void postWhenFree(ClusterTransport& transport, int to, int tag, const void* data, int bytes) {
    while (!transport.post(to, tag, data, bytes)) {
        transport.progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Searches line `index` of the suite into its report (lines captured).
void searchShare(Engine& engine, const SearchLimits& limits, const char* line, LineReport& report) {
    ConsoleListener listener;
    listener.capture = &report.text;
    report.text.reserve(CLUSTER_MESSAGE_BYTES);
    testLine(engine, listener, limits, line, report.counters);
    report.done = true;
}

void sendShare(ClusterTransport& transport, int index, const LineReport& report) {
    static char message[CLUSTER_MESSAGE_BYTES];
    const SuiteCounters& c = report.counters;
    SharedLineHeader header = {index, c.solvedCount, c.totalNodes, c.depthMin, c.depthMax, c.depthSum, 0, 0};
    const size_t room = sizeof message - sizeof header;
    header.failedBytes = uint32_t(std::min(c.failedLines.size(), room));
    header.textBytes = uint32_t(std::min(report.text.size(), room - header.failedBytes));
    memcpy(message, &header, sizeof header);
    memcpy(message + sizeof header, report.text.data(), header.textBytes);
    memcpy(message + sizeof header + header.textBytes, c.failedLines.data(), header.failedBytes);
    postWhenFree(transport, 0, TAG_SUITE_LINE, message,
                 int(sizeof header + header.textBytes + header.failedBytes));
}

}  // namespace

int testSuite(Engine& engine, const SearchLimits& limits, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    ConsoleListener listener;
    engine.setReportEveryBound(true);
    printSuiteHeader(path);
    timeval start = currentTime();

    SuiteCounters counters;
    char line[SUITE_LINE_SIZE];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        counters.positionCount++;
        testLine(engine, listener, limits, line, counters);
    }

    printSummary(counters, elapsedMicroseconds(start));
    fclose(file);
    engine.setReportEveryBound(false);
    return 1;
}

int runTestSuite(Engine& engine, const char* path, double secondsPerPosition) {
    engine.prepareTool();
    testSuite(engine, suiteLimits(secondsPerPosition), path);
    engine.freeTables();
    return 1;
}

int runTestSuiteSpread(Engine& engine, const char* path, double secondsPerPosition, ClusterTransport& transport) {
    const int rank = transport.rank(), size = transport.size();
    const SearchLimits limits = suiteLimits(secondsPerPosition);
    std::vector<std::string> lines;
    FILE* file = fopen(path, "rt");
    const bool readable = file != nullptr;
    if (file) {
        char line[SUITE_LINE_SIZE];
        while (readSuiteLine(file, line))
            if (!isBlankSuiteLine(line)) lines.push_back(line);
        fclose(file);
    }
    engine.prepareTool();
    engine.setReportEveryBound(true);

    if (rank != 0) {
        int32_t searched = readable ? 0 : -1;
        for (size_t i = size_t(rank); i < lines.size(); i += size_t(size)) {
            LineReport report;
            searchShare(engine, limits, lines[i].c_str(), report);
            sendShare(transport, int(i), report);
            searched++;
        }
        postWhenFree(transport, 0, TAG_SUITE_END, &searched, int(sizeof searched));
        while (!transport.progress()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine.setReportEveryBound(false);
        engine.freeTables();
        return 1;
    }

    // The first process: its own share, the others' as they come, each line
    // printed as soon as those before it are.
    if (readable) printSuiteHeader(path);
    const timeval start = currentTime();
    std::vector<LineReport> reports(lines.size());
    SuiteCounters total;
    size_t printed = 0;
    int ended = 0;
    std::vector<int> unread;  // the processes that could not read the file
    std::unique_ptr<char[]> message(new char[CLUSTER_MESSAGE_BYTES]);
    auto takeMessages = [&] {
        int from, tag, bytes;
        while (transport.receive(&from, &tag, message.get(), &bytes)) {
            if (tag == TAG_SUITE_END && bytes == int(sizeof(int32_t))) {
                int32_t searched;
                memcpy(&searched, message.get(), sizeof searched);
                if (searched < 0) unread.push_back(from);
                ended++;
            } else if (tag == TAG_SUITE_LINE && bytes >= int(sizeof(SharedLineHeader))) {
                SharedLineHeader header;
                memcpy(&header, message.get(), sizeof header);
                if (header.index < 0 || size_t(header.index) >= reports.size() ||
                    sizeof header + header.textBytes + header.failedBytes != size_t(bytes))
                    continue;
                LineReport& report = reports[size_t(header.index)];
                const char* text = message.get() + sizeof header;
                report.text.assign(text, header.textBytes);
                report.counters.solvedCount = header.solved;
                report.counters.totalNodes = header.nodes;
                report.counters.depthMin = header.depthMin;
                report.counters.depthMax = header.depthMax;
                report.counters.depthSum = header.depthSum;
                report.counters.failedLines.assign(text + header.textBytes, header.failedBytes);
                report.done = true;
            }
        }
    };
    auto printReady = [&] {
        for (; printed < reports.size() && reports[printed].done; printed++) {
            const LineReport& report = reports[printed];
            fputs(report.text.c_str(), stdout);
            const SuiteCounters& c = report.counters;
            total.positionCount++;
            total.solvedCount += c.solvedCount;
            total.totalNodes += c.totalNodes;
            total.depthSum += c.depthSum;
            if (c.depthMin < total.depthMin) total.depthMin = c.depthMin;
            if (c.depthMax > total.depthMax) total.depthMax = c.depthMax;
            total.failedLines += c.failedLines;
            fflush(stdout);
        }
    };
    for (size_t i = 0; i < lines.size(); i += size_t(size)) {
        searchShare(engine, limits, lines[i].c_str(), reports[i]);
        takeMessages();
        printReady();
    }
    while (ended < size - 1) {
        takeMessages();
        printReady();
        if (ended < size - 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The shares of processes that could not read the file.
    for (int from : unread)
        for (size_t i = size_t(from); i < lines.size(); i += size_t(size)) {
            searchShare(engine, limits, lines[i].c_str(), reports[i]);
            printReady();
        }
    if (readable) printSummary(total, elapsedMicroseconds(start));
    engine.setReportEveryBound(false);
    engine.freeTables();
    return 1;
}
