#include "board/perft.h"

#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"

namespace {


// One move list per remaining ply (and one more), taken once per count.
class PerftLists {
public:
    explicit PerftLists(int depth) : lists_(static_cast<MoveList*>(calloc(size_t(depth) + 1, sizeof(MoveList)))) {}
    ~PerftLists() { free(lists_); }
    PerftLists(const PerftLists&) = delete;
    PerftLists& operator=(const PerftLists&) = delete;
    MoveList* get() const { return lists_; }

private:
    MoveList* lists_;
};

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

// A pawn set moved one rank forward for `colour`.
inline Bitboard forward(int colour, Bitboard b) { return colour == WHITE ? b << 8 : b >> 8; }

// Pawn moves onto `targets`: four each onto the promotion rank.
inline uint64_t pawnMoveCount(Bitboard targets, Bitboard promotionRank) {
    return uint64_t(popCount(targets & ~promotionRank)) + 4 * uint64_t(popCount(targets & promotionRank));
}

// A pinned piece keeps only the targets on its pin line through the king.
inline uint64_t pinnedTargetCount(int king, int from, Bitboard targets) {
    uint64_t count = 0;
    while (targets) count += LineKind[king][popLsb(targets)] == LineKind[king][from];
    return count;
}

// The last ply out of check: the number of legal moves, counted from the
// attack sets without writing a list. A pinned piece moves only along its pin
// line; king steps are tested with the king lifted; castling passes the
// generator's own tests; en passant is made and tested, as it can uncover
// the king along a rank.
uint64_t countLeafMoves(Position& pos) {
    const int us = pos.side, them = pos.xside, king = pos.kingSquare[us];
    const Bitboard own = pos.colourPieces[us], enemy = pos.colourPieces[them];
    const Bitboard empty = ~pos.occupied;
    const Bitboard pinned = pinnedPieces(pos);
    uint64_t count = 0;

    for (Bitboard b = pos.pieces[us][KNIGHT] & ~pinned; b;) count += popCount(KnightAttacks[popLsb(b)] & ~own);
    for (Bitboard b = pos.pieces[us][BISHOP] | pos.pieces[us][QUEEN]; b;) {
        const int from = popLsb(b);
        const Bitboard targets = bishopAttacks(from, pos.occupied) & ~own;
        count += pinned & SquareBit[from] ? pinnedTargetCount(king, from, targets) : popCount(targets);
    }
    for (Bitboard b = pos.pieces[us][ROOK] | pos.pieces[us][QUEEN]; b;) {
        const int from = popLsb(b);
        const Bitboard targets = rookAttacks(from, pos.occupied) & ~own;
        count += pinned & SquareBit[from] ? pinnedTargetCount(king, from, targets) : popCount(targets);
    }

    const Bitboard promotionRank = us == WHITE ? RANK_8 : RANK_1;
    const Bitboard doublePushRank = us == WHITE ? RANK_3 : RANK_6;
    const Bitboard pawns = pos.pieces[us][PAWN];
    const Bitboard freePawns = pawns & ~pinned;
    const Bitboard single = forward(us, freePawns) & empty;
    count += pawnMoveCount(single, promotionRank);
    count += popCount(forward(us, single & doublePushRank) & empty);
    count += pawnMoveCount((forward(us, freePawns & ~FILE_A) >> 1) & enemy, promotionRank);
    count += pawnMoveCount((forward(us, freePawns & ~FILE_H) << 1) & enemy, promotionRank);
    for (Bitboard b = pawns & pinned; b;) {
        const int from = popLsb(b);
        Bitboard push = forward(us, SquareBit[from]) & empty;
        push |= forward(us, push & doublePushRank) & empty;
        const Bitboard targets = push | (PawnAttacks[us][from] & enemy);
        const uint64_t moves = pinnedTargetCount(king, from, targets);
        count += targets & promotionRank ? 4 * moves : moves;
    }
    if (pos.epFile) {
        const int target = us == WHITE ? 40 + pos.epFile - 1 : 16 + pos.epFile - 1;
        for (Bitboard b = PawnAttacks[them][target] & pawns; b;) {
            const int from = popLsb(b);
            const Move m = makeMoveCode(from, target, PAWN, PAWN) | MOVE_EN_PASSANT;
            makeMove(pos, m);
            count += !moverInCheck(pos);
            unmakeMove(pos, m);
        }
    }

    pos.occupied ^= SquareBit[king];
    for (Bitboard b = KingAttacks[king] & ~own; b;) count += !isAttacked(pos, popLsb(b), them);
    pos.occupied ^= SquareBit[king];
    if (pos.castling & (us == WHITE ? 3 : 12)) {
        MoveEntry castles[2];
        count += uint64_t(generateCastlings(pos, castles));
    }
    return count;
}

// The last ply in check: every evasion made and tested.
uint64_t countLeafEvasions(Position& pos, const MoveEntry* list, int n) {
    uint64_t count = 0;
    for (int i = 0; i < n; i++) {
        makeMove(pos, list[i].move);
        count += !moverInCheck(pos);
        unmakeMove(pos, list[i].move);
    }
    return count;
}

// Counts with the move list of index `depth`; a depth of 0 counts like 1.
void perftRecurse(PerftWalk& walk, int depth) {
    Position& pos = walk.pos;
    MoveEntry* list = walk.lists[depth].entries;
    const bool inCheck = sideInCheck(pos);
    if (depth < 2 && !inCheck) {
        walk.nodes += countLeafMoves(pos);
        return;
    }
    const int n = generateMoves(pos, list, inCheck);
    if (depth < 2) {
        walk.nodes += countLeafEvasions(pos, list, n);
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

uint64_t perftCount(Position& pos, int depth) {
    if (depth < 0 || depth > MAX_PERFT_DEPTH) return 0;
    PerftLists lists(depth);
    if (!lists.get()) return 0;
    PerftWalk walk{pos, lists.get(), 0, {}};
    perftRecurse(walk, depth);
    return walk.nodes;
}

int perftRootCounts(Position& pos, int depth, RootMoveCount* out) {
    MoveEntry list[MAX_MOVES];
    const int n = generateMoves(pos, list, sideInCheck(pos));
    int found = 0;
    for (int i = 0; i < n; i++) {
        const Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) out[found++] = RootMoveCount{m, depth <= 1 ? 1 : perftCount(pos, depth - 1)};
        unmakeMove(pos, m);
    }
    return found;
}

PerftDetails perftDetailedCount(Position& pos, int depth) {
    if (depth < 1 || depth > MAX_PERFT_DEPTH) return {};
    PerftLists lists(depth);
    if (!lists.get()) return {};
    PerftWalk walk{pos, lists.get(), 0, {}};
    perftDetailedRecurse(walk, depth);
    return walk.details;
}
