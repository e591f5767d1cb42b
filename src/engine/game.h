// The game: the engine's board and the record of the moves played on it.
#pragma once

#include "board/fen.h"
#include "board/movetext.h"
#include "board/position.h"

struct GameMove {
    Move move;
};

// A full record forgets its oldest moves and keeps the most recent ones.
const int GAME_MOVES_KEPT = 256;

struct Game {
    Position pos;
    GameMove moves[MAX_GAME_MOVES];
    uint32_t ply = 0;
    // The move last played or answered: a game move, the engine's answer
    // (also an analysis' answer, which is not played); none after a new
    // position. A ponder hit with no search running announces it again.
    Move bestMove = MOVE_NONE;

    Game();
};

// The set-up used for play and by the tools: the record must scan, and the
// position must be playable (one king per colour, the side not to move not in
// check). On success the game record is emptied and bestMove cleared; on
// failure nothing changes.
bool setPositionFromFEN(Game& g, const char* text, CastlingRules rules = CastlingRules::Standard);

// Reads one coordinate move (readMoveText) and plays it as a game move.
bool applyCoordinateMove(Game& g, const char* text, CastlingText castling = CastlingText::KingStep);

// The legal move of the position that a coordinate move text names, read as
// applyCoordinateMove reads it, or MOVE_NONE (also when the record has no
// room for it). The board stays as it was (a full game record forgets its
// oldest moves, as before any played move).
Move readCoordinateMove(Game& g, const char* text,
                         CastlingText castling = CastlingText::KingStep);

// Parses and plays a blank-separated list of coordinate moves (UCI form).
// Returns false at the first move that cannot be read or played; the moves
// before it stay played. When `rejected` is given it receives the offending
// text (up to 15 characters).
bool applyCoordinateMoveList(Game& g, const char* text, char* rejected = nullptr,
                             CastlingText castling = CastlingText::KingStep);

// Game record: append a move already made on the position; take back the last.
bool appendGameMove(Game& g, Move m);
void takeBackGameMove(Game& g);
void clearGameRecord(Game& g);
