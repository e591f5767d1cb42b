#include "protocol/xboard.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/movegen.h"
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

int forceMode = 0;
int levelMoves = 40;
int movesLeft = 40;
int userMovesReceived = 0;
int firstGoDone = 0;
char pendingUserMove[8];

namespace {

const int DEFAULT_HASH_MB = 32;
const int DEFAULT_ELO = 2600;
const int MOVES_PER_CONTROL = 40;
const int VALUE_SIZE = 256;
// The largest clock "time" can express (INT_MAX centiseconds); every clock
// value is held below it so that the budget arithmetic never overflows.
const long long MAX_CLOCK_MS = (long long)INT_MAX * 10;

// Lines that must wait until a running search has unwound: they change the
// board or start a search of their own. While one waits, every later line
// waits behind it so that the front end's order is kept.
const int HELD_LINE_CAPACITY = 8;
char heldLines[HELD_LINE_CAPACITY][LINE_BUFFER_SIZE];
int heldCount = 0;
bool holdingLines = false;  // a search is being stopped for the held lines
bool replaying = false;     // the held lines are being run

// A search asked for while held lines are replayed starts after the last of
// them, unless a later one cancels it (as it would have stopped it).
enum SearchKind { NoSearch, ThinkSearch, AnalysisSearch };
struct PlannedSearch {
    int kind;
    int ponderRequested;
    int pondering;
};
PlannedSearch planned = {NoSearch, 0, 0};

// Analysis mode lasts from "analyze" to "exit", "result", "new" or "go": the
// analysis follows every change of the board in between.
bool analysisMode = false;
int limitModeBeforeAnalysis = MoveTime;

bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool equals(const char* a, const char* b) { return strcmp(a, b) == 0; }

long long clampRange(long long v, long long low, long long high) {
    return v < low ? low : (v > high ? high : v);
}

bool isMoveText(const char* line) {
    return line[0] >= 'a' && line[0] <= 'h' && line[1] >= '1' && line[1] <= '8' && line[2] >= 'a' &&
           line[2] <= 'h' && line[3] >= '1' && line[3] <= '8';
}

// The opponent's move is compared with the announced reply by its squares.
bool sameSquares(const char* text, Move m) {
    int from = makeSquare(text[0] - 'a', text[1] - '1');
    int to = makeSquare(text[2] - 'a', text[3] - '1');
    return moveFrom(m) == from && moveTo(m) == to;
}

// The engine offered a hint and pondered (or ponders) on it.
bool ponderReplyExpected(const Search& s) {
    return ponderEnabled && ponderRequested && s.predictedMove != MOVE_NONE && !forceMode &&
           !analysisMode;
}

// Commands that change the board, the tables or start a search.
bool needsIdleEngine(const char* line) {
    return equals(line, "xboard") || equals(line, "undo") || equals(line, "go") ||
           equals(line, "analyze") || startsWith(line, "setboard ") || startsWith(line, "perftd ") ||
           startsWith(line, "perft ") || startsWith(line, "divide ") || isMoveText(line);
}

// Only the ponder search takes the opponent's move while it runs.
bool mustWaitForSearch(const Search& s, const char* line) {
    if (!needsIdleEngine(line)) return false;
    return !(isMoveText(line) && s.pondering && ponderReplyExpected(s));
}

void endAnalysis(Search& s) {
    if (!analysisMode) return;
    analysisMode = false;
    if (s.limitMode == Infinite) s.limitMode = limitModeBeforeAnalysis;
}

void startPlannedSearch(Search& s, PlannedSearch p) {
    if (p.kind == AnalysisSearch) {
        infiniteSearch = 1;
        s.limitMode = Infinite;
        s.pondering = 0;
    } else {
        ponderRequested = p.ponderRequested;
        s.pondering = p.pondering;
    }
    s.searching = 1;
    startSearch(s);
}

// A ponder search that never ran (the predicted reply left the engine
// without a move) or was aborted still has the reply on the board.
void takeBackUnsearchedReply(Search& s) {
    if (!s.pondering) return;
    s.pondering = 0;
    if (s.gamePly > 0 && s.gameMoves[s.gamePly - 1].move == s.predictedMove) takeBackGameMove(s);
}

int handleCommand(Search& s, char* line);

// Runs the planned search, then the lines held back during it, until
// neither is left. Only the outermost call does the work.
void runSearchesAndHeldLines(Search& s) {
    if (replaying) return;
    static bool running = false;
    if (running) return;
    running = true;
    for (;;) {
        if (planned.kind != NoSearch && !quitRequested) {
            PlannedSearch p = planned;
            planned.kind = NoSearch;
            startPlannedSearch(s, p);
            // The board must show the game itself while no search runs.
            takeBackUnsearchedReply(s);
        }
        holdingLines = false;
        if (quitRequested) {
            heldCount = 0;
            planned.kind = NoSearch;
            break;
        }
        if (heldCount == 0) break;

        replaying = true;
        char line[LINE_BUFFER_SIZE];
        while (heldCount > 0 && !quitRequested) {
            memcpy(line, heldLines[0], sizeof line);
            heldCount--;
            memmove(heldLines[0], heldLines[1], size_t(heldCount) * sizeof heldLines[0]);
            handleCommand(s, line);
        }
        replaying = false;
        // An analysis stopped for the held lines goes on from where they left the board.
        if (analysisMode && planned.kind == NoSearch) planned.kind = AnalysisSearch;
        if (planned.kind == NoSearch) break;
    }
    running = false;
}

// Starts a search now, or after the held lines when they are being replayed.
void requestSearch(Search& s, int kind, int ponderRequestedFlag, int ponderingFlag) {
    planned = {kind, ponderRequestedFlag, ponderingFlag};
    runSearchesAndHeldLines(s);
}

void requestThink(Search& s, int ponderRequestedFlag) {
    requestSearch(s, ThinkSearch, ponderRequestedFlag, 0);
}

void resumeAnalysis(Search& s) {
    if (analysisMode) requestSearch(s, AnalysisSearch, 0, 0);
}

// Keeps a line until the running search has unwound and stops that search:
// an analysis ends silently (and is resumed after the line), a ponder search
// ends as a ponder search (its reply is taken back), and any other search is
// abandoned without announcing a move, since the front end has moved on.
void holdLine(Search& s, const char* line) {
    if (heldCount == HELD_LINE_CAPACITY) {
        printLine("Error (too many commands): %s", line);
        return;
    }
    snprintf(heldLines[heldCount++], LINE_BUFFER_SIZE, "%s", line);
    if (holdingLines || !s.searching) return;
    holdingLines = true;
    if (s.stopReason) return;
    if (infiniteSearch) {
        s.stopReason = 3;
    } else if (s.pondering) {
        s.stopReason = 2;
    } else {
        infiniteSearch = 1;  // an aborted infinite search ends without a move line
        s.stopReason = 3;
    }
}

int readConfigDefault(const char* key, int fallback) {
    int value = fallback;
    readConfigInt(key, &value);
    return value;
}

void openProtocol(Search& s) {
    initTables(s, uint32_t(readConfigDefault("Hash", DEFAULT_HASH_MB)));
    newGame(s);
    infiniteSearch = 0;
    resetXboardCounters(s);
    analysisMode = false;
    planned.kind = NoSearch;

    loadConfiguredBook(s);

    if (readConfigDefault("UseStrength", 0) != 0) {
        // Negative ratings read as unsigned and so give the top rating.
        int elo = readConfigDefault("StrengthELO", DEFAULT_ELO);
        setTargetElo(uint32_t(elo));
    }

    printLine("feature setboard=1 myname=\"Vaskor %s %s\" analyze=1 ping=1 draw=0 sigint=0 "
              "variants=\"normal\" done=1 colors=0",
              "1.7", platformName);
    forceMode = 0;
}

void startNewGame(Search& s) {
    ponderEnabled = 0;
    s.ponderAllowed = 0;
    s.pondering = 0;
    s.ponderMove = MOVE_NONE;
    s.predictedMove = MOVE_NONE;
    analysisMode = false;
    planned.kind = NoSearch;
    pendingUserMove[0] = '\0';
    if (requestNewGame(s)) resetXboardCounters(s);
    forceMode = 0;
}

void undoMove(Search& s) {
    if (s.gamePly == 0) return;
    takeBackGameMove(s);
    s.bestMove = s.gamePly > 0 ? s.gameMoves[s.gamePly - 1].move : MOVE_NONE;
    s.onBoardChanged();
    resumeAnalysis(s);
}

void abortSearch(Search& s) {
    if (s.searching) s.stopReason = 3;
    planned.kind = NoSearch;
    endAnalysis(s);
}

void startAnalysis(Search& s) {
    if (!analysisMode) limitModeBeforeAnalysis = s.limitMode == Infinite ? MoveTime : s.limitMode;
    analysisMode = true;
    ponderRequested = 0;
    s.predictedMove = MOVE_NONE;
    requestSearch(s, AnalysisSearch, 0, 0);
}

void go(Search& s) {
    if (!firstGoDone) {
        firstGoDone = 1;
        if (movesLeft != 0) {
            movesLeft -= int(unsigned(userMovesReceived) / 2u);
            s.movesToGo = movesLeft;
        }
    }
    forceMode = 0;
    endAnalysis(s);
    requestThink(s, ponderRequested);
}


// The opponent's move. A rejected move, and a move after which the engine
// has no legal move, leave the engine waiting for the front end's next word.
void opponentMove(Search& s, const char* line) {
    userMovesReceived++;

    if (ponderReplyExpected(s)) {
        bool predicted = sameSquares(line, s.predictedMove);
        if (s.searching) {  // the ponder search (other searches hold the move back)
            if (predicted) {
                ponderRequested = 0;
                s.pondering = 0;
                s.pollCounter = s.pollInterval;
                if (!s.stopReason) pollSearch(s);
            } else {
                snprintf(pendingUserMove, sizeof pendingUserMove, "%s", line);
                s.stopReason = s.pondering ? 2 : 1;
            }
            return;
        }
        takeBackUnsearchedReply(s);
        if (!applyCoordinateMove(s, line)) return;
        requestThink(s, predicted ? 1 : 0);
        return;
    }

    if (!applyCoordinateMove(s, line)) return;
    if (analysisMode) {
        resumeAnalysis(s);
        return;
    }
    if (countLegalMoves(s.pos) == 0) return;
    if (forceMode) return;
    s.movesToGo = movesLeft;
    requestThink(s, ponderRequested);
}

// Number after a command word, as a non-negative count.
long long readCount(const char* text) {
    return clampRange(strtoll(text, nullptr, 10), 0, LLONG_MAX);
}

void setClock(Search& s, int side, const char* centiseconds) {
    long long ms = clampRange(readCount(centiseconds), 0, INT_MAX) * 10;
    s.timeLeft[side] = float(ms);
}

// "level MOVES BASE INC": BASE is minutes or minutes:seconds, INC seconds.
void setLevel(Search& s, const char* args) {
    long long moves = 0, minutes = 0, seconds = 0;
    char base[64] = "";
    float incrementSeconds = 0.0f;
    sscanf(args, "%lld %63s %f", &moves, base, &incrementSeconds);
    if (strchr(base, ':'))
        sscanf(base, "%lld:%lld", &minutes, &seconds);
    else
        sscanf(base, "%lld", &minutes);

    moves = clampRange(moves, 0, INT_MAX);
    // Each part held to the clock's limit first, so that the sum cannot overflow.
    minutes = clampRange(minutes, 0, MAX_CLOCK_MS);
    seconds = clampRange(seconds, 0, MAX_CLOCK_MS);
    long long ms = clampRange((minutes * 60 + seconds) * 1000, 0, MAX_CLOCK_MS);
    double incrementMs = std::isnan(incrementSeconds) ? 0.0 : double(incrementSeconds) * 1000.0;
    if (incrementMs > INT_MAX) incrementMs = INT_MAX;
    if (incrementMs < 0) incrementMs = 0;

    levelMoves = movesLeft = s.movesToGo = int(moves);
    s.limitMode = Clock;
    s.timeLeft[s.pos.side] = float(ms);
    s.increment[BLACK] = s.increment[WHITE] = int(incrementMs);
}

void setBoard(Search& s, const char* fen) {
    if (!setPositionFromFEN(s, fen)) {
        printLine("tellusererror Illegal position");
        return;
    }
    resumeAnalysis(s);
}

void runTool(Search& s, const char* depthText, int (*tool)(Search&, int)) {
    tool(s, readNumber(depthText));
}

int handleCommand(Search& s, char* line) {
    // A search planned by an earlier held line would have been stopped by this one.
    if (replaying && planned.kind == ThinkSearch && needsIdleEngine(line)) planned.kind = NoSearch;

    if (equals(line, "xboard")) {
        openProtocol(s);
    } else if (equals(line, "undo")) {
        undoMove(s);
    } else if (equals(line, "force")) {
        forceMode = 1;
    } else if (equals(line, "random")) {
        // ignored
    } else if (equals(line, "result")) {
        abortSearch(s);
    } else if (equals(line, "analyze")) {
        startAnalysis(s);
    } else if (equals(line, "exit")) {
        abortSearch(s);
    } else if (equals(line, "go")) {
        go(s);
    } else if (equals(line, "?")) {
        if (s.searching) s.stopReason = s.pondering ? 2 : 1;
    } else if (equals(line, ".") || equals(line, "#")) {
        // ignored
    } else if (equals(line, "new")) {
        startNewGame(s);
    } else if (equals(line, "computer")) {
        // ignored
    } else if (equals(line, "easy")) {
        if (s.searching) s.stopReason = s.pondering ? 2 : 1;
        ponderEnabled = 0;
        s.predictedMove = MOVE_NONE;
    } else if (equals(line, "hard")) {
        s.ponderAllowed = 1;
        ponderEnabled = 1;
    } else if (equals(line, "post")) {
        showThinking = 1;
    } else if (equals(line, "nopost")) {
        showThinking = 0;
    } else if (startsWith(line, "accepted ")) {
        // ignored
    } else if (startsWith(line, "protover ")) {
        // the version is read and has no effect
    } else if (startsWith(line, "perftd ")) {
        runTool(s, line + 7, runPerftDetailedReport);
    } else if (startsWith(line, "perft ")) {
        runTool(s, line + 6, runPerftReport);
    } else if (startsWith(line, "divide ")) {
        runTool(s, line + 7, runDivideReport);
    } else if (startsWith(line, "time ")) {
        setClock(s, s.pos.xside, line + 5);
    } else if (startsWith(line, "otim ")) {
        setClock(s, s.pos.side, line + 5);
    } else if (startsWith(line, "ping ")) {
        printLine("pong %d", readNumber(line + 5));
    } else if (startsWith(line, "st ")) {
        s.limitMode = MoveTime;
        s.moveTimeUs = clampRange(readCount(line + 3), 0, INT_MAX) * 1000000;
    } else if (startsWith(line, "sd ")) {
        s.limitMode = Depth;
        s.depthLimit = readNumber(line + 3);
    } else if (startsWith(line, "level ")) {
        setLevel(s, line + 6);
    } else if (startsWith(line, "setboard ")) {
        setBoard(s, strchr(line, ' ') + 1);
    } else if (startsWith(line, "printBoard")) {
        printBoard(s.pos);
    } else if (startsWith(line, "eval")) {
        printLine("eval = %.2f", evaluate(s.pos, -MATE_VALUE, MATE_VALUE) * 0.01);
    } else if (startsWith(line, "printHashKey")) {
        printLine("%016llx", (unsigned long long)s.pos.key);
    } else if (startsWith(line, "printFEN")) {
        char fen[VALUE_SIZE];
        writeFEN(s.pos, fen);
        printLine("%s", fen);
    } else if (isMoveText(line)) {
        opponentMove(s, line);
    }
    return 1;
}

}  // namespace

void resetXboardCounters(Search& s) {
    movesLeft = levelMoves = MOVES_PER_CONTROL;
    userMovesReceived = 0;
    firstGoDone = 0;
    s.movesToGo = MOVES_PER_CONTROL;
    // A move kept from the last game must never be played in the next one.
    memset(pendingUserMove, 0, sizeof pendingUserMove);
}

int xboardHandleLine(Search& s, char* line) {
    if (s.searching) {
        if (holdingLines || mustWaitForSearch(s, line)) {
            holdLine(s, line);
            return 1;
        }
    } else if (heldCount > 0 && !replaying) {
        // Lines still held from a search: this one comes after them.
        holdLine(s, line);
        runSearchesAndHeldLines(s);
        return 1;
    }
    return handleCommand(s, line);
}
