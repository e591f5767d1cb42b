// The game record: moves played on the engine's board, text moves from the
// front end, and positions set up from FEN records.
#include "engine/game.h"

#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"

namespace {

// Long games: once the record is full, the oldest moves are forgotten. The
// most recent GAME_MOVES_KEPT moves stay with their undo records and keys,
// which is far more than the repetition and fifty-move rules look back at
// and than a front end takes back; only older moves can no longer be undone.
void forgetOldestGameMoves(Game& g) {
    Position& pos = g.pos;
    const int drop = int(g.ply) - GAME_MOVES_KEPT;
    if (drop <= 0 || pos.undoCount < drop || pos.historyCount < drop) return;
    memmove(g.moves, g.moves + drop, sizeof(GameMove) * GAME_MOVES_KEPT);
    memmove(pos.undo, pos.undo + drop, sizeof(UndoRecord) * size_t(pos.undoCount - drop));
    memmove(pos.historyKeys, pos.historyKeys + drop, sizeof(uint64_t) * size_t(pos.historyCount - drop));
    g.ply = GAME_MOVES_KEPT;
    pos.undoCount -= drop;
    pos.historyCount -= drop;
}

}  // namespace

Game::Game() {
    clearPosition(pos);
    memset(moves, 0, sizeof(moves));
}

bool appendGameMove(Game& g, Move m) {
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(g);
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) return false;
    g.moves[g.ply].move = m;
    g.ply++;
    g.bestMove = m;
    return true;
}

void takeBackGameMove(Game& g) {
    if (g.ply == 0) return;
    g.ply--;
    unmakeMove(g.pos, g.moves[g.ply].move);
}

void clearGameRecord(Game& g) {
    g.ply = 0;
    g.bestMove = MOVE_NONE;
}

namespace {

// A full record forgets its oldest moves before a move is taken into it;
// false when it has no room even then.
bool makeRoomForGameMove(Game& g) {
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(g);
    return g.ply < uint32_t(MAX_GAME_MOVES);
}

// Plays a legal move read from text as a game move.
bool playReadMove(Game& g, Move m) {
    if (m == MOVE_NONE || !makeRoomForGameMove(g)) return false;
    makeMove(g.pos, m);
    return appendGameMove(g, m);
}

}  // namespace

bool applyCoordinateMove(Game& g, const char* text, CastlingText castling) {
    return playReadMove(g, readMoveText(g.pos, text, castling));
}

Move readCoordinateMove(Game& g, const char* text, CastlingText castling) {
    const Move m = readMoveText(g.pos, text, castling);
    return m != MOVE_NONE && makeRoomForGameMove(g) ? m : MOVE_NONE;
}

bool applyCoordinateMoveList(Game& g, const char* text, char* rejected, CastlingText castling) {
    const char* p = text;
    while (*p == ' ') p++;
    while (*p) {
        const char* start = p;
        const int from = readSquare(p);
        const int to = from < 0 ? -1 : readSquare(p + 2);
        bool ok = to >= 0;
        int promotion = NO_PIECE;
        if (ok) {
            p += 4;
            if (*p && *p != ' ') {
                promotion = promotionPieceOf(*p);
                if (promotion == NO_PIECE) ok = false;
                else p++;
                // The character after a promotion letter is the separator.
                if (ok && *p) p++;
            }
        }
        if (ok)
            ok = playReadMove(g, legalMoveFromSquares(g.pos, from, to, promotion, castling));
        if (!ok) {
            if (rejected) {
                int n = 0;
                while (start[n] && start[n] != ' ' && n < 15) {
                    rejected[n] = start[n];
                    n++;
                }
                rejected[n] = 0;
            }
            return false;
        }
        while (*p == ' ') p++;
    }
    return true;
}

bool setPositionFromFEN(Game& g, const char* text, CastlingRules rules) {
    if (!setupPlayableFEN(g.pos, text, rules)) return false;
    clearGameRecord(g);
    return true;
}
