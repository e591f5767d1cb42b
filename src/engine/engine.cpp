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
    shared_.tt = &tt_;
    shared_.book = &book_;
    main_.shared = &shared_;
    main_.threads.helpers = &helpers_;
    main_.control.listenTo(idle_);
    handSettingsToSearch(SearchLines::AsSet);
}

void Engine::initTables(uint32_t megabytes) {
    buildFixedTables();
    game_.pos.undoCount = 0;
    game_.pos.historyCount = 0;
    settings_.set(OptionId::Hash, tt_.allocate(megabytes));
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
    const uint32_t taken = tt_.allocate(uint32_t(clampRange(megabytes, 1, TT_MAX_MB)));
    settings_.set(OptionId::Hash, taken);
    return taken;
}

void Engine::setThreads(long long count) {
    if (searching_) return;
    if (count < MIN_THREADS) count = MIN_THREADS;
    if (count > MAX_THREADS) count = MAX_THREADS;
    // The single-threaded web build cannot start a helper.
    if (!PLATFORM_HAS_THREADS) count = MIN_THREADS;
    if (count != threads()) helpers_.resize(int(count) - 1);
    settings_.set(OptionId::Threads, threads());
}

OptionResult Engine::apply(OptionId id, OptionValue value) {
    const OptionRow& row = optionRow(id);
    const long long number =
        row.uciType == UciOptionType::Check ? (value.number != 0 ? 1 : 0) : clampOptionValue(row, value.number);
    OptionResult result;
    switch (id) {
    case OptionId::Hash:
        result.askedMb = uint32_t(number);
        result.takenMb = setHashMb(number);
        // Refused during a search (0): the table stays as it is, nothing to say.
        if (result.takenMb != 0 && result.takenMb < ttTableMegabytes(result.askedMb))
            result.note = OptionNote::HashSize;
        break;
    case OptionId::Threads:
        setThreads(number);
        break;
    case OptionId::OwnBook:
        if (number == 0)
            disableOwnBook();
        else if (!loadOwnBook())
            result.note = OptionNote::BookNotFound;
        break;
    case OptionId::BookFile:
        setBookFile(value.text);
        if (ownBook() && !loadOwnBook()) result.note = OptionNote::BookNotFound;
        break;
    case OptionId::ClearHash:
        clearHash();
        break;
    case OptionId::Ponder:
    case OptionId::MultiPV:
    case OptionId::LimitStrength:
    case OptionId::Elo:
    case OptionId::Chess960:
    case OptionId::MoveOverhead:
    case OptionId::ShowWDL:
        settings_.set(id, number);
        break;
    }
    // At once, as a running search reads the strength at every node.
    handSettingsToSearch(SearchLines::AsSet);
    return result;
}

void Engine::handSettingsToSearch(SearchLines lines) {
    main_.root.multiPV = lines == SearchLines::One ? 1 : int(settings_.value(OptionId::MultiPV));
    main_.control.moveOverheadMs = int(settings_.value(OptionId::MoveOverhead));
    const bool limited = settings_.on(OptionId::LimitStrength);
    main_.eval.strength.setTargetElo(limited ? uint32_t(settings_.value(OptionId::Elo)) : StrengthLimit::MAX_ELO);
}

void Engine::setBookFile(const char* name) { settings_.setBookFile(name); }

bool Engine::loadOwnBook() {
    const bool loaded = book_.load(settings_.bookFile());
    settings_.set(OptionId::OwnBook, loaded);
    return loaded;
}

void Engine::disableOwnBook() {
    settings_.set(OptionId::OwnBook, 0);
    book_.clear();
}

void Engine::resetBookChoice() {
    setBookFile(DEFAULT_BOOK_FILE);
    settings_.set(OptionId::OwnBook, 0);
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

void Engine::go(const SearchLimits& limits, bool ponder, SearchListener& listener, SearchLines lines) {
    // The main search gets the game's board with its key history (for
    // repetitions), the limits and the settings; the helpers get the root
    // from it once it is ordered.
    handSettingsToSearch(lines);
    main_.pos = game_.pos;
    main_.root.bookPly = game_.ply;
    main_.control.limits = limits;
    main_.control.clock.pondering = ponder;
    main_.control.listenTo(listener);
    searching_ = true;
    const SearchAnswer answer = think(main_);
    if (answer.hadLegalMove) finishSearch(answer.move, listener);
    searching_ = false;
    main_.control.listenTo(idle_);
    handSettingsToSearch(SearchLines::AsSet);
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
