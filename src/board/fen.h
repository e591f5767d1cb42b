// FEN reading and writing, and the board diagram.
#pragma once

#include "board/position.h"

// How the castling field is read. Standard: K, Q, k, q name the corner rooks.
// Chess960: file letters name a rook (Shredder-FEN: "HAha" for the usual
// start; upper case white), and K, Q, k, q the outermost rook on that side of
// the king (X-FEN); each right is tied to its rook's square, and a right
// without such a rook on the king's rank is dropped.
enum class CastlingRules { Standard, Chess960 };

// How the castling field is written: standard letters, or for Chess960
// front ends Shredder-FEN (always file letters) or X-FEN (K, Q, k, q for the
// outermost rook, a file letter for an inner one).
enum class FenStyle { Standard, Shredder, XFen };

// What the FEN scan yields before anything is applied.
struct FenRecord {
    uint8_t type[64];
    uint8_t colour[64];
    int side;
    uint8_t castling;           // the letters K, Q, k, q as rights bits
    uint8_t castlingFiles[2];   // Chess960: files named by letter, one bit per file, by colour
    uint8_t epFile;
    uint8_t halfmoveClock;
};

// How strictly a FEN record is read: for play, the two move counters may be
// left out (EPD records and some front ends give four fields); the FEN check
// suite wants all six fields and refuses a pawn on rank 1 or 8 as well.
enum class FenCheck { Play, Strict };

// The character scan of a FEN record. File letters in the castling field are
// read only under the Chess960 rules.
bool scanFEN(const char* text, FenRecord& out, FenCheck check = FenCheck::Play,
             CastlingRules rules = CastlingRules::Standard);

// Scan and build a position; no playability checks (tests, tools). Under the
// standard rules the castling rights are taken as written.
bool readFEN(Position& pos, const char* text, CastlingRules rules = CastlingRules::Standard);

// The set-up used for play and by the tools: the record must scan, and the
// position must be playable (one king per colour, the side not to move not in
// check). On failure the position is left unchanged.
bool setupPlayableFEN(Position& pos, const char* text, CastlingRules rules = CastlingRules::Standard);

// Writes the FEN text (fullmove field always 0) into a buffer of 256 bytes.
bool writeFEN(const Position& pos, char* buffer, FenStyle style = FenStyle::Standard);

void printBoard(const Position& pos);
