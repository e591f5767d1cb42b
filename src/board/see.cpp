// Static exchange evaluation: the material balance of the capture sequence on
// one square, each side free to stop when going on would lose.
#include "board/see.h"

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"

namespace {

// A king in an exchange: worth more than all the other pieces together, so
// that a balance where it is taken is never the one chosen.
const int KING_VALUE = 5000;

}  // namespace

const int SeeValue[8] = {PieceValue[NO_PIECE], PieceValue[PAWN], PieceValue[KNIGHT], PieceValue[BISHOP],
                         PieceValue[ROOK],     PieceValue[QUEEN], KING_VALUE,         PieceValue[7]};

namespace {

// Sliders of both colours (`straight`: rooks and queens, `diagonal`: bishops
// and queens) that see `to` through the square just vacated.
inline Bitboard xrayAttackers(int to, int vacated, Bitboard occ, Bitboard straight, Bitboard diagonal) {
    const int line = LineKind[to][vacated];
    if (line == 1 || line == 2) return straight & occ & rookAttacks(to, occ);
    if (line == 3 || line == 4) return diagonal & occ & bishopAttacks(to, occ);
    return 0;
}

// The pieces of both colours bearing on the move's target square once the
// mover has left it (sliders behind it included), and what later x-rays need.
struct Exchange {
    Bitboard occupied;
    Bitboard straight;
    Bitboard diagonal;
    Bitboard attackers;
};

inline Exchange startExchange(const Position& pos, Move m) {
    const int from = moveFrom(m), to = moveTo(m);
    Exchange x;
    x.occupied = pos.occupied & SquareClear[from];
    if (isEnPassant(m)) x.occupied &= SquareClear[to + EpCaptureOffset[pos.side]];
    const Bitboard all = pos.occupied;
    const Bitboard queens = pos.pieces[BLACK][QUEEN] | pos.pieces[WHITE][QUEEN];
    x.straight = pos.pieces[BLACK][ROOK] | pos.pieces[WHITE][ROOK] | queens;
    x.diagonal = pos.pieces[BLACK][BISHOP] | pos.pieces[WHITE][BISHOP] | queens;
    x.attackers = (pos.pieces[WHITE][PAWN] & PawnAttacks[BLACK][to]) |
                  (pos.pieces[BLACK][PAWN] & PawnAttacks[WHITE][to]) |
                  ((pos.pieces[BLACK][KNIGHT] | pos.pieces[WHITE][KNIGHT]) & KnightAttacks[to]) |
                  ((pos.pieces[BLACK][KING] | pos.pieces[WHITE][KING]) & KingAttacks[to]) |
                  (x.diagonal & bishopAttacks(to, all)) | (x.straight & rookAttacks(to, all));
    x.attackers &= SquareClear[from];
    x.attackers |= xrayAttackers(to, from, x.occupied, x.straight, x.diagonal);
    return x;
}

// The side's cheapest piece among the attackers (pawn first, king never):
// its square and value, or -1 when only the king (or nothing) is left.
inline int cheapestAttacker(const Position& pos, Bitboard mine, int side, int* value) {
    for (int type = PAWN; type <= QUEEN; type++) {
        const Bitboard b = mine & pos.pieces[side][type];
        if (b) {
            *value = SeeValue[type];
            return lsb(b);
        }
    }
    return -1;
}

// The capture takes one piece off the target square's attackers and lets the
// sliders behind it through.
inline void removeAttacker(Exchange& x, int to, int square) {
    x.attackers &= SquareClear[square];
    x.occupied &= SquareClear[square];
    x.attackers |= xrayAttackers(to, square, x.occupied, x.straight, x.diagonal);
}

}  // namespace

int see(const Position& pos, Move m) {
    const int to = moveTo(m);
    const int us = pos.side;

    // One balance per capture: every piece on the board at most once, plus the
    // king's capture and the answer to it.
    int gain[68];
    int n = 0;
    gain[0] = SeeValue[moveCaptured(m)];
    int onTarget = SeeValue[movePiece(m)];

    Exchange x = startExchange(pos, m);
    Bitboard& attackers = x.attackers;
    // Nothing takes back: the capture keeps what it took.
    if (!(attackers & pos.colourPieces[us ^ 1])) return gain[0];

    int side = us ^ 1;
    int sign = -1;
    while (attackers) {
        const Bitboard mine = attackers & pos.colourPieces[side];
        int value = 0;
        const int square = cheapestAttacker(pos, mine, side, &value);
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
        removeAttacker(x, to, square);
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

// The same exchange decided only as far as its sign: each step asks whether
// the side to capture next can still turn the outcome, so most exchanges end
// after a capture or two, without the balances.
bool seeNotNegative(const Position& pos, Move m) {
    const int to = moveTo(m);
    const int us = pos.side, them = us ^ 1;
    // What the mover risks beyond what it took: nothing at all when it took
    // at least its own value.
    int atStake = SeeValue[movePiece(m)] - SeeValue[moveCaptured(m)];
    if (atStake <= 0) return true;
    // A pawn or knight worth less than what is at stake takes back and the
    // exchange is already lost, whatever else bears on the square: the
    // common case, settled without looking along the lines.
    if (atStake > SeeValue[PAWN] && (pos.pieces[them][PAWN] & PawnAttacks[us][to])) return false;
    if (atStake > SeeValue[KNIGHT] && (pos.pieces[them][KNIGHT] & KnightAttacks[to])) return false;
    Exchange x = startExchange(pos, m);
    if (!(x.attackers & pos.colourPieces[them])) return true;
    // 1 while the exchange stopped here leaves us at 0 or better.
    int holds = 1;
    int side = us;
    for (;;) {
        side ^= 1;
        const Bitboard mine = x.attackers & pos.colourPieces[side];
        if (!mine) break;
        holds ^= 1;
        int value = 0;
        const int square = cheapestAttacker(pos, mine, side, &value);
        // Only the king: it takes when nothing can take it back.
        if (square < 0) return (x.attackers & pos.colourPieces[side ^ 1]) ? !holds : holds;
        // Even losing the capturer does not turn the outcome any more.
        atStake = value - atStake;
        if (atStake < holds) break;
        removeAttacker(x, to, square);
    }
    return holds != 0;
}
