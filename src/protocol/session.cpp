#include "protocol/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/movetext.h"
#include "book/book.h"
#include "eval/pawns.h"
#include "protocol/reporting.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"
#include "search/movepick.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "core/config.h"
#include "core/console.h"

char* lineBuffer = nullptr;
int protocolMode = Undecided;
int quitRequested = 0;
char platformName[8];
char bookFileName[256];
int ownBook = 0;
int ponderEnabled = 0;
int ponderRequested = 0;
int infiniteSearch = 0;
int newGamePending = 0;
int showThinking = 1;
int lineGoesOn = 0;
int lineContinued = 0;

// The engine object and its three companions, constructed in this order and
// destroyed in the reverse order at exit.
ProtocolSearch engine;
TranspositionTable transTable;
PawnHashTable pawnTable;
OpeningBook openingBook;

namespace {
bool inputClosed = false;
}

void newGame(Search& s) {
    setStartPosition(s.pos);
    clearGameRecord(s);
    s.bestMove = MOVE_NONE;
    s.ponderMove = MOVE_NONE;
    s.searching = 0;
    s.pondering = 0;
    s.searchesThisGame = 0;
    resetLimits(s);
    ttClear();
    clearKillersAndHistory(s);
    s.timeLeft[BLACK] = s.timeLeft[WHITE] = float(s.baseTimeMs);
}

bool requestNewGame(Search& s) {
    if (s.searching) {
        s.stopReason = 3;
        newGamePending = 1;
        return false;
    }
    newGame(s);
    infiniteSearch = 0;
    return true;
}

void quitReset(Search& s) {
    s.ponderAllowed = 0;
    s.pondering = 0;
    s.ponderMove = MOVE_NONE;
    if (s.searching) s.stopReason = 3;
}

bool readInputLine() {
    lineContinued = lineGoesOn;
    lineGoesOn = 0;
    // fgets clears the last byte only when it fills the whole buffer.
    lineBuffer[LINE_BUFFER_SIZE - 1] = 1;
    // The end of input counts as "quit": the front end has gone away.
    if (inputClosed || !fgets(lineBuffer, LINE_BUFFER_SIZE, stdin)) {
        inputClosed = true;
        lineContinued = 0;
        strcpy(lineBuffer, "quit");
        return true;
    }
    lineGoesOn = lineBuffer[LINE_BUFFER_SIZE - 1] == 0 && lineBuffer[LINE_BUFFER_SIZE - 2] != '\n';
    char* newline = strchr(lineBuffer, '\n');
    if (newline) *newline = 0;
    return true;
}

void dispatchLine(Search& s, char* line) {
    if (!line[0]) return;
    // The rest of a line longer than the buffer is no command of its own
    // (only a UCI position line reads its move list on into it).
    if (lineContinued && protocolMode != Uci) return;
    switch (protocolMode) {
    case Uci:
        if (!uciHandleLine(s, line)) quitRequested = 1;
        break;
    case Xboard:
        if (strcmp(line, "quit") == 0) {
            ponderEnabled = 0;
            quitReset(s);
            quitRequested = 1;
        } else if (!xboardHandleLine(s, line)) {
            quitRequested = 1;
        }
        break;
    default:
        if (strcmp(line, "uci") == 0) {
            protocolMode = Uci;
            uciHandleLine(s, line);
        } else if (strcmp(line, "xboard") == 0) {
            protocolMode = Xboard;
            xboardHandleLine(s, line);
        } else if (strncmp(line, "setvalue ", 9) != 0) {
            quitRequested = 1;
        }
        break;
    }
}

int runInteractive() {
    lineBuffer = static_cast<char*>(malloc(LINE_BUFFER_SIZE));
    if (!lineBuffer) {
        if (write(STDERR_FILENO, "out of memory\n", 14) < 0) {}
        exit(0);
    }
    strcpy(bookFileName, "vaskoropenbook.bin");
    ownBook = 0;
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
    protocolMode = Undecided;
    memset(lineBuffer, 0, LINE_BUFFER_SIZE);
    printLine("Vaskor %s (%s) by Orlemund", "1.7", platformName);

    Search& s = engine;
    while (!quitRequested) {
        if (readInputLine()) dispatchLine(s, lineBuffer);
    }

    ponderEnabled = 0;
    quitReset(s);
    ttFree(s);
    free(lineBuffer);
    lineBuffer = nullptr;
    return 1;
}

void prepareTool(Search& s) {
    int hashMb = 32;
    readConfigInt("Hash", &hashMb);
    initTables(s, uint32_t(hashMb));
    newGame(s);
}
