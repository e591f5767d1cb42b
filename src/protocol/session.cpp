#include "protocol/session.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/text.h"

ProtocolSession::ProtocolSession(Engine& engine, LineReader* input)
    : engine(engine), input(input), uci(*this, engine), xboard(*this, engine) {}

ProtocolSession::~ProtocolSession() = default;

void ProtocolSession::startNewGame() {
    engine.newGame();
    limits = SearchLimits{};
}

void ProtocolSession::runBenchCommand() {
    if (engine.searching()) return;
    // Xboard's MultiPV is for analyses only.
    const SearchLines lines = mode == ProtocolMode::Xboard ? SearchLines::One : SearchLines::AsSet;
    printBenchReport(runBench(engine, BENCH_DEPTH, lines));
    // The bench leaves a new game behind.
    limits = SearchLimits{};
}

bool ProtocolSession::requestNewGame() {
    if (engine.searching()) {
        engine.abort();
        newGamePending = true;
        return false;
    }
    startNewGame();
    infiniteSearch = false;
    return true;
}

void ProtocolSession::quitReset() {
    engine.apply(OptionId::Ponder, OptionValue{0});
    engine.stopPondering();
    engine.clearPonderMove();
    engine.abort();
}

void ProtocolSession::runSearch(bool ponder, SearchLines lines) {
    engine.go(limits, ponder, listener(), lines);
    while (followUp.pending) {
        followUp.pending = false;
        if (!engine.playMove(followUp.moveText, castlingText())) break;
        ponderRequested = followUp.ponder;
        engine.go(limits, followUp.ponder && ponderEnabled(), listener(), lines);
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
        if (!uci.handleLine(line)) quitRequested = true;
        break;
    case ProtocolMode::Xboard:
        if (equals(line, "quit")) {
            quitReset();
            quitRequested = true;
        } else if (!xboard.handleLine(line)) {
            quitRequested = true;
        }
        break;
    case ProtocolMode::Undecided:
        if (equals(line, "uci")) {
            mode = ProtocolMode::Uci;
            uci.handleLine(line);
        } else if (equals(line, "xboard")) {
            mode = ProtocolMode::Xboard;
            xboard.handleLine(line);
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

SearchListener& ProtocolSession::listener() {
    if (mode == ProtocolMode::Uci) return uci;
    if (mode == ProtocolMode::Xboard) return xboard;
    return *this;
}

void ProtocolSession::onPv(const PvReport& report) {
    SearchListener& active = listener();
    if (&active != this) active.onPv(report);
}

void ProtocolSession::onDepth(int depth) {
    SearchListener& active = listener();
    if (&active != this) active.onDepth(depth);
}

void ProtocolSession::onCurrentMove(Move m, int number) {
    SearchListener& active = listener();
    if (&active != this) active.onCurrentMove(m, number);
}

void ProtocolSession::onSearchDone(StopReason reason) {
    SearchListener& active = listener();
    if (&active != this)
        active.onSearchDone(reason);
    else
        settleSearchEnd(reason);
}

ProtocolSession::SearchEnd ProtocolSession::settleSearchEnd(StopReason reason) {
    if (reason == StopReason::Abort) {
        if (newGamePending) {
            // The new game that arrived during the search starts now.
            newGamePending = false;
            startNewGame();
            infiniteSearch = false;
            xboard.resetCounters();
            return SearchEnd::Silent;
        }
        if (infiniteSearch) {
            infiniteSearch = false;
            return SearchEnd::InfiniteAborted;
        }
    } else if (reason == StopReason::PonderEnd) {
        if (!ponderEnabled()) {
            ponderRequested = false;
            return SearchEnd::Silent;
        }
        return SearchEnd::PonderEnded;
    }
    return SearchEnd::Announce;
}

// A search that ends without a move of its own announces the null move.
void ProtocolSession::moveText(Move m, char* out) const {
    if (m == MOVE_NONE)
        strcpy(out, "0000");
    else
        moveToText(engine.position(), m, castlingText(), out);
}

void printBenchReport(const BenchResult& result) {
    double seconds = result.elapsedUs > 0 ? result.elapsedUs / 1000000.0 : 0.0;
    printLine("Positions searched: %d at depth %d", result.positions, result.depth);
    printLine("Nodes searched: %llu", (unsigned long long)result.nodes);
    printLine("Time: %.3f s", seconds);
    printLine("Nodes/second: %llu", (unsigned long long)result.nodesPerSecond());
}
