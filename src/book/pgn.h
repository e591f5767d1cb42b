// PGN reading for the book builder: the opening lines of every game, merged into
// a table of lines with their game counts and results.
#pragma once

#include <cstddef>
#include <cstdint>

const int BOOK_LINE_MAX_MOVES = 32;
const int BOOK_MOVE_TEXT_MAX = 10;  // SAN never needs more; longer tokens are cut

// One opening line (the first moveCount half-moves of some games, in SAN as they
// stood in the PGN) and how the games that begin with it ended.
struct BookLine {
    char moveText[BOOK_LINE_MAX_MOVES][BOOK_MOVE_TEXT_MAX + 1];
    uint32_t moveCount;
    uint32_t gameCount;
    uint32_t blackWins;
    uint32_t whiteWins;
    uint32_t draws;
};

// Growable table of distinct lines in order of first appearance. Beside the
// lines it keeps, for each line, the index of the line one half-move shorter
// (its parent), and a hash index on (parent, last move text), so that merging a
// game finds each of its prefixes without scanning the table.
struct BookLineTable {
    BookLine* lines = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    uint32_t* parents = nullptr;  // NO_PARENT_LINE for one-move lines
    uint32_t* slots = nullptr;    // line index + 1, 0 = free
    size_t slotCount = 0;         // a power of two, or 0 before the first line
    bool outOfMemory = false;

    BookLineTable() = default;
    ~BookLineTable();
    BookLineTable(const BookLineTable&) = delete;
    BookLineTable& operator=(const BookLineTable&) = delete;
    void clear();
};

const uint32_t NO_PARENT_LINE = 0xFFFFFFFFu;

// Merges every prefix of a game record (lengths 1..moveCount) into the table:
// an equal line gets one more game and the record's result counters, a new one
// is appended with gameCount 1.
void addGameLine(BookLineTable& table, const BookLine& record);

// Called with every game record that reached the wanted depth, in file order.
typedef void (*GameRecordSink)(const BookLine& record, void* context);

// Reads the PGN file and hands the first `depth` half-moves of every game that
// has that many to `sink`. Returns 0 when the file cannot be opened, else 1.
// A depth above BOOK_LINE_MAX_MOVES reads nothing.
int readPgnGames(const char* pgnPath, int depth, GameRecordSink sink, void* context);

// readPgnGames with addGameLine as the sink.
int readPgnLines(const char* pgnPath, int depth, BookLineTable& lineTable);
