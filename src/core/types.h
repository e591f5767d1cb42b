// Basic types and constants shared by every part of the engine.
#pragma once

#include <cstdint>

typedef uint64_t Bitboard;
typedef uint32_t Move;

// Colours: black first in every colour-indexed array.
enum { BLACK = 0, WHITE = 1 };

// Piece types; arrays by type keep 8 slots (0 and 7 unused).
enum { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Squares a1 = 0 ... h8 = 63.
enum {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8
};

inline int fileOf(int sq) { return sq & 7; }
inline int rankOf(int sq) { return sq >> 3; }
inline int makeSquare(int file, int rank) { return rank * 8 + file; }

const Move MOVE_NONE = 0;

// Scores in centipawns from the side to move's view.
const int MATE_VALUE = 32000;
const int MATE_BOUND = 31744;
const int INFINITE_SCORE = 32001;

// A winning mate score (MATE_BOUND or more) as the winner's moves to the mate: 1 is a mate in one.
inline int mateInMoves(int score) { return (MATE_VALUE - score) / 2 + 1; }

// Depths are in quarter plies.
const int ONE_PLY = 4;

// What a search result says about the true score: exact, at most (it failed
// low) or at least (it failed high).
enum class Bound { Exact = 0, Upper = 1, Lower = 2 };

// Fixed capacities.
const int MAX_MOVES = 256;       // entries of one move list
const int MAX_PLY = 128;         // move lists, principal variations, killers
const int MAX_UNDO = 1024;       // undo records and history keys per position
const int MAX_GAME_MOVES = 768;  // game record
