// Opening book: in-memory entries, loading and probing.
#pragma once

#include <cstddef>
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
struct OpeningBook {
    BookEntry* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    ~OpeningBook();
};

extern OpeningBook openingBook;

void bookAdd(uint64_t key, Move move, uint32_t weight, uint8_t whiteWinPercent, uint8_t blackWinPercent);
bool loadBook(Search& s, const char* path);
void clearBook(Search& s);
Move probeBook(Search& s, const Position& pos, uint32_t gamePly);
