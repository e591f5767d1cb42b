// The game record: moves played on the engine's board, text moves from the
// front end, and positions set up from FEN records.
#include "search/game.h"

#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "search/movepick.h"
#include "search/timeman.h"

namespace {

// Long games: once the record is full, the oldest moves are forgotten. The
// most recent GAME_MOVES_KEPT moves stay with their undo records and keys,
// which is far more than the repetition and fifty-move rules look back at
// and than a front end takes back; only older moves can no longer be undone.
void forgetOldestGameMoves(Search& s) {
    Position& pos = s.pos;
    const int drop = int(s.gamePly) - GAME_MOVES_KEPT;
    if (drop <= 0 || pos.undoCount < drop || pos.historyCount < drop) return;
    memmove(s.gameMoves, s.gameMoves + drop, sizeof(GameMove) * GAME_MOVES_KEPT);
    memmove(pos.undo, pos.undo + drop, sizeof(UndoRecord) * size_t(pos.undoCount - drop));
    memmove(pos.historyKeys, pos.historyKeys + drop, sizeof(uint64_t) * size_t(pos.historyCount - drop));
    s.gamePly = GAME_MOVES_KEPT;
    pos.undoCount -= drop;
    pos.historyCount -= drop;
}

}  // namespace

bool appendGameMove(Search& s, Move m) {
    if (s.gamePly >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(s);
    if (s.gamePly >= uint32_t(MAX_GAME_MOVES)) return false;
    s.gameMoves[s.gamePly].move = m;
    s.gameMoves[s.gamePly].text[0] = 0;
    s.gamePly++;
    s.bestMove = m;
    return true;
}

void takeBackGameMove(Search& s) {
    if (s.gamePly == 0) return;
    s.gamePly--;
    unmakeMove(s.pos, s.gameMoves[s.gamePly].move);
}

void clearGameRecord(Search& s) {
    s.gamePly = 0;
    s.bestMove = MOVE_NONE;
}

namespace {

// A full record forgets its oldest moves before a move is taken into it;
// false when it has no room even then.
bool makeRoomForGameMove(Search& s) {
    if (s.gamePly >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(s);
    return s.gamePly < uint32_t(MAX_GAME_MOVES);
}

// Plays a legal move read from text as a game move.
bool playReadMove(Search& s, Move m) {
    if (m == MOVE_NONE || !makeRoomForGameMove(s)) return false;
    makeMove(s.pos, m);
    return appendGameMove(s, m);
}

}  // namespace

bool applyCoordinateMove(Search& s, const char* text, CastlingText castling) {
    return playReadMove(s, readMoveText(s.pos, text, castling));
}

Move readCoordinateMove(Search& s, const char* text, CastlingText castling) {
    const Move m = readMoveText(s.pos, text, castling);
    return m != MOVE_NONE && makeRoomForGameMove(s) ? m : MOVE_NONE;
}

bool applyCoordinateMoveList(Search& s, const char* text, char* rejected, CastlingText castling) {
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
            ok = playReadMove(s, legalMoveFromSquares(s.pos, from, to, promotion, castling));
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

bool setPositionFromFEN(Search& s, const char* text, CastlingRules rules) {
    if (!setupPlayableFEN(s.pos, text, rules)) return false;
    clearGameRecord(s);
    return true;
}

void newGame(Search& s) {
    setStartPosition(s.pos);
    clearGameRecord(s);
    s.bestMove = MOVE_NONE;
    s.ponderMove = MOVE_NONE;
    s.searching = false;
    s.pondering = false;
    s.searchesThisGame = 0;
    resetLimits(s);
    if (s.tt) s.tt->clear();
    clearKillersAndHistory(s);
    s.timeLeft[BLACK] = s.timeLeft[WHITE] = float(s.baseTimeMs);
}
