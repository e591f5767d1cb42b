// A protocol session: the state both protocols share (session_state.h), the
// protocol the first line chose, and the routing of every input line. An
// idle engine's lines go to the protocol's command handler; a line that
// arrives during a search goes to the protocol's interrupt, which answers it,
// acts on the search or defers it, and deferred lines are handled once the
// search has returned. The session is also what the searches it starts
// report to: it passes their lines on to the active protocol.
#pragma once

#include "protocol/session_state.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"
#include "search/listener.h"

class ProtocolSession : public SearchListener, public SessionState {
public:
    ProtocolSession(Engine& engine, LineReader* input);
    ~ProtocolSession() override;

    UciProtocol uci;
    XboardProtocol xboard;

    // Hands one input line (newline already cut) to the active protocol
    // while no search runs. Sets quitRequested.
    void dispatchLine(char* line);

    // SearchListener: the active protocol's lines (none before one is
    // chosen), and the input that arrives during the search.
    void onPv(const PvReport& report) override;
    void onDepth(int depth) override;
    void onCurrentMove(Move m, int number) override;
    void onSearchDone(StopReason reason) override;
    bool inputWaiting() override;
    void handleInput() override;
    bool canWaitForInput() override { return SessionState::canWaitForInput(); }
    void waitForInput() override;

private:
    // Xboard's "quit" ends the program whatever runs.
    bool xboardQuit(const char* line);
    void applySearchAction(SearchAction action);
};
