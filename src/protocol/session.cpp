#include "protocol/session.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/text.h"
#include "search/driver.h"
#include "search/game.h"

ProtocolSession::ProtocolSession(Engine& engine, LineReader* input)
    : engine(engine), s(engine.search), input(input), uci(*this, engine), xboard(*this, engine) {
    s.listener = this;
}

ProtocolSession::~ProtocolSession() {
    if (s.listener == this) s.listener = nullptr;
}

bool ProtocolSession::requestNewGame() {
    if (s.searching) {
        s.stopReason = StopReason::Abort;
        newGamePending = true;
        return false;
    }
    engine.newGame();
    infiniteSearch = false;
    return true;
}

void ProtocolSession::quitReset() {
    ponderEnabled = false;
    s.pondering = false;
    s.ponderMove = MOVE_NONE;
    if (s.searching) s.stopReason = StopReason::Abort;
}

void ProtocolSession::resizeTable(long long megabytes) {
    if (s.searching) return;
    engine.tt.allocate(uint32_t(clampRange(megabytes, 1, TT_MAX_MB)));
}

void ProtocolSession::runSearch() {
    think(s);
    while (followUp.pending) {
        followUp.pending = false;
        if (!applyCoordinateMove(s, followUp.moveText, castlingText())) break;
        ponderRequested = followUp.ponder;
        s.pondering = followUp.ponder && ponderEnabled;
        s.searching = true;
        think(s);
    }
}

void ProtocolSession::followWithSearch(const char* moveText, bool ponder) {
    followUp.pending = true;
    followUp.ponder = ponder;
    snprintf(followUp.moveText, sizeof followUp.moveText, "%s", moveText);
}

void ProtocolSession::dispatchLine(char* line) {
    if (!line[0]) return;
    // The rest of a line longer than the buffer is no command of its own
    // (only a UCI position line reads its move list on into it).
    if (lineContinued() && mode != ProtocolMode::Uci) return;
    switch (mode) {
    case ProtocolMode::Uci:
        if (!uci.handleLine(s, line)) quitRequested = true;
        break;
    case ProtocolMode::Xboard:
        if (equals(line, "quit")) {
            ponderEnabled = false;
            quitReset();
            quitRequested = true;
        } else if (!xboard.handleLine(s, line)) {
            quitRequested = true;
        }
        break;
    case ProtocolMode::Undecided:
        if (equals(line, "uci")) {
            mode = ProtocolMode::Uci;
            uci.handleLine(s, line);
        } else if (equals(line, "xboard")) {
            mode = ProtocolMode::Xboard;
            xboard.handleLine(s, line);
        } else if (!startsWith(line, "setvalue ")) {
            quitRequested = true;
        }
        break;
    }
}

bool ProtocolSession::inputWaiting() { return input && input->waiting(); }

void ProtocolSession::handleInput() {
    // A command-line tool searches before the interactive mode exists: input
    // that arrives meanwhile is left unread.
    if (!input) return;
    input->read();
    if (input->line()[0] == '\0') return;
    dispatchLine(input->line());
}

bool ProtocolSession::canWaitForInput() { return input && mode != ProtocolMode::Undecided; }

void ProtocolSession::waitForInput() { input->waitForLine(); }

void printBenchReport(const BenchResult& result) {
    double seconds = result.elapsedUs > 0 ? result.elapsedUs / 1000000.0 : 0.0;
    printLine("Positions searched: %d at depth %d", result.positions, result.depth);
    printLine("Nodes searched: %llu", (unsigned long long)result.nodes);
    printLine("Time: %.3f s", seconds);
    printLine("Nodes/second: %llu",
              (unsigned long long)(seconds > 0 ? double(result.nodes) / seconds : 0.0));
}
