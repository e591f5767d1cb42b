#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "core/config.h"
#include "core/platform.h"
#include "core/text.h"
#include "engine/options.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/movepick.h"
#include "search/timeman.h"

namespace {

// The attack, key and evaluation tables are computed once and only read after.
void buildFixedTables() {
    static const bool built = (initBoardTables(), initEvalTables(), true);
    (void)built;
}

}  // namespace

Engine::Engine() {
    snprintf(bookFileName_, sizeof bookFileName_, "%s", DEFAULT_BOOK_FILE);
    shared_.tt = &tt_;
    shared_.book = &book_;
    main_.shared = &shared_;
    main_.threads.helpers = &helpers_;
    main_.control.listener = &idle_;
}

void Engine::initTables(uint32_t megabytes) {
    buildFixedTables();
    game_.pos.undoCount = 0;
    game_.pos.historyCount = 0;
    tt_.allocate(megabytes);
    main_.eval.pawns.allocate();
}

void Engine::freeTables() {
    main_.control.clock.pondering = false;
    main_.root.ponderMove = MOVE_NONE;
    abort();
    game_.pos.historyCount = 0;
    tt_.release();
    main_.eval.pawns.release();
}

uint32_t Engine::setHashMb(long long megabytes) {
    if (searching_) return 0;
    return tt_.allocate(uint32_t(clampRange(megabytes, 1, TT_MAX_MB)));
}

void Engine::setThreads(long long count) {
    if (searching_) return;
    if (count < MIN_THREADS) count = MIN_THREADS;
    if (count > MAX_THREADS) count = MAX_THREADS;
    // The single-threaded web build cannot start a helper.
    if (!PLATFORM_HAS_THREADS) count = MIN_THREADS;
    if (count != threads()) helpers_.resize(int(count) - 1);
}

void Engine::setBookFile(const char* name) { snprintf(bookFileName_, sizeof bookFileName_, "%s", name); }

bool Engine::loadOwnBook() {
    ownBook_ = book_.load(bookFileName_);
    return ownBook_;
}

void Engine::disableOwnBook() {
    ownBook_ = false;
    book_.clear();
}

void Engine::resetBookChoice() {
    setBookFile(DEFAULT_BOOK_FILE);
    ownBook_ = false;
}

void Engine::loadConfiguredBook() {
    char value[256];
    if (readConfigValue(optionRow(OptionId::OwnBook).configKey, value) && strtol(value, nullptr, 10) == 1) {
        readConfigValue(optionRow(OptionId::BookFile).configKey, value);
        setBookFile(value);
        loadOwnBook();
    }
}

void Engine::newGame() {
    setStartPosition();
    main_.root.ponderMove = MOVE_NONE;
    searching_ = false;
    main_.control.clock.pondering = false;
    main_.control.clock.searchesThisGame = 0;
    resetLimits(main_);
    tt_.clear();
    clearKillersAndHistory(main_);
    helpers_.forgetGame();
}

bool Engine::setPosition(const char* fen, CastlingRules rules) { return setPositionFromFEN(game_, fen, rules); }

void Engine::setStartPosition() {
    ::setStartPosition(game_.pos);
    clearGameRecord(game_);
}

bool Engine::playMove(const char* text, CastlingText castling) {
    return applyCoordinateMove(game_, text, castling);
}

bool Engine::playMoves(const char* text, char* rejected, CastlingText castling) {
    return applyCoordinateMoveList(game_, text, rejected, castling);
}

Move Engine::readMove(const char* text, CastlingText castling) {
    return readCoordinateMove(game_, text, castling);
}

void Engine::go(const SearchLimits& limits, bool ponder, SearchListener& listener) {
    // The main search gets the game's board with its key history (for
    // repetitions), the limits and the settings; the helpers get the root
    // from it once it is ordered.
    main_.pos = game_.pos;
    main_.root.bookPly = game_.ply;
    main_.control.limits = limits;
    main_.control.clock.pondering = ponder;
    main_.control.listener = &listener;
    searching_ = true;
    const SearchAnswer answer = think(main_);
    if (answer.hadLegalMove) finishSearch(answer.move, listener);
    searching_ = false;
    main_.control.listener = &idle_;
}

// Plays, records or drops the chosen move and reports the end of the search.
void Engine::finishSearch(Move chosen, SearchListener& listener) {
    SearchClock& clock = main_.control.clock;
    if (clock.stopReason == StopReason::Abort) {
        game_.bestMove = chosen;
        searching_ = false;
        listener.onSearchDone(StopReason::Abort);
        return;
    }
    if (clock.pondering) {
        // The reply that was pondered on is taken back; the answer belongs to
        // the position after it, so it is never the reply itself.
        clock.pondering = false;
        clock.stopReason = StopReason::PonderEnd;
        if (game_.ply > 0) takeBackGameMove(game_);
        game_.bestMove = chosen;
    } else if (chosen != MOVE_NONE) {
        if (main_.control.limits.mode != LimitMode::Infinite) {
            makeMove(game_.pos, chosen);
            if (!appendGameMove(game_, chosen)) unmakeMove(game_.pos, chosen);  // record full
        }
        game_.bestMove = chosen;
    } else {
        game_.bestMove = MOVE_NONE;
    }
    listener.onSearchDone(clock.stopReason);
    searching_ = false;
}

void Engine::stop() {
    if (searching_) main_.control.clock.stopReason = main_.control.clock.pondering ? StopReason::PonderEnd : StopReason::Limit;
}

void Engine::abort() {
    if (searching_) main_.control.clock.stopReason = StopReason::Abort;
}

void Engine::ponderHit() {
    // The budget planned at the start of the ponder search now counts.
    main_.control.clock.pondering = false;
    main_.control.clock.pollCounter = main_.control.clock.pollInterval;
    if (!main_.stopped()) pollSearch(main_);
}

int Engine::evaluate() { return main_.eval.evaluate(game_.pos, -MATE_VALUE, MATE_VALUE); }

void Engine::prepareTool() {
    setThreads(configuredOptionValue(optionRow(OptionId::Threads)));
    initTables(uint32_t(configuredOptionValue(optionRow(OptionId::Hash))));
    newGame();
}
