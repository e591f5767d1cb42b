// The game record kept beside the engine's board.
#pragma once

#include "board/fen.h"
#include "board/movetext.h"
#include "search/state.h"

// The set-up used for play and by the tools: the record must scan, and the
// position must be playable (one king per colour, the side not to move not in
// check). On success the game record is emptied and bestMove cleared; on
// failure nothing changes.
bool setPositionFromFEN(Search& s, const char* text, CastlingRules rules = CastlingRules::Standard);

// Reads one coordinate move (readMoveText) and plays it as a game move.
bool applyCoordinateMove(Search& s, const char* text, CastlingText castling = CastlingText::KingStep);

// The legal move of the position that a coordinate move text names, read as
// applyCoordinateMove reads it, or MOVE_NONE (also when the record has no
// room for it). The board stays as it was (a full game record forgets its
// oldest moves, as before any played move).
Move readCoordinateMove(Search& s, const char* text,
                         CastlingText castling = CastlingText::KingStep);

// Parses and plays a blank-separated list of coordinate moves (UCI form).
// Returns false at the first move that cannot be read or played; the moves
// before it stay played. When `rejected` is given it receives the offending
// text (up to 15 characters).
bool applyCoordinateMoveList(Search& s, const char* text, char* rejected = nullptr,
                             CastlingText castling = CastlingText::KingStep);

// Game record: append a move already made on the position; take back the last.
// A full record forgets its oldest moves and keeps the most recent ones.
const int GAME_MOVES_KEPT = 256;
bool appendGameMove(Search& s, Move m);
void takeBackGameMove(Search& s);
void clearGameRecord(Search& s);

// A new game: start position, empty record, default limits, an empty table
// and empty ordering tables.
void newGame(Search& s);
