#include "eval/kpk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/types.h"

uint8_t KPKBitbase[KPK_INDEX_COUNT / 8];

namespace {

const uint64_t FILE_A_BB = 0x0101010101010101ULL;
const uint64_t FILE_H_BB = 0x8080808080808080ULL;

inline uint64_t bit(int sq) { return 1ULL << sq; }

// Squares a king standing on any square of `set` reaches in one step. Built
// from shifts so that the solver does not depend on the board tables.
inline uint64_t kingSpread(uint64_t set) {
    uint64_t sideways = ((set << 1) & ~FILE_A_BB) | ((set >> 1) & ~FILE_H_BB);
    uint64_t row = set | sideways;
    return sideways | (row << 8) | (row >> 8);
}

inline uint64_t whitePawnAttacks(int sq) {
    uint64_t b = bit(sq);
    return ((b << 7) & ~FILE_H_BB) | ((b << 9) & ~FILE_A_BB);
}

// wins[side][pawn][attackingKing]: the defending-king squares from which the
// pawn side wins, with `side` 1 when the pawn side moves and 0 when the
// defender moves. Sets only grow while solving, so the first pass over a pawn
// square that changes nothing ends its analysis.
typedef uint64_t WinSets[2][64][64];

// Pawn side to move: a win when some move reaches a won position.
uint64_t solvePawnSideToMove(const WinSets& wins, int pawn, int attackingKing) {
    const uint64_t attackerZone = kingSpread(bit(attackingKing));
    uint64_t won = 0;

    // King steps; the new king square may not touch the defending king.
    uint64_t steps = attackerZone & ~bit(pawn);
    while (steps) {
        int to = __builtin_ctzll(steps);
        steps &= steps - 1;
        won |= wins[0][pawn][to] & ~(kingSpread(bit(to)) | bit(to));
    }

    // Pawn pushes onto empty squares.
    const int push = pawn + 8;
    if (push != attackingKing) {
        if (rankOf(pawn) == 6) {
            // Promotion wins unless the defender can take the new queen.
            uint64_t promotionZone = kingSpread(bit(push));
            if (promotionZone & bit(attackingKing))
                won |= ~bit(push);
            else
                won |= ~(promotionZone | bit(push));
        } else {
            won |= wins[0][push][attackingKing] & ~bit(push);
            const int jump = push + 8;
            if (rankOf(pawn) == 1 && jump != attackingKing)
                won |= wins[0][jump][attackingKing] & ~(bit(push) | bit(jump));
        }
    }

    // Keep legal defending-king squares only.
    return won & ~(attackerZone | bit(attackingKing) | bit(pawn) | whitePawnAttacks(pawn));
}

// Defender to move: a win for the pawn side when the king has a move and every
// move leads to a won position, or when it has no move and the pawn gives check.
uint64_t solveDefenderToMove(const WinSets& wins, int pawn, int attackingKing) {
    const uint64_t attackerZone = kingSpread(bit(attackingKing));
    const uint64_t pawnAttacks = whitePawnAttacks(pawn);
    // Squares the defending king may step to; the pawn square only when the
    // attacking king does not guard it (taking the pawn draws).
    const uint64_t targets = ~(attackerZone | bit(attackingKing) | pawnAttacks);
    const uint64_t escapes = targets & (~wins[1][pawn][attackingKing] | bit(pawn));
    const uint64_t canMove = kingSpread(targets);
    uint64_t won = (canMove & ~kingSpread(escapes)) | (~canMove & pawnAttacks);
    return won & ~(attackerZone | bit(attackingKing) | bit(pawn));
}

}  // namespace

void buildKPKBitbase() {
    // The solver's working sets, kept only while the bitbase is built.
    WinSets* sets = static_cast<WinSets*>(std::calloc(1, sizeof(WinSets)));
    if (!sets) {
        std::fputs("KPK bitbase : out of memory\n", stderr);
        return;
    }
    WinSets& wins = *sets;

    // A push only leads to higher ranks, so each pawn square is solved after
    // every square it can advance to.
    for (int rank = 6; rank >= 1; rank--) {
        for (int file = 0; file < 4; file++) {
            const int pawn = makeSquare(file, rank);
            bool changed = true;
            while (changed) {
                changed = false;
                for (int king = 0; king < 64; king++) {
                    if (king == pawn) continue;
                    uint64_t won = solvePawnSideToMove(wins, pawn, king);
                    if (won != wins[1][pawn][king]) {
                        wins[1][pawn][king] = won;
                        changed = true;
                    }
                }
                for (int king = 0; king < 64; king++) {
                    if (king == pawn) continue;
                    uint64_t won = solveDefenderToMove(wins, pawn, king);
                    if (won != wins[0][pawn][king]) {
                        wins[0][pawn][king] = won;
                        changed = true;
                    }
                }
            }
        }
    }

    // Each (side, pawn, attacking king) triple owns 64 consecutive bits, one
    // per defending-king square.
    for (int side = 0; side < 2; side++)
        for (int rank = 0; rank < 8; rank++)
            for (int file = 0; file < 4; file++)
                for (int king = 0; king < 64; king++) {
                    uint64_t word = wins[side][makeSquare(file, rank)][king];
                    int firstByte = kpkIndex(king, 0, makeSquare(file, rank), side == 1) >> 3;
                    for (int b = 0; b < 8; b++) KPKBitbase[firstByte + b] = uint8_t(word >> (8 * b));
                }
    std::free(sets);
}
