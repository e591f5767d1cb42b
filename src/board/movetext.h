// Move text: coordinate and long algebraic output, coordinate input matched
// against the legal moves.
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

// Reading: a square from its file letter and rank digit ("e4"), or -1.
int readSquare(const char* text);
// The piece a promotion letter names (q, r, b, n), or NO_PIECE.
int promotionPieceOf(char letter);

// The legal move of the position going from `from` to `to` (promoting to
// `promotion`, NO_PIECE for none), or MOVE_NONE. Under the KingTakesRook and
// Sign forms the king taking its own castling rook is castling; under
// KingStep a two-file king move is. The position is only read.
Move legalMoveFromSquares(const Position& pos, int from, int to, int promotion, CastlingText castling);

// The legal move one coordinate word names, or MOVE_NONE: four square
// letters, and as the fifth and last character a promotion letter (a longer
// word is read by its squares alone). Under the Sign form "O-O" and "O-O-O"
// are castling too.
Move readMoveText(const Position& pos, const char* text, CastlingText castling);
