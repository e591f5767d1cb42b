#include "protocol/uci.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "protocol/reporting.h"
#include "search/state.h"
#include "search/strength.h"
#include "search/tt.h"
#include "core/config.h"
#include "core/console.h"
#include "protocol/session.h"

namespace {

const int VALUE_SIZE = 256;
const int DEFAULT_HASH_MB = 32;
const int MAX_LINES = 32;
const int DEFAULT_ELO = 2600;
const int LOWEST_ELO = 1000;
const int DEEPEST_ITERATION = 127;  // iteration depths beyond it do not fit the table

bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Decimal number with strtol semantics (unparsable text reads as 0), held
// in 64 bits; text beyond that range saturates.
long long readNumber(const char* text) { return strtoll(text, nullptr, 10); }

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

long long clampRange(long long v, long long low, long long high) {
    return v < low ? low : (v > high ? high : v);
}

void printBestMoveLine(const Search& s) {
    char best[16], ponder[16];
    if (s.bestMove == MOVE_NONE)
        strcpy(best, "0000");
    else
        moveToCoordinate(s.bestMove, best);
    if (s.ponderMove == MOVE_NONE) {
        printLine("bestmove %s", best);
    } else {
        moveToCoordinate(s.ponderMove, ponder);
        printLine("bestmove %s ponder %s", best, ponder);
    }
}

void identify(Search& s) {
    printLine("id name Vaskor %s %s", "1.7", platformName);
    printLine("id author Orlemund");
    printLine("option name Hash type spin default %d min %d max %d", DEFAULT_HASH_MB, 1, 8192);
    printLine("option name Ponder type check default false");
    printLine("option name OwnBook type check default false");
    printLine("option name Book File type string default vaskoropenbook.bin");
    printLine("option name Clear Hash type button");
    printLine("option name MultiPV type spin default 1 min 1 max %d", MAX_LINES);
    printLine("option name UCI_LimitStrength type check default false");
    printLine("option name UCI_Elo type spin default %d min %d max %d", DEFAULT_ELO, LOWEST_ELO,
              DEFAULT_ELO);

    initTables(s, DEFAULT_HASH_MB);
    newGame(s);
    infiniteSearch = 0;

    loadConfiguredBook(s);
    printLine("uciok");
}

// A position line longer than the input buffer arrives in pieces (long
// games): its move list goes on in the next pieces, and a move cut at the
// end of one piece is finished by the next. After a rejected move, or when
// the position itself was not taken, the rest of the line is dropped.
enum { NoContinuation, MoreMoves, RestIgnored };
int positionContinuation = NoContinuation;
char heldMoveText[16];  // the last word of the previous piece

bool playMoveList(Search& s, const char* moves) {
    char rejected[16];
    rejected[0] = '\0';
    if (applyCoordinateMoveList(s, moves, rejected)) return true;
    printLine("info string invalid move %s", rejected);
    return false;
}

void applyMoves(Search& s, const char* moves) {
    char text[LINE_BUFFER_SIZE + sizeof heldMoveText];
    snprintf(text, sizeof text, "%s%s", heldMoveText, moves);
    heldMoveText[0] = '\0';
    positionContinuation = NoContinuation;
    if (lineGoesOn) {
        char* lastBlank = strrchr(text, ' ');
        char* last = lastBlank ? lastBlank + 1 : text;
        size_t length = strnlen(last, sizeof heldMoveText - 1);  // a longer word is no move anyway
        memcpy(heldMoveText, last, length);
        heldMoveText[length] = '\0';
        *last = '\0';
        positionContinuation = MoreMoves;
    }
    if (!playMoveList(s, text)) {
        heldMoveText[0] = '\0';
        if (lineGoesOn) positionContinuation = RestIgnored;
    }
}

// The next piece of a long position line, or the end of one whose last
// piece held nothing but its line break.
void continuePosition(Search& s, const char* piece) {
    if (positionContinuation == MoreMoves) {
        applyMoves(s, piece);
    } else {
        heldMoveText[0] = '\0';
        positionContinuation = lineGoesOn ? RestIgnored : NoContinuation;
    }
}

void setPosition(Search& s, const char* args) {
    positionContinuation = lineGoesOn ? RestIgnored : NoContinuation;
    heldMoveText[0] = '\0';
    if (startsWith(args, "fen ")) {
        const char* fen = args + 4;
        const char* moves = strstr(fen, "moves ");
        char record[VALUE_SIZE];
        if (moves) {
            size_t length = size_t(moves - fen);
            if (length > VALUE_SIZE - 1) length = VALUE_SIZE - 1;
            memcpy(record, fen, length);
            record[length] = '\0';
        } else {
            snprintf(record, sizeof record, "%s", fen);
        }
        if (!setPositionFromFEN(s, record)) {
            printLine("info string invalid FEN %s", record);
            return;
        }
        if (moves) applyMoves(s, moves + 6);
    } else if (startsWith(args, "startpos")) {
        setStartPosition(s.pos);
        clearGameRecord(s);
        s.bestMove = MOVE_NONE;
        if (startsWith(args + 8, " moves ")) applyMoves(s, args + 15);
    }
}

// Copies the value after a keyword (up to the next blank) and returns where
// the scan goes on.
const char* takeValue(const char* p, char* value) {
    int n = 0;
    while (*p && *p != ' ') {
        if (n < VALUE_SIZE - 1) value[n++] = *p;
        p++;
    }
    value[n] = '\0';
    return p;
}

void go(Search& s, const char* args) {
    ponderRequested = 0;
    s.movesToGo = 0;
    char value[VALUE_SIZE];
    const char* p = args;
    while (*p) {
        if (*p == ' ') {
            p++;
            continue;
        }
        if (startsWith(p, "infinite")) {
            infiniteSearch = 1;
            s.limitMode = Infinite;
        } else if (startsWith(p, "ponder")) {
            ponderRequested = 1;
        } else if (startsWith(p, "depth ")) {
            p = takeValue(p + 6, value);
            s.limitMode = Depth;
            s.depthLimit = int(clampRange(readNumber(value), INT_MIN, DEEPEST_ITERATION));
            continue;
        } else if (startsWith(p, "nodes ")) {
            p = takeValue(p + 6, value);
            s.limitMode = Nodes;
            s.nodeLimit = uint64_t(clampRange(readNumber(value), 0, LLONG_MAX));
            continue;
        } else if (startsWith(p, "movetime ")) {
            p = takeValue(p + 9, value);
            s.limitMode = MoveTime;
            s.moveTimeUs = clampRange(readNumber(value), 0, LLONG_MAX / 1000) * 1000;
            continue;
        } else if (startsWith(p, "movestogo ")) {
            p = takeValue(p + 10, value);
            s.limitMode = Clock;
            s.movesToGo = clampToInt(readNumber(value));
            continue;
        } else if (startsWith(p, "wtime ") || startsWith(p, "btime ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 6, value);
            s.limitMode = Clock;
            // A clock already below zero has no time left.
            s.timeLeft[side] = float(clampRange(readNumber(value), 0, LLONG_MAX));
            continue;
        } else if (startsWith(p, "winc ") || startsWith(p, "binc ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 5, value);
            s.increment[side] = clampToInt(readNumber(value));
            continue;
        }
        while (*p && *p != ' ') p++;  // the rest of an unknown (or flag) word
    }
    s.pondering = ponderRequested && s.ponderAllowed ? 1 : 0;
    s.searching = 1;
    startSearch(s);
}

void ponderHit(Search& s) {
    if (!s.searching) {
        printBestMoveLine(s);
        return;
    }
    // The budget planned at the start of the ponder search now counts.
    s.pondering = 0;
    s.pollCounter = s.pollInterval;
    if (!s.stopReason) pollSearch(s);
}

void stop(Search& s) {
    if (s.searching) {
        s.stopReason = s.pondering ? 2 : 1;
    } else if (ponderEnabled) {
        ponderRequested = 1;
        s.pondering = 0;
        s.searching = 1;
        startSearch(s);
    }
}

void uciNewGame(Search& s) {
    s.predictedMove = MOVE_NONE;
    requestNewGame(s);
}

void loadBookOption(Search& s) {
    ownBook = 1;
    if (!loadBook(s, bookFileName)) {
        printLine("info string book file not found");
        ownBook = 0;
    }
}

void setOption(Search& s, const char* args) {
    if (!startsWith(args, "name ")) return;
    const char* p = args + 5;
    if (startsWith(p, "Hash value ")) {
        // A new table under a running search would pull its entries away.
        if (s.searching) return;
        long long mb = clampRange(readNumber(p + 11), 1, TT_MAX_MB);
        ttAllocate(uint32_t(mb));
    } else if (startsWith(p, "Ponder value ")) {
        if (strcmp(p + 13, "true") == 0) {
            s.ponderAllowed = 1;
            ponderEnabled = 1;
            if (ponderRequested && !s.searching) {
                s.pondering = 1;
                s.searching = 1;
                startSearch(s);
            }
        } else {
            s.ponderAllowed = 0;
            s.pondering = 0;
            ponderEnabled = 0;
            s.ponderMove = MOVE_NONE;
        }
    } else if (startsWith(p, "OwnBook value ")) {
        if (strcmp(p + 14, "true") == 0) {
            loadBookOption(s);
        } else {
            ownBook = 0;
            clearBook(s);
        }
    } else if (startsWith(p, "Book File value ")) {
        snprintf(bookFileName, sizeof bookFileName, "%s", p + 16);
        if (ownBook) loadBookOption(s);
    } else if (startsWith(p, "Clear Hash")) {
        ttClear();
    } else if (startsWith(p, "MultiPV value ")) {
        s.multiPV = int(clampRange(readNumber(p + 14), 1, MAX_LINES));
    } else if (startsWith(p, "UCI_Elo value ")) {
        // Read as unsigned: negative values (and values beyond 32 bits) give the top rating.
        long long elo = readNumber(p + 14);
        setTargetElo(elo < 0 || elo > (long long)UINT32_MAX ? UINT32_MAX : uint32_t(elo));
    }
}

// "perft", "perftd" and "divide": the depth follows the first blank.
void runTool(Search& s, const char* line, int (*tool)(Search&, int)) {
    if (s.searching) return;  // the tools use the search's move lists and board
    const char* blank = strchr(line, ' ');
    if (!blank) return;
    tool(s, clampToInt(readNumber(blank + 1)));
}

}  // namespace

int uciHandleLine(Search& s, char* line) {
    if (positionContinuation != NoContinuation) {
        if (lineContinued) {
            continuePosition(s, line);
            return 1;
        }
        // The position line ended with the previous piece.
        positionContinuation = NoContinuation;
        char last[sizeof heldMoveText];
        memcpy(last, heldMoveText, sizeof last);
        heldMoveText[0] = '\0';
        if (last[0]) playMoveList(s, last);
    }
    if (lineContinued) return 1;  // the rest of an over-long line is no command
    if (startsWith(line, "go ")) {
        if (!s.searching) go(s, line + 3);
    } else if (strcmp(line, "isready") == 0) {
        printLine("readyok");
    } else if (startsWith(line, "position ")) {
        if (!s.searching)
            setPosition(s, line + 9);
        else if (lineGoesOn)
            positionContinuation = RestIgnored;
    } else if (strcmp(line, "ponderhit") == 0) {
        ponderHit(s);
    } else if (strcmp(line, "quit") == 0) {
        ponderEnabled = 0;
        s.predictedMove = MOVE_NONE;
        if (s.searching) s.stopReason = 3;
        return 0;
    } else if (strcmp(line, "uci") == 0) {
        if (!s.searching) identify(s);
    } else if (strcmp(line, "ucinewgame") == 0) {
        uciNewGame(s);
    } else if (strcmp(line, "stop") == 0) {
        stop(s);
    } else if (startsWith(line, "perftd")) {
        runTool(s, line, runPerftDetailedReport);
    } else if (startsWith(line, "perft")) {
        runTool(s, line, runPerftReport);
    } else if (startsWith(line, "divide")) {
        runTool(s, line, runDivideReport);
    } else if (startsWith(line, "debug ")) {
        // accepted, no effect
    } else if (startsWith(line, "setoption ")) {
        setOption(s, line + 10);
    } else if (startsWith(line, "printBoard")) {
        printBoard(s.pos);
    } else if (startsWith(line, "eval")) {
        printLine("eval = %.2f", evaluate(s.pos, -MATE_VALUE, MATE_VALUE) / 100.0);
    } else if (startsWith(line, "printHashKey")) {
        printLine("%016llx", (unsigned long long)s.pos.key);
    } else if (startsWith(line, "printFEN")) {
        char fen[VALUE_SIZE];
        writeFEN(s.pos, fen);
        printLine("%s", fen);
    }
    return 1;
}
