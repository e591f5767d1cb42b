// Move text: coordinate and long algebraic output, coordinate input.
#pragma once

#include "board/move.h"

struct Search;

void moveToCoordinate(Move m, char* buffer);    // e2e4, e7e8q; at least 6 bytes
void moveToLongAlgebraic(Move m, char* buffer); // Nb1-c3, e5xd6e.p, O-O; at least 16 bytes

// Parses one coordinate move (xboard form) and plays it as a game move.
bool applyCoordinateMove(Search& s, const char* text);

// Parses and plays a blank-separated list of coordinate moves (UCI form).
// Returns false at the first move that cannot be read or played; the moves
// before it stay played. When `rejected` is given it receives the offending
// text (up to 15 characters).
bool applyCoordinateMoveList(Search& s, const char* text, char* rejected = nullptr);

// Game record: append a move already made on the position; take back the last.
// A full record forgets its oldest moves and keeps the most recent ones.
const int GAME_MOVES_KEPT = 256;
bool appendGameMove(Search& s, Move m);
void takeBackGameMove(Search& s);
void clearGameRecord(Search& s);
