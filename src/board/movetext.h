// Move text: coordinate and long algebraic output, coordinate input.
#pragma once

#include "board/move.h"
#include "board/position.h"

// How a protocol writes and reads castling: as the king's two-square step
// (e1g1, standard chess), as the king taking its own rook (e1h1, Chess960
// under UCI) or as O-O / O-O-O (Chess960 under xboard).
enum class CastlingText { KingStep, KingTakesRook, Sign };

void moveToCoordinate(Move m, char* buffer);    // e2e4, e7e8q; at least 6 bytes
void moveToLongAlgebraic(Move m, char* buffer); // Nb1-c3, e5xd6e.p, O-O; at least 16 bytes

// Coordinate text with castling written in the given form; the position (any
// of the same game) names the castling rook. At least 8 bytes.
void moveToText(const Position& pos, Move m, CastlingText style, char* buffer);
