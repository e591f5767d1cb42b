// The engine object: the game and its search state, the transposition table,
// the opening book and the settings that go with them. Protocols and tools
// hold one and act on it; it never prints.
#pragma once

#include "book/book.h"
#include "search/helpers.h"
#include "search/state.h"
#include "search/tt.h"

class Engine {
public:
    static constexpr const char* DEFAULT_BOOK_FILE = "vaskoropenbook.bin";

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Search search;
    TranspositionTable tt;
    OpeningBook book;

    // The book the engine plays from when ownBook is on.
    char bookFileName[256];
    bool ownBook = false;

    // The threads that search beside the main one (none by default). Declared
    // last so that they are joined before the table goes.
    HelperThreads helpers{tt};

    // The fixed tables (once per process), then a transposition table of the
    // given size and the pawn cache; the board's undo history starts empty.
    void initTables(uint32_t megabytes);
    // Releases both tables; a running search is told to abort first.
    void freeTables();

    // Start position, empty game record, default limits, empty table and
    // ordering tables.
    void newGame();

    // Reads the book named by bookFileName and switches ownBook on; false
    // (and ownBook off) when it cannot be read.
    bool loadOwnBook();
    // The book named in the configuration file when "Book" is 1 ("BookFile",
    // or the "Book" text itself when that key is absent).
    void loadConfiguredBook();

    // Search threads in all, the main one included: clamped to 1..256; the
    // helpers are created (or ended) here, and kept parked between searches.
    // Ignored while a search runs.
    void setThreads(long long count);
    int threads() const { return helpers.count() + 1; }

    // The common preparation of the command-line tools: "Hash" and "Threads"
    // from the configuration (32 MB and 1 when absent), the tables and a new
    // game.
    void prepareTool();
};
