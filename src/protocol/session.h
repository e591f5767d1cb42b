// A protocol session: the engine it drives, the protocol the first line
// chose, the flags both protocols share, and the input. Each protocol is the
// listener of the searches it starts and formats its own lines; the session
// reads the input for them and settles what every end of a search settles.
#pragma once

#include "board/fen.h"
#include "board/movetext.h"
#include "core/linereader.h"
#include "engine/bench.h"
#include "engine/engine.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"
#include "search/listener.h"

enum class ProtocolMode { Undecided, Uci, Xboard };

class ProtocolSession : public SearchListener {
public:
    // `input` is null when no interactive input exists (the command-line
    // tools): input that arrives then is left unread.
    ProtocolSession(Engine& engine, LineReader* input);
    ~ProtocolSession() override;
    ProtocolSession(const ProtocolSession&) = delete;
    ProtocolSession& operator=(const ProtocolSession&) = delete;

    Engine& engine;
    LineReader* input;

    // The limits of the next search, as the front end's commands left them;
    // a new game resets them.
    SearchLimits limits;
    // The reply the engine announced with its move (its ponder move); the
    // opponent's move is compared with it.
    Move predictedMove = MOVE_NONE;

    ProtocolMode mode = ProtocolMode::Undecided;
    bool quitRequested = false;
    bool ponderRequested = false;  // the front end asked for a ponder search
    // An infinite search (UCI "go infinite", xboard analysis) answers only
    // when stopped; a search aborted for held lines ends without a move too.
    bool infiniteSearch = false;
    bool newGamePending = false;   // a new game waits for the search to end
    bool showThinking = true;

    // The engine's settings the protocols act on. Pondering: UCI "Ponder",
    // xboard "hard" and "easy".
    bool ponderEnabled() const { return engine.settings().on(OptionId::Ponder); }
    // Chess960 (UCI "UCI_Chess960", xboard "variant fischerandom"): FEN
    // records are read with the Chess960 castling rules, and castling is
    // written and read as the king taking its rook (UCI) or O-O (xboard).
    bool chess960() const { return engine.settings().on(OptionId::Chess960); }

    CastlingText castlingText() const {
        if (!chess960()) return CastlingText::KingStep;
        return mode == ProtocolMode::Xboard ? CastlingText::Sign : CastlingText::KingTakesRook;
    }
    CastlingRules fenRules() const { return chess960() ? CastlingRules::Chess960 : CastlingRules::Standard; }
    FenStyle fenStyle() const {
        if (!chess960()) return FenStyle::Standard;
        return mode == ProtocolMode::Xboard ? FenStyle::XFen : FenStyle::Shredder;
    }
    // A move as the protocol writes it; "0000" for no move. At least 8 bytes.
    void moveText(Move m, char* out) const;

    UciProtocol uci;
    XboardProtocol xboard;

    // Hands one input line (newline already cut) to the active protocol, as
    // the input loop and the in-search poll both do. Sets quitRequested.
    void dispatchLine(char* line);

    // A new game from the front end: at once, or, during a search, after the
    // search has been aborted (the reset then runs when it ends). True when
    // the reset ran now.
    bool requestNewGame();

    // Quit reset: pondering off and a running search aborted.
    void quitReset();

    // The engine's new game, and the limits a new game starts with.
    void startNewGame();
    // The bench command of both protocols (not while a search runs).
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

    // How a search ended, once the state every protocol shares is settled:
    // a new game that waited for it has started (nothing to say), an infinite
    // search was abandoned, a ponder search ended (with pondering switched
    // off: nothing to say), or the move is to be announced.
    enum class SearchEnd { Silent, InfiniteAborted, PonderEnded, Announce };
    SearchEnd settleSearchEnd(StopReason reason);

    // The listener of the searches the session starts: the active protocol,
    // or the session itself before one is chosen (it then says nothing).
    SearchListener& listener();

    // SearchListener: the active protocol's lines (none before one is
    // chosen), and the input, which the protocols read through these too.
    void onPv(const PvReport& report) override;
    void onDepth(int depth) override;
    void onCurrentMove(Move m, int number) override;
    void onSearchDone(StopReason reason) override;
    bool inputWaiting() override;
    void handleInput() override;
    bool canWaitForInput() override;
    void waitForInput() override;

private:
    struct FollowUp {
        bool pending;
        bool ponder;
        char moveText[16];
    };
    FollowUp followUp = {false, false, ""};
};

// The bench's report: positions and depth, the node total (the signature),
// the time and the speed.
void printBenchReport(const BenchResult& result);
