// What a protocol session keeps for both protocols: the engine it drives,
// the input, the limits of the next search, the flags both protocols share,
// and the lines that wait for a running search to return. The protocols work
// on it; the session (session.h) chooses the protocol and routes the input.
#pragma once

#include "board/fen.h"
#include "board/movetext.h"
#include "core/linereader.h"
#include "engine/engine.h"
#include "search/listener.h"

enum class ProtocolMode { Undecided, Uci, Xboard };

// What a line that arrives during a search does to that search.
enum class SearchAction { None, Stop, PonderHit, Abort };

// A protocol's reading of a line that arrives during a search: its action on
// the search, whether the line waits until the search has returned, and
// whether the program ends.
struct Interrupt {
    SearchAction action = SearchAction::None;
    bool deferLine = false;
    bool quit = false;
};

// Lines that wait until the running search has returned, in the order they
// came.
class DeferredLines {
public:
    static const int CAPACITY = 8;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == CAPACITY; }
    // False (and nothing kept) when full.
    bool push(const char* line);
    // The oldest line into `out` (LINE_BUFFER_SIZE bytes); false when none.
    bool pop(char* out);
    void clear() { count_ = 0; }

private:
    char lines_[CAPACITY][LINE_BUFFER_SIZE];
    int count_ = 0;
};

class SessionState {
public:
    // `input` is null when no interactive input exists (the command-line
    // tools): input that arrives then is left unread. `reports` receives
    // what the searches the session starts report and asks.
    SessionState(Engine& engine, LineReader* input, SearchListener& reports);
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    Engine& engine;

    // The limits of the next search, as the front end's commands left them;
    // a new game resets them.
    SearchLimits limits;

    // The protocol the first line chose.
    ProtocolMode mode() const { return mode_; }
    void chooseMode(ProtocolMode mode) { mode_ = mode; }
    // The front end asked the program to end.
    bool quitRequested() const { return quitRequested_; }
    void setQuitRequested(bool on) { quitRequested_ = on; }
    // The reply the engine announced with its move (its ponder move); the
    // opponent's move is compared with it. MOVE_NONE: none.
    Move predictedMove() const { return predictedMove_; }
    void predict(Move reply) { predictedMove_ = reply; }
    // The front end asked for a ponder search.
    bool ponderRequested() const { return ponderRequested_; }
    void setPonderRequested(bool on) { ponderRequested_ = on; }
    // An infinite search (UCI "go infinite", xboard analysis) answers only
    // when stopped; a search aborted for deferred lines ends without a move
    // too.
    bool infiniteSearch() const { return infiniteSearch_; }
    void setInfiniteSearch(bool on) { infiniteSearch_ = on; }
    // The search's lines are shown (xboard "post" and "nopost").
    bool showThinking() const { return showThinking_; }
    void setShowThinking(bool on) { showThinking_ = on; }

    // Lines that arrived during a search and wait for it to return, in the
    // order they came. defer is false (and keeps nothing) when they are full.
    bool defer(const char* line) { return deferred_.push(line); }
    bool hasDeferredLines() const { return !deferred_.empty(); }
    bool deferredLinesFull() const { return deferred_.full(); }
    bool takeDeferredLine(char* out) { return deferred_.pop(out); }
    void dropDeferredLines() { deferred_.clear(); }

    // The engine's settings the protocols act on. Pondering: UCI "Ponder",
    // xboard "hard" and "easy".
    bool ponderEnabled() const { return engine.settings().on(OptionId::Ponder); }
    // Chess960 (UCI "UCI_Chess960", xboard "variant fischerandom"): FEN
    // records are read with the Chess960 castling rules, and castling is
    // written and read as the king taking its rook (UCI) or O-O (xboard).
    bool chess960() const { return engine.settings().on(OptionId::Chess960); }

    CastlingText castlingText() const {
        if (!chess960()) return CastlingText::KingStep;
        return mode_ == ProtocolMode::Xboard ? CastlingText::Sign : CastlingText::KingTakesRook;
    }
    CastlingRules fenRules() const { return chess960() ? CastlingRules::Chess960 : CastlingRules::Standard; }
    FenStyle fenStyle() const {
        if (!chess960()) return FenStyle::Standard;
        return mode_ == ProtocolMode::Xboard ? FenStyle::XFen : FenStyle::Shredder;
    }
    // A move as the protocol writes it; "0000" for no move. At least 8 bytes.
    void moveText(Move m, char* out) const;

    // A new game from the front end while no search runs.
    void newGameNow();
    // A new game that arrives during a search: it starts when the search,
    // which the caller aborts, has returned.
    void newGameAfterSearch() { newGamePending_ = true; }
    bool newGamePending() const { return newGamePending_; }

    // Quit reset: pondering off and a running search aborted.
    void quitReset();

    // The engine's new game, and the limits a new game starts with.
    void startNewGame();
    // The bench command of both protocols (never during a search).
    void runBenchCommand();

    // Runs a search of the game's position within `limits` (a ponder search
    // when `ponder`) to its end, then the searches it asked to follow it:
    // pondering on the predicted reply after a move, and the search of the
    // real reply after a ponder miss. Each reports `lines`.
    void runSearch(bool ponder, SearchLines lines = SearchLines::AsSet);
    // Asks for a search of `moveText` played first, after the current one.
    void followWithSearch(const char* moveText, bool ponder);

    bool lineGoesOn() const { return input && input->goesOn(); }
    bool lineContinued() const { return input && input->continued(); }
    // Whether a search may block for input (it has a front end that can end it).
    bool canWaitForInput() const { return input && mode_ != ProtocolMode::Undecided; }

    // How a search ended, once the state every protocol shares is settled:
    // a new game that waited for it has started (nothing to say beyond the
    // protocol's own reset), an infinite search was abandoned, a ponder
    // search ended (with pondering switched off: nothing to say), or the
    // move is to be announced.
    enum class SearchEnd { Silent, NewGameStarted, InfiniteAborted, PonderEnded, Announce };
    SearchEnd settleSearchEnd(StopReason reason);

protected:
    LineReader* input;

private:
    ProtocolMode mode_ = ProtocolMode::Undecided;
    bool quitRequested_ = false;
    Move predictedMove_ = MOVE_NONE;
    bool ponderRequested_ = false;
    bool infiniteSearch_ = false;
    bool newGamePending_ = false;  // a new game waits for the search to end
    bool showThinking_ = true;
    DeferredLines deferred_;

    struct FollowUp {
        bool pending;
        bool ponder;
        char moveText[16];
    };
    FollowUp followUp = {false, false, ""};
    SearchListener& reports_;
};
