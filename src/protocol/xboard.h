// The xboard protocol: commands, clocks, pondering, analysis, and lines
// deferred until a running search has returned.
#pragma once

#include "core/linereader.h"
#include "engine/engine.h"
#include "engine/options.h"
#include "protocol/session_state.h"

class XboardProtocol {
public:
    XboardProtocol(SessionState& session, Engine& engine) : session(session), engine(engine) {}

    // A line while no search runs. Returns 1 to go on, 0 to end the program.
    int handleLine(char* line);
    // A line that arrives during a search.
    Interrupt interrupt(char* line);

    // This protocol's lines of a search it started.
    void onPv(const PvReport& report);
    void onDepth(int depth);
    void onCurrentMove(Move m, int number);
    void onSearchDone(StopReason reason);

    // What a new game resets (also used by the deferred reset): the
    // time-control counters, the engine's colour and the clocks last
    // received, the kept opponent move and the analysed moves.
    void resetCounters();

private:
    // The tests' access to the counters, clocks, forced mode and kept move.
    friend class XboardProbe;

    // The opponent's real move, received while pondering on another one; it
    // is taken by the search that follows the ponder search.
    char pendingUserMove[8] = "";

    bool forceMode = false;
    int levelMoves = 40;
    int movesLeft = 40;
    int userMovesReceived = 0;
    bool firstGoDone = false;

    // The colour the engine plays: Black after "new", the side to move after
    // "go" or an opponent move it answers. "time" is its clock and "otim" the
    // opponent's, whatever the side to move (-1: not received this game).
    int engineColour = BLACK;
    long long engineClockMs = -1;
    long long opponentClockMs = -1;

    // The root moves an analysis searches: every legal move until the front
    // end excludes one, then the list kept here (empty after "exclude all").
    bool rootMovesRestricted = false;
    Move analysedMoves[MAX_MOVES];
    int analysedMoveCount = 0;

    // A search asked for while deferred lines are replayed starts after the
    // last of them, unless a later one cancels it (as it would have stopped it).
    enum class SearchKind { None, Think, Analysis };
    struct PlannedSearch {
        SearchKind kind;
        bool ponderRequested;
        bool pondering;
    };

    bool ponderReplyExpected();
    bool predictedReplyOnBoard() const;
    Position frontEndPosition() const;
    uint32_t frontEndPly() const;
    bool legalBeforeReply(const char* text) const;
    bool legalMoveText(const Position& pos, Move m, char* text) const;
    bool playOpponentMove(const char* text);
    void giveHint();
    void listBookMoves();
    bool mustWaitForSearch(const char* line);
    void endAnalysis();
    void startPlannedSearch(PlannedSearch p);
    void takeBackUnsearchedReply();
    void runSearchesAndHeldLines();
    void requestSearch(SearchKind kind, bool ponderRequestedFlag, bool ponderingFlag);
    void requestThink(bool ponderRequestedFlag);
    void resumeAnalysis();
    bool keepLine(const char* line);
    Interrupt deferLine(const char* line);
    Interrupt ponderMove(const char* line);
    bool answerAnyTime(const char* line);
    void leaveGame();
    void openProtocol();
    void startNewGame();
    void takeBackMoves(int count);
    void abortSearch();
    void startAnalysis();
    void go();
    void opponentMove(const char* line);
    void setClock(bool engineClock, const char* centiseconds);
    void playSideToMove();
    void printFeatures();
    void setOption(const char* args);
    bool setOptionByCommand(const char* line);
    void applyOption(const OptionRow& row, const char* value);
    void includeAllMoves();
    void changeAnalysedMoves(const char* args, bool include);
    void setLevel(const char* args);
    void setBoard(const char* fen);
    int handleCommand(char* line);

    SessionState& session;
    Engine& engine;

    // Lines that change the board or start a search of their own wait in the
    // session's deferred lines until the running search has returned; while
    // one waits, every later line waits behind it so that the front end's
    // order is kept.
    bool replaying = false;  // the deferred lines are being run
    bool runningHeldLines = false;

    PlannedSearch planned = {SearchKind::None, false, false};

    // Analysis mode lasts from "analyze" to "exit", "result", "new" or "go": the
    // analysis follows every change of the board in between.
    bool analysisMode = false;
    LimitMode limitModeBeforeAnalysis = LimitMode::MoveTime;

    // The reply the search of the engine's last move predicted, and the key
    // of the position after that move, in which it is the hint.
    Move expectedReply = MOVE_NONE;
    uint64_t expectedReplyKey = 0;
};
