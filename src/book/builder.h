// Book building: PGN opening lines replayed on the board into the in-memory book,
// then written as a book file.
#pragma once

#include "board/movegen.h"

struct OpeningBook;

// What a SAN move text says. fromFile / fromRank are -1 when not given.
struct SanMove {
    int castle;  // 0 none, 1 short "O-O", 2 long "O-O-O"
    int piece;
    int to;
    int fromFile;
    int fromRank;
    int promotion;
};

// Reads SAN as the book builder understands it: exactly "O-O" / "O-O-O", or a
// piece letter (none for a pawn), an optional rank digit or file letter of the
// moving piece, an optional "x", the destination and an optional "=N/B/R/Q";
// anything after that ("+", "#", "!") is ignored. False when the text is not a
// move in that form.
bool parseSanMove(const char* text, SanMove& out);

// Finds the first move of the list that fits the text and does not leave the
// mover's king attacked, and makes it on the position. Returns the move, or
// MOVE_NONE (position unchanged) when no such move is in the list.
Move playSanMove(Position& pos, const MoveEntry* moves, int count, const char* text);

// Reads the first `depth` half-moves of every game of the PGN file, replays every
// opening line shared by at least `minCount` games into the in-memory book and
// writes the book file. Returns 0 when the PGN file cannot be opened or the
// depth is above 32 (refused with a message), else 1, also when the book file
// cannot be created.
int buildBook(OpeningBook& book, const char* pgnPath, const char* bookPath, int depth, int minCount);
