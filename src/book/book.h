// Opening book: in-memory entries, loading and probing.
#pragma once

#include <cstddef>
#include <cstdio>
#include "board/position.h"

struct Search;

const int BOOK_MAX_MOVES = 16;

struct BookMove {
    uint32_t move;
    uint32_t weight;
    uint8_t whiteWinPercent;
    uint8_t blackWinPercent;
};

struct BookEntry {
    uint64_t key;
    uint32_t moveCount;
    BookMove moves[BOOK_MAX_MOVES];
};

// Growable array of entries in load order (the only allocation besides the hash tables).
// keySlots is an open-addressing index from key to entry (entry index + 1, 0 = free
// slot) so that merging a move finds its entry without scanning the whole array.
struct OpeningBook {
    BookEntry* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    uint32_t* keySlots = nullptr;
    size_t keySlotCount = 0;  // a power of two, or 0 before the first entry
    ~OpeningBook();
};

extern OpeningBook openingBook;

void bookAdd(uint64_t key, Move move, uint32_t weight, uint8_t whiteWinPercent, uint8_t blackWinPercent);
bool loadBook(Search& s, const char* path);

// The book named in the configuration file when "Book" is 1 ("BookFile", or
// the "Book" text itself when that key is absent); switches ownBook on when
// it loads.
void loadConfiguredBook(Search& s);
void clearBook(Search& s);
Move probeBook(Search& s, const Position& pos, uint32_t gamePly);

// Empties the in-memory book and releases its storage (bookEnabled untouched).
void emptyBook();

// The order the book file needs: moves of every entry by descending weight (the
// exchange order: ties keep the order that the pairwise exchanges leave), then
// entries by ascending key.
void sortBook();

// Writes the in-memory book in the book file layout to an open binary file;
// false when a write fails.
bool writeBook(FILE* file);
