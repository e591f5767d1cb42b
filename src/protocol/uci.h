// The UCI protocol: commands, options and the state a UCI session keeps.
#pragma once

#include "engine/engine.h"
#include "engine/options.h"
#include "protocol/session_state.h"

class UciProtocol {
public:
    UciProtocol(SessionState& session, Engine& engine) : session(session), engine(engine) {}

    // A line while no search runs. Returns 1 to go on, 0 to end the program.
    int handleLine(char* line);
    // A line that arrives during a search.
    Interrupt interrupt(char* line);

    // This protocol's lines of a search it started.
    void onPv(const PvReport& report);
    void onDepth(int depth);
    void onCurrentMove(Move m, int number);
    void onSearchDone(StopReason reason);

private:
    void identify();
    bool playMoveList(const char* moves);
    void applyMoves(const char* moves);
    void continuePosition(const char* piece);
    void setPosition(const char* args);
    void go(const char* args);
    void answerWithoutMove(bool waitForStop);
    void endWaitingAnswer();
    bool takeContinuation(char* line);
    bool answerAnyTime(const char* line);
    void uciNewGame();
    void setOption(const char* args);
    void applyOption(const OptionRow& row, const char* value);

    SessionState& session;
    Engine& engine;

    // A position line longer than the input buffer arrives in pieces (long
    // games): its move list goes on in the next pieces, and a move cut at the
    // end of one piece is finished by the next. After a rejected move, or when
    // the position itself was not taken, the rest of the line is dropped.
    enum class Continuation { None, MoreMoves, RestIgnored };
    Continuation positionContinuation = Continuation::None;
    char heldMoveText[16] = "";  // the last word of the previous piece

    // A "go" in a position without a legal move that waits, as a ponder or
    // infinite search would, for the "stop" or "ponderhit" that its
    // "bestmove 0000" answers.
    bool moveAnswerPending = false;
};
