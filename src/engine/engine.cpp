#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>

#include "board/bitboard.h"
#include "core/config.h"
#include "engine/options.h"
#include "eval/evaluate.h"
#include "search/game.h"

namespace {

// The attack, key and evaluation tables are computed once and only read after.
void buildFixedTables() {
    static const bool built = (initBoardTables(), initEvalTables(), true);
    (void)built;
}

}  // namespace

Engine::Engine() {
    snprintf(bookFileName, sizeof bookFileName, "%s", DEFAULT_BOOK_FILE);
    search.tt = &tt;
    search.book = &book;
    search.helpers = &helpers;
}

void Engine::initTables(uint32_t megabytes) {
    buildFixedTables();
    search.pos.undoCount = 0;
    search.pos.historyCount = 0;
    tt.allocate(megabytes);
    search.eval.pawns.allocate();
}

void Engine::freeTables() {
    search.pondering = false;
    search.ponderMove = MOVE_NONE;
    if (search.searching) search.stopReason = StopReason::Abort;
    search.pos.historyCount = 0;
    tt.release();
    search.eval.pawns.release();
}

void Engine::newGame() { ::newGame(search); }

void Engine::setThreads(long long count) {
    if (search.searching) return;
    if (count < MIN_THREADS) count = MIN_THREADS;
    if (count > MAX_THREADS) count = MAX_THREADS;
    if (count != threads()) helpers.resize(int(count) - 1);
}

bool Engine::loadOwnBook() {
    ownBook = book.load(bookFileName);
    return ownBook;
}

void Engine::loadConfiguredBook() {
    char value[256];
    if (readConfigValue(optionRow(OptionId::OwnBook).configKey, value) && strtol(value, nullptr, 10) == 1) {
        readConfigValue(optionRow(OptionId::BookFile).configKey, value);
        snprintf(bookFileName, sizeof bookFileName, "%s", value);
        loadOwnBook();
    }
}

void Engine::prepareTool() {
    setThreads(configuredOptionValue(optionRow(OptionId::Threads)));
    initTables(uint32_t(configuredOptionValue(optionRow(OptionId::Hash))));
    newGame();
}
