#include "protocol/report_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/movetext.h"
#include "core/console.h"

namespace {

// A search that took no measurable time is shown as 16 ms.
double speedDivisorUs(double elapsedUs) { return elapsedUs == 0.0 ? 16000.0 : elapsedUs; }

void consoleScoreText(int score, char* out, size_t size) {
    if (score > MATE_BOUND - 1)
        snprintf(out, size, "+M%d", mateInMoves(score));
    else if (score < -(MATE_BOUND - 1))
        snprintf(out, size, "-M%d", (score + MATE_VALUE) / 2);
    else if (score >= 0)
        snprintf(out, size, "+%.2f", score * 0.01);
    else
        snprintf(out, size, "%.2f", score * 0.01);
}

int consoleSpeed(uint64_t nodes, double elapsedUs) {
    return int(float(double(nodes) * 1000.0 / speedDivisorUs(elapsedUs)));
}

}  // namespace

void appendText(char* buffer, size_t size, size_t& used, const char* format, ...) {
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    if (n < 0) return;
    used += size_t(n);
    if (used >= size) used = size - 1;
}

void pvText(const PvLine& line, const Position& root, CastlingText castling, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    uint32_t count = line.count < uint32_t(MAX_PLY) ? line.count : uint32_t(MAX_PLY);
    for (uint32_t i = 0; i < count; i++) {
        char move[16];
        const Move m = line.entries[i].move;
        if (m == MOVE_NONE)
            strcpy(move, "0000");
        else
            moveToText(root, m, castling, move);
        appendText(out, size, used, "%s ", move);
    }
}

// The console's form: every move in long algebraic form.
static void longAlgebraicText(const PvLine& line, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    uint32_t count = line.count < uint32_t(MAX_PLY) ? line.count : uint32_t(MAX_PLY);
    for (uint32_t i = 0; i < count; i++) {
        char move[16] = "";
        const Move m = line.entries[i].move;
        if (m != MOVE_NONE) moveToLongAlgebraic(m, move);
        appendText(out, size, used, "%s ", move);
    }
}

void printBenchReport(const BenchResult& result) {
    double seconds = result.elapsedUs > 0 ? result.elapsedUs / 1000000.0 : 0.0;
    printLine("Positions searched: %d at depth %d", result.positions, result.depth);
    printLine("Nodes searched: %llu", (unsigned long long)result.nodes);
    printLine("Time: %.3f s", seconds);
    printLine("Nodes/second: %llu", (unsigned long long)result.nodesPerSecond());
}

int lineScore(const PvLine& line) { return line.count > 0 ? line.entries[0].score : 0; }

const char* uciScoreKind(int score, int* value) {
    if (score > MATE_BOUND - 1) {
        *value = mateInMoves(score);
        return "mate";
    }
    if (score < -(MATE_BOUND - 1)) {
        *value = -((score + MATE_VALUE) / 2);
        return "mate";
    }
    *value = score;
    return "cp";
}

const char* uciBoundText(Bound bound) {
    if (bound == Bound::Upper) return "upperbound ";
    if (bound == Bound::Lower) return "lowerbound ";
    return "";
}

int uciMilliseconds(double elapsedUs) {
    return elapsedUs == 0.0 ? 16 : int(elapsedUs * 0.001);
}

int uciNodesPerSecond(uint64_t nodes, double elapsedUs) {
    return int32_t(int64_t(double(nodes) * 1000000.0 / speedDivisorUs(elapsedUs)));
}

char consoleBoundChar(Bound bound) {
    if (bound == Bound::Upper) return '-';
    if (bound == Bound::Lower) return '+';
    return ' ';
}

// Time, nodes, speed, score and moves: the part every console line shares.
// (A blank flag on an unsigned conversion has no effect, so "%12llu" prints
// what "% 12llu" would.)
void consoleTail(const PvLine& line, uint64_t nodes, double elapsedUs, char* out, size_t size) {
    char clock[32], score[32], moves[OUTPUT_LINE_SIZE];
    formatClock(clock, elapsedUs);
    consoleScoreText(lineScore(line), score, sizeof score);
    longAlgebraicText(line, moves, sizeof moves);
    // A line longer than the buffer is cut.
    if (snprintf(out, size, "%s %12llu %6d %7s %s", clock, (unsigned long long)nodes,
                 consoleSpeed(nodes, elapsedUs), score, moves) < 0)
        out[0] = '\0';
}


void optionNoteText(const OptionResult& result, char* out, size_t size) {
    switch (result.note) {
    case OptionNote::None:
        out[0] = '\0';
        break;
    case OptionNote::HashSize:
        snprintf(out, size, "Hash %u MB: the largest table the free memory holds (%u MB asked)", result.takenMb,
                 result.askedMb);
        break;
    case OptionNote::BookNotFound:
        snprintf(out, size, "book file not found");
        break;
    }
}
