// FEN reading and writing, and the board diagram.
#pragma once

#include "board/position.h"

// What the FEN scan yields before anything is applied.
struct FenRecord {
    uint8_t type[64];
    uint8_t colour[64];
    int side;
    uint8_t castling;
    uint8_t epFile;
    uint8_t halfmoveClock;
};

// The character scan of a FEN record. With pawnRankRule a pawn on rank 1 or 8
// also makes the record invalid (the FEN check suite's extra rule).
bool scanFEN(const char* text, FenRecord& out, bool pawnRankRule = false);

// Scan and build a position; no playability checks (tests, tools).
bool readFEN(Position& pos, const char* text);

// The set-up used for play and by the tools: the record must scan, and the
// position must be playable (one king per colour, the side not to move not in
// check). On failure the position is left unchanged.
bool setupPlayableFEN(Position& pos, const char* text);

// Writes the FEN text (fullmove field always 0) into a buffer of 256 bytes.
bool writeFEN(const Position& pos, char* buffer);

void printBoard(const Position& pos);
