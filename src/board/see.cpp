// Static exchange evaluation: the material balance of the capture sequence on
// one square, each side free to stop when going on would lose.
#include "board/see.h"

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"

const int SeeValue[8] = {0, 100, 325, 325, 500, 975, 5000, 0};

namespace {

const int KING_VALUE = 5000;

// Sliders of both colours (`straight`: rooks and queens, `diagonal`: bishops
// and queens) that see `to` through the square just vacated.
inline Bitboard xrayAttackers(int to, int vacated, Bitboard occ, Bitboard straight, Bitboard diagonal) {
    const int line = LineKind[to][vacated];
    if (line == 1 || line == 2) return straight & occ & rookAttacks(to, occ);
    if (line == 3 || line == 4) return diagonal & occ & bishopAttacks(to, occ);
    return 0;
}

}  // namespace

int see(const Position& pos, Move m) {
    const int from = moveFrom(m);
    const int to = moveTo(m);
    const int us = pos.side;

    // One balance per capture: every piece on the board at most once, plus the
    // king's capture and the answer to it.
    int gain[68];
    int n = 0;
    gain[0] = SeeValue[moveCaptured(m)];
    int onTarget = SeeValue[movePiece(m)];

    Bitboard occ = pos.occupied & SquareClear[from];
    if (isEnPassant(m)) occ &= SquareClear[to + EpCaptureOffset[us]];

    const Bitboard all = pos.occupied;
    const Bitboard queens = pos.pieces[BLACK][QUEEN] | pos.pieces[WHITE][QUEEN];
    const Bitboard straight = pos.pieces[BLACK][ROOK] | pos.pieces[WHITE][ROOK] | queens;
    const Bitboard diagonal = pos.pieces[BLACK][BISHOP] | pos.pieces[WHITE][BISHOP] | queens;
    Bitboard attackers =
        (pos.pieces[WHITE][PAWN] & PawnAttacks[BLACK][to]) |
        (pos.pieces[BLACK][PAWN] & PawnAttacks[WHITE][to]) |
        ((pos.pieces[BLACK][KNIGHT] | pos.pieces[WHITE][KNIGHT]) & KnightAttacks[to]) |
        ((pos.pieces[BLACK][KING] | pos.pieces[WHITE][KING]) & KingAttacks[to]) |
        (diagonal & bishopAttacks(to, all)) | (straight & rookAttacks(to, all));
    attackers &= SquareClear[from];
    attackers |= xrayAttackers(to, from, occ, straight, diagonal);
    // Nothing takes back: the capture keeps what it took.
    if (!(attackers & pos.colourPieces[us ^ 1])) return gain[0];

    int side = us ^ 1;
    int sign = -1;
    while (attackers) {
        const Bitboard mine = attackers & pos.colourPieces[side];
        int square = -1;
        int value = 0;
        for (int type = PAWN; type <= QUEEN; type++) {
            Bitboard b = mine & pos.pieces[side][type];
            if (b) {
                square = lsb(b);
                value = SeeValue[type];
                break;
            }
        }
        if (square < 0) {
            // Only the king is left: it takes, unless that walks into an attack,
            // which the extra entry makes too expensive to choose.
            if (mine & pos.pieces[side][KING]) {
                gain[n + 1] = gain[n] + sign * onTarget;
                n++;
                if (attackers & pos.colourPieces[side ^ 1]) {
                    gain[n + 1] = gain[n] - sign * KING_VALUE;
                    n++;
                }
            }
            break;
        }
        gain[n + 1] = gain[n] + sign * onTarget;
        n++;
        onTarget = value;
        attackers &= SquareClear[square];
        occ &= SquareClear[square];
        attackers |= xrayAttackers(to, square, occ, straight, diagonal);
        sign = -sign;
        side ^= 1;
    }

    // Odd captures are the opponent's (he minimises), even ones ours.
    for (int i = n; i >= 1; i--) {
        if (i & 1) {
            if (gain[i] < gain[i - 1]) gain[i - 1] = gain[i];
        } else {
            if (gain[i] > gain[i - 1]) gain[i - 1] = gain[i];
        }
    }
    return gain[0];
}
