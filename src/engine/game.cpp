// The game record: moves played on the engine's board, text moves from the
// front end, and positions set up from FEN records.
#include "engine/game.h"

#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"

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
    // The board starts empty with white to move and every castling right set.
    memset(&pos, 0, sizeof(pos));
    pos.side = WHITE;
    pos.xside = BLACK;
    pos.castling = 15;
    pos.phaseClass = 3;
    memset(moves, 0, sizeof(moves));
}

bool appendGameMove(Game& g, Move m) {
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(g);
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) return false;
    g.moves[g.ply].move = m;
    g.moves[g.ply].text[0] = 0;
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

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

int promotionOf(char c) {
    switch (c) {
    case 'q': return QUEEN;
    case 'r': return ROOK;
    case 'b': return BISHOP;
    case 'n': return KNIGHT;
    default: return -1;
    }
}

// Completes the move from the board. In the Chess960 forms the king taking
// its own castling rook is castling; in the standard form a two-file king
// move is.
Move completeMove(const Position& pos, int from, int to, int promotion, CastlingText castling) {
    const int piece = pos.board[from];
    if (castling != CastlingText::KingStep && from == pos.kingSquare[pos.side] && !promotion &&
        pos.board[to] == ROOK && colourAt(pos, to) == pos.side) {
        const Move castle = castlingMoveWithRook(pos, to);
        if (castle != MOVE_NONE) return castle;
    }
    Move m = makeMoveCode(from, to, piece, pos.board[to], promotion);
    if (piece == PAWN) {
        if (rankOf(to) - rankOf(from) == 2 || rankOf(from) - rankOf(to) == 2) m |= MOVE_DOUBLE_PUSH;
        if (!pos.board[to] && fileOf(from) != fileOf(to) && pos.epFile)
            m = makeMoveCode(from, to, PAWN, PAWN, promotion) | MOVE_EN_PASSANT;
    } else if (castling == CastlingText::KingStep && piece == KING &&
               (fileOf(to) - fileOf(from) == 2 || fileOf(from) - fileOf(to) == 2)) {
        m |= MOVE_CASTLE;
    }
    return m;
}

// Plays a move read from text as a game move when it is a legal move of the
// position.
bool playMove(Game& g, Move m) {
    Position& pos = g.pos;
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) forgetOldestGameMoves(g);
    if (g.ply >= uint32_t(MAX_GAME_MOVES)) return false;
    if (!isPseudoLegal(pos, m)) return false;
    // Text moves must also be moves of the position: this rejects impossible
    // geometry and a pawn reaching the last rank without a promotion letter.
    MoveEntry list[MAX_MOVES];
    int n = generateMoves(pos, list, sideInCheck(pos));
    bool found = false;
    for (int i = 0; i < n && !found; i++) found = list[i].move == m;
    if (!found) return false;
    makeMove(pos, m);
    if (moverInCheck(pos)) {
        unmakeMove(pos, m);
        return false;
    }
    return appendGameMove(g, m);
}

}  // namespace

bool applyCoordinateMove(Game& g, const char* text, CastlingText castling) {
    if (castling == CastlingText::Sign && (strcmp(text, "O-O") == 0 || strcmp(text, "O-O-O") == 0)) {
        const Move castle = castlingMove(g.pos, text[3] == '\0');
        return castle != MOVE_NONE && playMove(g, castle);
    }
    if (!isFile(text[0]) || !isRank(text[1]) || !isFile(text[2]) || !isRank(text[3])) return false;
    int promotion = 0;
    if (strlen(text) == 5) {
        promotion = promotionOf(text[4]);
        if (promotion < 0) return false;
    }
    return playMove(g, completeMove(g.pos, makeSquare(text[0] - 'a', text[1] - '1'),
                                    makeSquare(text[2] - 'a', text[3] - '1'), promotion, castling));
}

Move readCoordinateMove(Game& g, const char* text, CastlingText castling) {
    // Played and taken back, so that a move is read exactly as a played one.
    const Move lastMove = g.bestMove;
    if (!applyCoordinateMove(g, text, castling)) return MOVE_NONE;
    const Move m = g.moves[g.ply - 1].move;
    takeBackGameMove(g);
    g.bestMove = lastMove;
    return m;
}

bool applyCoordinateMoveList(Game& g, const char* text, char* rejected, CastlingText castling) {
    const char* p = text;
    while (*p == ' ') p++;
    while (*p) {
        const char* start = p;
        bool ok = isFile(p[0]) && isRank(p[1]) && isFile(p[2]) && isRank(p[3]);
        int promotion = 0;
        if (ok) {
            p += 4;
            if (*p && *p != ' ') {
                promotion = promotionOf(*p);
                if (promotion < 0) ok = false;
                else p++;
                // The character after a promotion letter is the separator.
                if (ok && *p) p++;
            }
        }
        if (ok)
            ok = playMove(g, completeMove(g.pos, makeSquare(start[0] - 'a', start[1] - '1'),
                                          makeSquare(start[2] - 'a', start[3] - '1'), promotion, castling));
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
