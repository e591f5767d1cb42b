#include "protocol/session.h"

#include "core/text.h"

ProtocolSession::ProtocolSession(Engine& engine, LineReader* input)
    : SessionState(engine, input, *this), uci(*this, engine), xboard(*this, engine) {}

ProtocolSession::~ProtocolSession() = default;

bool ProtocolSession::xboardQuit(const char* line) {
    if (!equals(line, "quit")) return false;
    quitReset();
    setQuitRequested(true);
    return true;
}

void ProtocolSession::dispatchLine(char* line) {
    if (!line[0]) return;
    // The rest of a line longer than the buffer is no command of its own
    // (only a UCI position line reads its move list on into it).
    if (lineContinued() && mode() != ProtocolMode::Uci) return;
    switch (mode()) {
    case ProtocolMode::Uci:
        if (!uci.handleLine(line)) setQuitRequested(true);
        break;
    case ProtocolMode::Xboard:
        if (!xboardQuit(line) && !xboard.handleLine(line)) setQuitRequested(true);
        break;
    case ProtocolMode::Undecided:
        if (equals(line, "uci")) {
            chooseMode(ProtocolMode::Uci);
            uci.handleLine(line);
        } else if (equals(line, "xboard")) {
            chooseMode(ProtocolMode::Xboard);
            xboard.handleLine(line);
        } else if (!startsWith(line, "setvalue ")) {
            setQuitRequested(true);
        }
        break;
    }
}

bool ProtocolSession::inputWaiting() { return input && input->waiting(); }

void ProtocolSession::applySearchAction(SearchAction action) {
    switch (action) {
    case SearchAction::None: break;
    case SearchAction::Stop: engine.stop(); break;
    case SearchAction::PonderHit: engine.ponderHit(); break;
    case SearchAction::Abort: engine.abort(); break;
    }
}

// A line that arrives during a search. The protocol's interrupt answers it,
// acts on the search or defers it; no command handler runs here.
void ProtocolSession::handleInput() {
    // A command-line tool searches before the interactive mode exists: input
    // that arrives meanwhile is left unread.
    if (!input) return;
    input->read();
    char* line = input->line();
    if (!line[0]) return;
    if (lineContinued() && mode() != ProtocolMode::Uci) return;
    Interrupt answer;
    if (mode() == ProtocolMode::Uci) {
        answer = uci.interrupt(line);
    } else if (mode() == ProtocolMode::Xboard) {
        if (xboardQuit(line)) return;
        answer = xboard.interrupt(line);
    }
    applySearchAction(answer.action);
    if (answer.deferLine) defer(line);
    if (answer.quit) setQuitRequested(true);
}

void ProtocolSession::waitForInput() { input->waitForLine(); }

void ProtocolSession::onPv(const PvReport& report) {
    if (mode() == ProtocolMode::Uci) uci.onPv(report);
    if (mode() == ProtocolMode::Xboard) xboard.onPv(report);
}

void ProtocolSession::onDepth(int depth) {
    if (mode() == ProtocolMode::Uci) uci.onDepth(depth);
}

void ProtocolSession::onCurrentMove(Move m, int number) {
    if (mode() == ProtocolMode::Uci) uci.onCurrentMove(m, number);
}

void ProtocolSession::onSearchDone(StopReason reason) {
    if (mode() == ProtocolMode::Uci)
        uci.onSearchDone(reason);
    else if (mode() == ProtocolMode::Xboard)
        xboard.onSearchDone(reason);
    else
        settleSearchEnd(reason);
}
