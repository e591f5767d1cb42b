#include "board/perft.h"

#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"

namespace {


// One count's board, move lists and totals.
struct PerftWalk {
    Position& pos;
    MoveList* lists;
    uint64_t nodes;
    PerftDetails details;
};

// Own pieces standing alone between the king and an enemy slider.
Bitboard pinnedPieces(const Position& pos) {
    const int us = pos.side, them = pos.xside, king = pos.kingSquare[us];
    Bitboard snipers = (rookAttacks(king, 0) & (pos.pieces[them][ROOK] | pos.pieces[them][QUEEN])) |
                       (bishopAttacks(king, 0) & (pos.pieces[them][BISHOP] | pos.pieces[them][QUEEN]));
    Bitboard pinned = 0;
    while (snipers) {
        Bitboard between = Between[king][popLsb(snipers)] & pos.occupied;
        if (between && !(between & (between - 1))) pinned |= between & pos.colourPieces[us];
    }
    return pinned;
}

// The last ply: the same count as making each move and testing the own king,
// decided without making the moves that cannot expose the king. A pinned
// piece stays legal along its pin line; king steps are tested with the king
// lifted; en passant and every move out of check are made and tested.
uint64_t countLeafMoves(Position& pos, const MoveEntry* list, int n, bool inCheck) {
    uint64_t count = 0;
    if (inCheck) {
        for (int i = 0; i < n; i++) {
            makeMove(pos, list[i].move);
            count += !moverInCheck(pos);
            unmakeMove(pos, list[i].move);
        }
        return count;
    }
    const int king = pos.kingSquare[pos.side];
    const Bitboard pinned = pinnedPieces(pos);
    for (int i = 0; i < n; i++) {
        const Move m = list[i].move;
        const int from = moveFrom(m), to = moveTo(m);
        if (movePiece(m) == KING) {
            if (isCastle(m)) {
                count++;  // the generator tested every square the king crosses
                continue;
            }
            pos.occupied ^= SquareBit[king];
            count += !isAttacked(pos, to, pos.xside);
            pos.occupied ^= SquareBit[king];
        } else if (isEnPassant(m)) {
            makeMove(pos, m);
            count += !moverInCheck(pos);
            unmakeMove(pos, m);
        } else {
            count += !(pinned & SquareBit[from]) || LineKind[king][to] == LineKind[king][from];
        }
    }
    return count;
}

// Counts with the move list of index `depth`; a depth of 0 counts like 1.
void perftRecurse(PerftWalk& walk, int depth) {
    Position& pos = walk.pos;
    MoveEntry* list = walk.lists[depth].entries;
    bool inCheck = sideInCheck(pos);
    int n = generateMoves(pos, list, inCheck);
    if (depth < 2) {
        walk.nodes += countLeafMoves(pos, list, n, inCheck);
        return;
    }
    for (int i = 0; i < n; i++) {
        Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) perftRecurse(walk, depth - 1);
        unmakeMove(pos, m);
    }
}

void perftDetailedRecurse(PerftWalk& walk, int depth) {
    Position& pos = walk.pos;
    PerftDetails& details = walk.details;
    MoveEntry* list = walk.lists[depth].entries;
    int n = generateMoves(pos, list, sideInCheck(pos));
    for (int i = 0; i < n; i++) {
        Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) {
            if (depth == 1) {
                details.nodes++;
                if (moveCaptured(m)) details.captures++;
                if (isEnPassant(m)) details.enPassants++;
                if (movePromotion(m)) details.promotions++;
                if (sideInCheck(pos)) {
                    details.checks++;
                    MoveEntry* replies = walk.lists[0].entries;
                    int r = generateEvasions(pos, replies);
                    bool escape = false;
                    for (int j = 0; j < r && !escape; j++) {
                        makeMove(pos, replies[j].move);
                        escape = !moverInCheck(pos);
                        unmakeMove(pos, replies[j].move);
                    }
                    if (!escape) details.mates++;
                }
            } else {
                perftDetailedRecurse(walk, depth - 1);
            }
        }
        unmakeMove(pos, m);
    }
}

}  // namespace

uint64_t perftCount(Position& pos, MoveList* lists, int depth) {
    if (depth < 0 || depth > MAX_PERFT_DEPTH) return 0;
    PerftWalk walk{pos, lists, 0, {}};
    perftRecurse(walk, depth);
    return walk.nodes;
}

PerftDetails perftDetailedCount(Position& pos, MoveList* lists, int depth) {
    PerftWalk walk{pos, lists, 0, {}};
    if (depth >= 1 && depth <= MAX_PERFT_DEPTH) perftDetailedRecurse(walk, depth);
    return walk.details;
}
