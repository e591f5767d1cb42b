// The UCI protocol: commands, options and the state a UCI session keeps.
#pragma once

#include "engine/engine.h"
#include "engine/options.h"

class ProtocolSession;

class UciProtocol {
public:
    UciProtocol(ProtocolSession& session, Engine& engine) : session(session), engine(engine) {}

    // Returns 1 to go on, 0 to end the program.
    int handleLine(Search& s, char* line);

private:
    void printBestMoveLine(const Search& s);
    void identify();
    bool playMoveList(Search& s, const char* moves);
    void applyMoves(Search& s, const char* moves);
    void continuePosition(Search& s, const char* piece);
    void setPosition(Search& s, const char* args);
    void go(Search& s, const char* args);
    void ponderHit(Search& s);
    void stop(Search& s);
    void uciNewGame(Search& s);
    void loadBookOption();
    void setOption(Search& s, const char* args);
    void applyOption(Search& s, const OptionRow& row, const char* value);

    ProtocolSession& session;
    Engine& engine;

    // A position line longer than the input buffer arrives in pieces (long
    // games): its move list goes on in the next pieces, and a move cut at the
    // end of one piece is finished by the next. After a rejected move, or when
    // the position itself was not taken, the rest of the line is dropped.
    enum class Continuation { None, MoreMoves, RestIgnored };
    Continuation positionContinuation = Continuation::None;
    char heldMoveText[16] = "";  // the last word of the previous piece
};
