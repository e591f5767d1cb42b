// Opening book: in-memory entries, loading and probing.
#pragma once

#include <cstddef>
#include <cstdio>

#include "board/position.h"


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

    // Whether the engine plays from the book, and during how many plies of a game.
    bool enabled = true;
    uint32_t plyLimit = 0;

    OpeningBook() = default;
    ~OpeningBook();
    OpeningBook(const OpeningBook&) = delete;
    OpeningBook& operator=(const OpeningBook&) = delete;

    void add(uint64_t key, Move move, uint32_t weight, uint8_t whiteWinPercent, uint8_t blackWinPercent);

    // Switches the book on and reads the file (false when it cannot be opened
    // or is no book); damaged files keep the records read in full.
    bool load(const char* path);

    // Empties the book and switches it off.
    void clear();

    // A book move for the position, chosen at random by weight, during the
    // first plies of a game; MOVE_NONE otherwise.
    Move probe(const Position& pos, uint32_t gamePly);

    // The entry probe chooses from (null when it would give no move); its
    // moves are not checked against the position.
    const BookEntry* find(const Position& pos, uint32_t gamePly) const;

    // Empties the in-memory book and releases its storage (`enabled` untouched).
    void empty();

    // The order the book file needs: moves of every entry by descending weight (the
    // exchange order: ties keep the order that the pairwise exchanges leave), then
    // entries by ascending key.
    void sort();

    // Writes the book in the book file layout to an open binary file; false
    // when a write fails.
    bool write(FILE* file) const;
};
