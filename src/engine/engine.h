// The engine: the game, the transposition table, the opening book and the
// search threads, with the actions the protocols and tools take on them. It
// never prints; a search reports through the listener it is given.
#pragma once

#include "book/book.h"
#include "engine/game.h"
#include "engine/settings.h"
#include "search/helpers.h"
#include "search/limits.h"
#include "search/state.h"
#include "search/timeman.h"
#include "search/tt.h"

class Engine {
public:
    static constexpr const char* DEFAULT_BOOK_FILE = "vaskoropenbook.bin";

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Tables. The fixed tables (once per process), then a transposition table
    // of the given size and the pawn cache; the board's undo history starts
    // empty. freeTables releases both, aborting a running search first.
    void initTables(uint32_t megabytes);
    void freeTables();
    // A new empty table of the size in MB (1 to the largest the build
    // addresses). Ignored while a search runs: the table would be pulled away
    // under it.
    // The table's new size in MB (smaller than asked where the memory free
    // cannot hold it); 0 during a search, which keeps the table.
    uint32_t setHashMb(long long megabytes);
    void clearHash() { tt_.clear(); }
    // Per mille of the table in use by the running (or last) search.
    int hashfull() const { return tt_.hashfull(); }

    // Search threads in all, the main one included: clamped to 1..256; the
    // helpers are created (or ended) here, and kept parked between searches.
    // Ignored while a search runs.
    void setThreads(long long count);
    int threads() const { return helpers_.count() + 1; }

    // The settings, one for each row of the option table. apply holds the
    // value to the row's range (a check is on when not 0), acts on it (the
    // table, the threads, the book) and says what the front end is to be
    // told; it prints nothing. The search gets its settings as they stand.
    const EngineSettings& settings() const { return settings_; }
    OptionResult apply(OptionId id, OptionValue value);

    // The book the engine plays from when it is on ("OwnBook", "Book File").
    const char* bookFile() const { return settings_.bookFile(); }
    bool ownBook() const { return settings_.on(OptionId::OwnBook); }
    // The default file name and the switch off, the book in memory kept (the
    // book builder's book, when the builder goes on into the interactive mode).
    void resetBookChoice();
    // The book named in the configuration file when "Book" is 1 ("BookFile",
    // or the "Book" text itself when that key is absent).
    void loadConfiguredBook();
    OpeningBook& book() { return book_; }

    // The game. A new game: start position, empty record, an empty table and
    // empty ordering tables.
    void newGame();
    const Game& game() const { return game_; }
    const Position& position() const { return game_.pos; }
    bool setPosition(const char* fen, CastlingRules rules = CastlingRules::Standard);
    void setStartPosition();
    // Text moves played as game moves; see applyCoordinateMove(List).
    bool playMove(const char* text, CastlingText castling = CastlingText::KingStep);
    bool playMoves(const char* text, char* rejected, CastlingText castling = CastlingText::KingStep);
    Move readMove(const char* text, CastlingText castling = CastlingText::KingStep);
    void takeBackMove() { takeBackGameMove(game_); }
    // The move last played or answered (see Game::bestMove).
    Move bestMove() const { return game_.bestMove; }
    void setBestMove(Move m) { game_.bestMove = m; }
    // The table and the threads' shared lines, which a cluster's exchange
    // shares (the cluster program's entry hands them over).
    TranspositionTable& table() { return tt_; }
    SharedLines& sharedLines() { return shared_.work.lines; }
    // The cluster the main search exchanges with (null: none).
    void setCluster(ClusterSearch* cluster) { shared_.cluster = cluster; }

    // Searches the game's position within `limits` (a ponder search when
    // `ponder`), reporting to `listener`, which also reads the input that
    // arrives meanwhile. Returns when the search has ended: its move is then
    // played on the game (not an analysis' or a ponder search's move; a
    // ponder search's predicted reply is taken back) and the listener told.
    void go(const SearchLimits& limits, bool ponder, SearchListener& listener,
            SearchLines lines = SearchLines::AsSet);
    bool searching() const { return searching_; }
    // Actions on the running search: stop it as its limit would (a ponder
    // search ends as a ponder search), abandon it, or turn the ponder search
    // into a search of the move the opponent played.
    void stop();
    void abort();
    void ponderHit();
    // Pondering ends without a look at the clock (the front end switched it
    // off); also clears what a search left pondering when it never ran.
    void stopPondering() { main_.control.clock.pondering = false; }
    bool pondering() const { return main_.control.clock.pondering; }
    bool stopped() const { return main_.stopped(); }
    Move ponderMove() const { return main_.root.ponderMove; }
    void clearPonderMove() { main_.root.ponderMove = MOVE_NONE; }
    // Nodes of the running (or last) search, every thread's.
    uint64_t searchedNodes() const { return ::searchedNodes(main_); }
    int completedDepth() const { return main_.root.completedDepth; }
    // The EPD test suite shows every aspiration result.
    void setReportEveryBound(bool on) { main_.control.reportEveryBound = on; }
    bool reportsEveryBound() const { return main_.control.reportEveryBound; }

    // The static evaluation of the game's position, in centipawns.
    int evaluate();

    // The common preparation of the command-line tools: "Hash" and "Threads"
    // from the configuration (32 MB and 1 when absent), the tables and a new
    // game.
    void prepareTool();

private:
    // A cluster's other process drives the main search itself.
    friend void runClusterFollower(Engine& engine, ClusterSearch& cluster);
    // The tests' access to the main search, the game record and the
    // searching flag.
    friend class EngineProbe;

    void finishSearch(Move chosen, SearchListener& listener);
    // loadOwnBook reads the file named by setBookFile and switches the book
    // on; false (and the book off) when it cannot be read.
    void setBookFile(const char* name);
    bool loadOwnBook();
    void disableOwnBook();
    // The main search's copy of the settings it reads: lines, move overhead
    // and strength (the rating counts while the limit is on).
    void handSettingsToSearch(SearchLines lines);

    Game game_;
    TranspositionTable tt_;
    OpeningBook book_;
    EngineSettings settings_;
    bool searching_ = false;
    // What every search thread shares: the table, the book, the work-sharing
    // state and the cluster.
    SharedState shared_;
    // The main search: the thread that reads the input, keeps the clock and
    // reports.
    Worker main_;
    // The listener between searches, when nothing may report.
    QuietListener idle_;
    // The threads that search beside the main one (none by default). Declared
    // last so that they are joined before the table goes.
    HelperThreads helpers_{shared_};
};
