#include "protocol/session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/movetext.h"
#include "core/console.h"

namespace {

const int OUTPUT_LINE_SIZE = 4096;
const int BEST_MOVE_LINE_SIZE = 256;

// Appends printf-style text to a bounded buffer; text that does not fit is cut.
void appendText(char* buffer, size_t size, size_t& used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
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

// Every move of the line followed by one blank; coordinate text for the
// protocols, long algebraic text for the console.
void pvText(const ProtocolSession& session, const PvLine& line, bool longAlgebraic, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    uint32_t count = line.count < uint32_t(MAX_PLY) ? line.count : uint32_t(MAX_PLY);
    for (uint32_t i = 0; i < count; i++) {
        char move[16];
        Move m = line.entries[i].move;
        if (longAlgebraic) {
            if (m == MOVE_NONE)
                move[0] = '\0';
            else
                moveToLongAlgebraic(m, move);
        } else {
            session.moveText(m, move);
        }
        appendText(out, size, used, "%s ", move);
    }
}

int lineScore(const PvLine& line) { return line.count > 0 ? line.entries[0].score : 0; }

// "cp" or "mate" and the value shown with it.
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

// A search that took no measurable time is shown as 16 ms.
double speedDivisorUs(double elapsedUs) { return elapsedUs == 0.0 ? 16000.0 : elapsedUs; }

int uciMilliseconds(double elapsedUs) {
    return elapsedUs == 0.0 ? 16 : int(elapsedUs * 0.001);
}

int uciNodesPerSecond(uint64_t nodes, double elapsedUs) {
    return int32_t(int64_t(double(nodes) * 1000000.0 / speedDivisorUs(elapsedUs)));
}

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

char consoleBoundChar(Bound bound) {
    if (bound == Bound::Upper) return '-';
    if (bound == Bound::Lower) return '+';
    return ' ';
}

int consoleSpeed(uint64_t nodes, double elapsedUs) {
    return int(float(double(nodes) * 1000.0 / speedDivisorUs(elapsedUs)));
}

// Time, nodes, speed, score and moves: the part every console line shares.
// (A blank flag on an unsigned conversion has no effect, so "%12llu" prints
// what "% 12llu" would.)
void consoleTail(const ProtocolSession& session, const PvLine& line, uint64_t nodes, double elapsedUs, char* out,
                 size_t size) {
    char clock[32], score[32], moves[OUTPUT_LINE_SIZE];
    formatClock(clock, elapsedUs);
    consoleScoreText(lineScore(line), score, sizeof score);
    pvText(session, line, true, moves, sizeof moves);
    // A line longer than the buffer is cut.
    if (snprintf(out, size, "%s %12llu %6d %7s %s", clock, (unsigned long long)nodes,
                 consoleSpeed(nodes, elapsedUs), score, moves) < 0)
        out[0] = '\0';
}

void xboardThinkingLine(const ProtocolSession& session, int depth, const PvLine& line, uint64_t nodes,
                        double elapsedUs) {
    char moves[OUTPUT_LINE_SIZE];
    pvText(session, line, false, moves, sizeof moves);
    printLine("%d %d %d %llu %s", depth, lineScore(line), int(elapsedUs * 0.0001),
              (unsigned long long)nodes, moves);
}

}  // namespace

// A search that ends without a move of its own announces the null move.
void ProtocolSession::moveText(Move m, char* out) const {
    if (m == MOVE_NONE)
        strcpy(out, "0000");
    else
        moveToText(engine.position(), m, castlingText(), out);
}

void ProtocolSession::onDepth(int depth) {
    if (mode == ProtocolMode::Uci && !engine.reportsEveryBound()) printLine("info depth %d", depth);
}

void ProtocolSession::onCurrentMove(Move m, int number) {
    if (!showThinking || mode != ProtocolMode::Uci) return;
    char move[16];
    moveText(m, move);
    printLine("info currmove %s currmovenumber %d", move, number);
}

// A single line (index 0) and the lines of a several-line search (index from
// 1) differ only in the UCI "multipv" field and the console's indent.
void ProtocolSession::onPv(int index, int depth, const PvLine& line, uint64_t nodes, int selDepth,
                           Bound bound, double elapsedUs) {
    if (!showThinking) return;
    if (mode == ProtocolMode::Uci) {
        char moves[OUTPUT_LINE_SIZE];
        pvText(*this, line, false, moves, sizeof moves);
        int value;
        const char* kind = uciScoreKind(lineScore(line), &value);
        char prefix[32] = "";
        if (index > 0) snprintf(prefix, sizeof prefix, "multipv %d ", index);
        printLine("info %sdepth %d seldepth %d score %s %d %stime %d nodes %llu nps %d pv %s", prefix,
                  depth, selDepth, kind, value, uciBoundText(bound), uciMilliseconds(elapsedUs),
                  (unsigned long long)nodes, uciNodesPerSecond(nodes, elapsedUs), moves);
    } else if (mode == ProtocolMode::Xboard) {
        xboardThinkingLine(*this, depth, line, nodes, elapsedUs);
    } else if (engine.reportsEveryBound()) {
        char tail[OUTPUT_LINE_SIZE];
        consoleTail(*this, line, nodes, elapsedUs, tail, sizeof tail);
        if (index <= 1)
            printLine("%2d/%-2u%c %s", depth, unsigned(selDepth), consoleBoundChar(bound), tail);
        else
            printLine("       %s", tail);
    }
}

void ProtocolSession::onSearchDone(StopReason reason) {
    if (reason == StopReason::Abort) {
        if (newGamePending) {
            // The new game that arrived during the search starts now.
            newGamePending = false;
            startNewGame();
            infiniteSearch = false;
            xboard.resetCounters();
            return;
        }
        if (infiniteSearch) {
            infiniteSearch = false;
            if (mode == ProtocolMode::Uci) {
                char move[16];
                moveText(engine.bestMove(), move);
                printLine("bestmove %s", move);
            }
            return;
        }
    } else if (reason == StopReason::PonderEnd) {
        if (!ponderEnabled) {
            ponderRequested = false;
            return;
        }
        if (mode == ProtocolMode::Uci) {
            char move[16];
            moveText(engine.bestMove(), move);
            printLine("bestmove %s", move);
        } else if (mode == ProtocolMode::Xboard) {
            // The opponent's real move, received while pondering on another one.
            // It is consumed here so that a later ponder stop cannot replay it.
            char text[sizeof xboard.pendingUserMove + 1];
            memcpy(text, xboard.pendingUserMove, sizeof xboard.pendingUserMove);
            text[sizeof xboard.pendingUserMove] = '\0';
            xboard.pendingUserMove[0] = '\0';
            followWithSearch(text, false);
        }
        return;
    }

    if (engine.reportsEveryBound()) return;
    if (mode != ProtocolMode::Uci && mode != ProtocolMode::Xboard) return;
    bool uci = mode == ProtocolMode::Uci;

    // Xboard has no text for "no move": a search without a move of its own
    // announces nothing there.
    if (!uci && engine.bestMove() == MOVE_NONE) {
        predictedMove = MOVE_NONE;
        return;
    }

    char line[BEST_MOVE_LINE_SIZE];
    char move[16];
    size_t used = 0;
    line[0] = '\0';
    moveText(engine.bestMove(), move);
    appendText(line, sizeof line, used, "%s%s", uci ? "bestmove " : "move ", move);

    if (ponderEnabled) {
        predictedMove = engine.ponderMove();
        if (uci && engine.ponderMove() != MOVE_NONE) {
            moveText(engine.ponderMove(), move);
            appendText(line, sizeof line, used, " ponder %s", move);
        }
    } else {
        predictedMove = MOVE_NONE;
    }

    if (!uci && reason == StopReason::Limit && xboard.levelMoves != 0) {
        xboard.movesLeft -= 1;
        if (xboard.movesLeft == 0) xboard.movesLeft = xboard.levelMoves;
    }

    printLine("%s", line);

    if (!uci && ponderEnabled && predictedMove != MOVE_NONE) {
        ponderRequested = false;
        moveText(predictedMove, move);
        printLine("Hint: %s", move);
        followWithSearch(move, true);
    }
}
