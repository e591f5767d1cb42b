/*
 * Generates the side to move's pseudo-legal moves in a fixed order, checks stored moves against
 * the position and filters moves down to legal ones. Captures come first: piece captures, then
 * pawn pushes that promote, then pawn captures and en passant. Quiets are castlings, piece moves
 * to empty squares and pawn pushes. In check, evasions replace both lists. Each internal generator
 * writes through a Writer into the caller's array. The public entry points first compare a
 * per-piece upper bound with the room left, and generate into scratch space when the list might
 * not fit. The legality filters make and unmake each move, so they take a mutable Position and
 * hand it back unchanged.
 */
#include "board/movegen.h"

#include <initializer_list>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"

namespace {

// Writes moves into a list; the position's generators never exceed MAX_MOVES
// in ordinary positions, so the fast writer does no bounds check.
struct Writer {
    // The caller's array; n counts the entries written and is what every generator returns.
    MoveEntry* out;
    int n = 0;
    explicit Writer(MoveEntry* o) : out(o) {}
    // Only the move field is written; an entry's score keeps whatever the array held before.
    void add(Move m) { out[n++].move = m; }
    // Four entries per promotion, queen first, then rook, knight and bishop. This is why a pawn
    // counts as 12 captures in the bounds: three target squares times four pieces.
    void promotions(int from, int to, int captured) {
        add(makeMoveCode(from, to, PAWN, captured, QUEEN));
        add(makeMoveCode(from, to, PAWN, captured, ROOK));
        add(makeMoveCode(from, to, PAWN, captured, KNIGHT));
        add(makeMoveCode(from, to, PAWN, captured, BISHOP));
    }
};

// Any type not listed falls to the king's table, which is the branch movesOf<KING> takes; pawns
// are never passed here.
inline Bitboard pieceAttacks(int type, int sq, Bitboard occupied) {
    switch (type) {
    case KNIGHT: return KnightAttacks[sq];
    case BISHOP: return bishopAttacks(sq, occupied);
    case ROOK: return rookAttacks(sq, occupied);
    case QUEEN: return queenAttacks(sq, occupied);
    default: return KingAttacks[sq];
    }
}

// One piece type's moves: each piece from the lowest square, targets from the
// lowest square.
template <int Type>
inline void movesOf(const Position& pos, Writer& w, Bitboard targets) {
    // Pieces and targets are taken lowest square first by popLsb, so the list order depends only
    // on the position.
    for (Bitboard pieces = pos.pieces[pos.side][Type]; pieces;) {
        const int from = popLsb(pieces);
        for (Bitboard t = pieceAttacks(Type, from, pos.occupied) & targets; t;) {
            const int to = popLsb(t);
            // The captured field is the type on the target square, so it stays zero when the
            // targets are empty squares, as they are for quiets.
            w.add(makeMoveCode(from, to, Type, pos.board[to]));
        }
    }
}

// Knights, bishops, rooks, queens, king.
inline void pieceMoves(const Position& pos, Writer& w, Bitboard targets) {
    // This order (knights, bishops, rooks, queens, king) is part of the list order that callers
    // see.
    movesOf<KNIGHT>(pos, w, targets);
    movesOf<BISHOP>(pos, w, targets);
    movesOf<ROOK>(pos, w, targets);
    movesOf<QUEEN>(pos, w, targets);
    movesOf<KING>(pos, w, targets);
}

// The squares from a to b on one rank, both included.
inline Bitboard rankSpan(int a, int b) { return Between[a][b] | SquareBit[a] | SquareBit[b]; }

// Black's target is White's square plus 56, the same file seven ranks up.
inline int castlingKingTarget(int colour, bool kingSide) {
    return (colour == WHITE ? 0 : 56) + (kingSide ? G1 : C1);
}

// Chess960 castling with the right of the given index (the side to move's):
// king to g or c, rook to f or d of its rank. Every square either of them
// crosses or lands on is empty but for the two; the king's square, the
// squares it crosses and its target are not attacked, seen with the rook
// gone from its square (a rook on b1 castling long may be all that stands
// between an enemy rook on a1 and the king's target).
bool chess960CastleAllowed(const Position& pos, int right) {
    // The right's bit index is the right itself; even indexes are short castling, as the kingSide
    // test below shows.
    if (!(pos.castling & (1 << right))) return false;
    const int us = pos.side, king = pos.kingSquare[us], rook = pos.castlingRook[right];
    // The right alone does not prove the rook still stands on its recorded square.
    if (!(pos.pieces[us][ROOK] & SquareBit[rook])) return false;
    const bool kingSide = (right & 1) == 0;
    const int kingTo = castlingKingTarget(us, kingSide);
    // The rook lands beside the king's target, towards the centre: f for short (g minus one), d
    // for long (c plus one).
    const int rookTo = kingTo + (kingSide ? -1 : 1);
    const Bitboard kingPath = rankSpan(king, kingTo);
    const Bitboard castlingPieces = SquareBit[king] | SquareBit[rook];
    // Example: king b1 and rook a1 castling long: the king goes to c1 and the rook to d1. The
    // spans b1–c1 and a1–d1 must be empty but for b1 and a1.
    if ((kingPath | rankSpan(rook, rookTo)) & pos.occupied & ~castlingPieces) return false;
    const Bitboard occupied = pos.occupied ^ SquareBit[rook];
    // kingPath includes the king's own square, so castling out of check is refused too.
    for (Bitboard b = kingPath; b;)
        if (attackedWith(pos, popLsb(b), pos.xside, occupied)) return false;
    return true;
}

int captures(const Position& pos, MoveEntry* out) {
    Writer w(out);
    const int us = pos.side;
    const Bitboard enemy = pos.colourPieces[pos.xside];
    const Bitboard empty = ~pos.occupied;
    pieceMoves(pos, w, enemy);

    const Bitboard pawns = pos.pieces[us][PAWN];
    if (us == WHITE) {
        // Only pawns on the seventh rank push here. The quiet list skips them, so a promoting push
        // appears only in this list.
        for (Bitboard b = ((pawns & RANK_7) << 8) & empty; b;) {
            int to = popLsb(b);
            w.promotions(to - 8, to, 0);
        }
        // A shift by 7 moves a pawn one rank up and one file to the left. a-file pawns are masked
        // out so they do not wrap onto the h-file; the shift by 9 masks the h-file for the same
        // reason.
        for (Bitboard b = ((pawns & ~FILE_A) << 7) & enemy; b;) {
            int to = popLsb(b);
            // A target of 56 or above is on the eighth rank, so the capture also promotes and
            // carries the captured type in each of the four entries.
            if (to >= 56) w.promotions(to - 7, to, pos.board[to]);
            else w.add(makeMoveCode(to - 7, to, PAWN, pos.board[to]));
        }
        for (Bitboard b = ((pawns & ~FILE_H) << 9) & enemy; b;) {
            int to = popLsb(b);
            if (to >= 56) w.promotions(to - 9, to, pos.board[to]);
            else w.add(makeMoveCode(to - 9, to, PAWN, pos.board[to]));
        }
    } else {
        for (Bitboard b = ((pawns & RANK_2) >> 8) & empty; b;) {
            int to = popLsb(b);
            w.promotions(to + 8, to, 0);
        }
        // For Black a shift down by 7 goes one file to the right, so here it is h-file pawns that
        // are masked out.
        for (Bitboard b = ((pawns & ~FILE_H) >> 7) & enemy; b;) {
            int to = popLsb(b);
            if (to < 8) w.promotions(to + 7, to, pos.board[to]);
            else w.add(makeMoveCode(to + 7, to, PAWN, pos.board[to]));
        }
        for (Bitboard b = ((pawns & ~FILE_A) >> 9) & enemy; b;) {
            int to = popLsb(b);
            if (to < 8) w.promotions(to + 9, to, pos.board[to]);
            else w.add(makeMoveCode(to + 9, to, PAWN, pos.board[to]));
        }
    }
    if (pos.epFile) {
        // epFile holds the file plus one, with 0 meaning none. Example: epFile 5 gives White the
        // target 40+4 = 44, on the sixth rank; Black's targets lie on the third rank, 16 to 23.
        int target = us == WHITE ? 40 + pos.epFile - 1 : 16 + pos.epFile - 1;
        // The opponent-colour pawn table, looked up from the target, gives the squares from which
        // our pawns attack it.
        for (Bitboard b = PawnAttacks[pos.xside][target] & pawns; b;) {
            int from = popLsb(b);
            // The target square is empty; the captured field still records a pawn, the one
            // standing behind the target.
            w.add(makeMoveCode(from, target, PAWN, PAWN) | MOVE_EN_PASSANT);
        }
    }
    return w.n;
}

// The side to move's castling moves that are allowed now, short first.
void castlings(const Position& pos, Writer& w) {
    const int us = pos.side, them = pos.xside;
    // Short castling is tried before long; castlingMove builds the move once the right has been
    // checked.
    if (pos.chess960) {
        for (bool kingSide : {true, false})
            if (chess960CastleAllowed(pos, castlingIndex(us, kingSide))) w.add(castlingMove(pos, kingSide));
    } else if (us == WHITE) {
        if ((pos.castling & 1) && !(pos.occupied & (SquareBit[F1] | SquareBit[G1])) &&
            !isAttacked(pos, E1, them) && !isAttacked(pos, F1, them) && !isAttacked(pos, G1, them))
            w.add(WHITE_SHORT_CASTLE);
        if ((pos.castling & 2) && !(pos.occupied & (SquareBit[B1] | SquareBit[C1] | SquareBit[D1])) &&
            !isAttacked(pos, E1, them) && !isAttacked(pos, D1, them) && !isAttacked(pos, C1, them))
            w.add(WHITE_LONG_CASTLE);
    } else {
        if ((pos.castling & 4) && !(pos.occupied & (SquareBit[F8] | SquareBit[G8])) &&
            !isAttacked(pos, E8, them) && !isAttacked(pos, F8, them) && !isAttacked(pos, G8, them))
            w.add(BLACK_SHORT_CASTLE);
        if ((pos.castling & 8) && !(pos.occupied & (SquareBit[B8] | SquareBit[C8] | SquareBit[D8])) &&
            !isAttacked(pos, E8, them) && !isAttacked(pos, D8, them) && !isAttacked(pos, C8, them))
            w.add(BLACK_LONG_CASTLE);
    }
}

int quiets(const Position& pos, MoveEntry* out) {
    Writer w(out);
    const int us = pos.side;
    const Bitboard empty = ~pos.occupied;
    castlings(pos, w);
    pieceMoves(pos, w, empty);

    const Bitboard pawns = pos.pieces[us][PAWN];
    if (us == WHITE) {
        // Pawns on the seventh rank are excluded because their pushes promote and were already
        // listed among the captures.
        Bitboard single = ((pawns & ~RANK_7) << 8) & empty;
        for (Bitboard b = single; b;) {
            int to = popLsb(b);
            w.add(makeMoveCode(to - 8, to, PAWN));
        }
        // Double pushes start from the single-push set, so the square passed over is known to be
        // empty. Example: white pawn e2 with e3 and e4 empty: e3 (20) is in single and on the
        // third rank, shifted to 28, and from is 28-16 = 12.
        for (Bitboard b = (((single & (RANK_2 << 8)) << 8)) & empty; b;) {
            int to = popLsb(b);
            w.add(makeMoveCode(to - 16, to, PAWN) | MOVE_DOUBLE_PUSH);
        }
    } else {
        Bitboard single = ((pawns & ~RANK_2) >> 8) & empty;
        for (Bitboard b = single; b;) {
            int to = popLsb(b);
            w.add(makeMoveCode(to + 8, to, PAWN));
        }
        for (Bitboard b = (((single & (RANK_7 >> 8)) >> 8)) & empty; b;) {
            int to = popLsb(b);
            w.add(makeMoveCode(to + 16, to, PAWN) | MOVE_DOUBLE_PUSH);
        }
    }
    return w.n;
}

// King steps come first. With a single checker, blocks follow when the checker is a slider with
// squares between, then captures of the checker. Pins are not tested; callers filter with
// leavesKingSafe.
int evasions(const Position& pos, MoveEntry* out) {
    Writer w(out);
    const int us = pos.side, them = pos.xside;
    const int king = pos.kingSquare[us];
    const Bitboard own = pos.colourPieces[us];
    const Bitboard enemyPawns = pos.pieces[them][PAWN];
    const Bitboard enemyKnights = pos.pieces[them][KNIGHT];
    const Bitboard enemyDiagonal = pos.pieces[them][BISHOP] | pos.pieces[them][QUEEN];
    const Bitboard enemyStraight = pos.pieces[them][ROOK] | pos.pieces[them][QUEEN];

    // Every enemy piece attacking the king square. Kings are left out because a king can never
    // give check.
    Bitboard checkers = (enemyKnights & KnightAttacks[king]) | (enemyPawns & PawnAttacks[us][king]) |
                        (enemyStraight & rookAttacks(king, pos.occupied)) |
                        (enemyDiagonal & bishopAttacks(king, pos.occupied));

    // King steps, tested with the king lifted so it cannot retreat along the check line.
    const Bitboard occupiedWithoutKing = pos.occupied & SquareClear[king];
    for (Bitboard t = KingAttacks[king] & ~own; t;) {
        int to = popLsb(t);
        // The pawn table of our colour from the target gives the squares from which enemy pawns
        // would attack it.
        if (enemyPawns & PawnAttacks[us][to]) continue;
        if (enemyKnights & KnightAttacks[to]) continue;
        if (enemyDiagonal & bishopAttacks(to, occupiedWithoutKing)) continue;
        if (enemyStraight & rookAttacks(to, occupiedWithoutKing)) continue;
        if (pos.pieces[them][KING] & KingAttacks[to]) continue;
        w.add(makeMoveCode(king, to, KING, pos.board[to]));
    }
    // With no checker or with two or more (x & (x-1) is nonzero when more than one bit is set),
    // king steps are the only evasions.
    if (!checkers || (checkers & (checkers - 1))) return w.n;

    const int checker = lsb(checkers);
    const Bitboard pawns = pos.pieces[us][PAWN];
    const int checkerType = pos.board[checker];

    // Only a slider with at least one square between it and the king can be blocked; Between is
    // empty for an adjacent checker.
    if (checkerType >= BISHOP && checkerType <= QUEEN && Between[checker][king]) {
        const Bitboard block = Between[checker][king];
        const Bitboard empty = ~pos.occupied;
        if (us == WHITE) {
            Bitboard single = (pawns << 8) & empty;
            for (Bitboard b = single & block & ~RANK_8; b;) {
                int to = popLsb(b);
                w.add(makeMoveCode(to - 8, to, PAWN));
            }
            // A block square can lie on the eighth rank when the check runs along that rank, so a
            // push there promotes.
            for (Bitboard b = single & block & RANK_8; b;) {
                int to = popLsb(b);
                w.promotions(to - 8, to, 0);
            }
            // The square passed over is in single and therefore empty; the landing square must be
            // empty and must block.
            for (Bitboard b = ((single & (RANK_2 << 8)) << 8) & empty & block; b;) {
                int to = popLsb(b);
                w.add(makeMoveCode(to - 16, to, PAWN) | MOVE_DOUBLE_PUSH);
            }
        } else {
            Bitboard single = (pawns >> 8) & empty;
            for (Bitboard b = single & block & ~RANK_1; b;) {
                int to = popLsb(b);
                w.add(makeMoveCode(to + 8, to, PAWN));
            }
            for (Bitboard b = single & block & RANK_1; b;) {
                int to = popLsb(b);
                w.promotions(to + 8, to, 0);
            }
            for (Bitboard b = ((single & (RANK_7 >> 8)) >> 8) & empty & block; b;) {
                int to = popLsb(b);
                w.add(makeMoveCode(to + 16, to, PAWN) | MOVE_DOUBLE_PUSH);
            }
        }
        // Knights through queens move onto the empty block squares, so the captured field is zero.
        // The king is left out because its steps are already listed.
        for (int type = KNIGHT; type <= QUEEN; type++) {
            for (Bitboard pieces = pos.pieces[us][type]; pieces;) {
                int from = popLsb(pieces);
                for (Bitboard t = pieceAttacks(type, from, pos.occupied) & block; t;) {
                    int to = popLsb(t);
                    w.add(makeMoveCode(from, to, type));
                }
            }
        }
    }

    // Captures of the checker: pawns, en passant, knights, diagonal, straight.
    const bool lastRank = us == WHITE ? checker >= 56 : checker < 8;
    // A pawn capturing a checker on the last rank promotes, with the checker's type in each of the
    // four entries.
    for (Bitboard b = PawnAttacks[them][checker] & pawns; b;) {
        int from = popLsb(b);
        if (lastRank) w.promotions(from, checker, checkerType);
        else w.add(makeMoveCode(from, checker, PAWN, checkerType));
    }
    if (pos.epFile) {
        int target = us == WHITE ? 40 + pos.epFile - 1 : 16 + pos.epFile - 1;
        // En passant answers the check only when the checker is the pawn that just double-pushed,
        // the pawn behind the target square.
        if (checker == target + EpCaptureOffset[us]) {
            for (Bitboard b = PawnAttacks[them][target] & pawns; b;) {
                int from = popLsb(b);
                w.add(makeMoveCode(from, target, PAWN, PAWN) | MOVE_EN_PASSANT);
            }
        }
    }
    for (Bitboard b = KnightAttacks[checker] & pos.pieces[us][KNIGHT]; b;) {
        int from = popLsb(b);
        w.add(makeMoveCode(from, checker, KNIGHT, checkerType));
    }
    // Bishops and queens are found by looking out diagonally from the checker; board[from] tells
    // the two apart for the move code.
    for (Bitboard b = bishopAttacks(checker, pos.occupied) & (pos.pieces[us][BISHOP] | pos.pieces[us][QUEEN]); b;) {
        int from = popLsb(b);
        w.add(makeMoveCode(from, checker, pos.board[from], checkerType));
    }
    for (Bitboard b = rookAttacks(checker, pos.occupied) & (pos.pieces[us][ROOK] | pos.pieces[us][QUEEN]); b;) {
        int from = popLsb(b);
        w.add(makeMoveCode(from, checker, pos.board[from], checkerType));
    }
    return w.n;
}

// Upper bounds on the pseudo-legal moves of the side to move, by piece:
// captures (queen 8, rook 4, bishop 4, knight 8, king 8, pawn 12 with
// promotions) and quiet moves (queen 27, rook 14, bishop 13, knight 8, king 8
// plus two castlings, pawn 2). Ordinary positions stay far below a full list,
// so only FEN positions with many promoted pieces take the guarded path.
inline int countOf(const Position& pos, int type) { return popCount(pos.pieces[pos.side][type]); }

int captureBound(const Position& pos) {
    // No piece has more than 12: one popcount settles a side with no more
    // pieces than at the start.
    const int pieces = popCount(pos.colourPieces[pos.side]);
    // Example: a side with 16 pieces gets 12*16 = 192 from a single popcount, an overestimate but
    // never too small.
    if (pieces <= 16) return 12 * pieces;
    // The constant 8 counts the king, which is always a single piece.
    return 8 * countOf(pos, QUEEN) + 4 * countOf(pos, ROOK) + 4 * countOf(pos, BISHOP) +
           8 * countOf(pos, KNIGHT) + 8 + 12 * countOf(pos, PAWN);
}

int quietBound(const Position& pos) {
    // The constant 10 is the king's 8 steps plus the two castlings.
    return 27 * countOf(pos, QUEEN) + 14 * countOf(pos, ROOK) + 13 * countOf(pos, BISHOP) +
           8 * countOf(pos, KNIGHT) + 10 + 2 * countOf(pos, PAWN);
}

// Evasions are a subset of captures plus quiets, so the sum of the two bounds covers them.
int evasionBound(const Position& pos) { return captureBound(pos) + quietBound(pos); }

// Generate straight into the list when it surely fits; otherwise generate
// into scratch space and keep what fits.
template <int (*Generate)(const Position&, MoveEntry*), int (*Bound)(const Position&)>
int generateGuarded(const Position& pos, MoveEntry* out, int room) {
    // Moves past the room are dropped from the end of the generated order, so pawn moves are lost
    // first in the quiet list.
    if (Bound(pos) <= room) return Generate(pos, out);
    MoveEntry scratch[1024];  // no bound exceeds 900
    int n = Generate(pos, scratch);
    // A negative room is clamped to zero entries.
    if (n > room) n = room < 0 ? 0 : room;
    for (int i = 0; i < n; i++) out[i] = scratch[i];
    return n;
}

}  // namespace

int generateCaptures(const Position& pos, MoveEntry* out, int room) {
    return generateGuarded<captures, captureBound>(pos, out, room);
}

int generateQuiets(const Position& pos, MoveEntry* out, int room) {
    return generateGuarded<quiets, quietBound>(pos, out, room);
}

int generateEvasions(const Position& pos, MoveEntry* out, int room) {
    return generateGuarded<evasions, evasionBound>(pos, out, room);
}

// No bound check is done here; this writes at most two entries.
int generateCastlings(const Position& pos, MoveEntry* out) {
    Writer w(out);
    castlings(pos, w);
    return w.n;
}

// Quiets are appended after the captures, using the room the captures left.
int generateMoves(const Position& pos, MoveEntry* out, bool inCheck, int room) {
    if (inCheck) return generateEvasions(pos, out, room);
    int n = generateCaptures(pos, out, room);
    return n + generateQuiets(pos, out + n, room - n);
}

bool isAttacked(const Position& pos, int sq, int by) { return attackedWith(pos, sq, by, pos.occupied); }

// Only the right's bit is checked: empty squares and attacks are not, as the header says. The king
// target is g or c in both Chess960 and standard chess.
Move castlingMove(const Position& pos, bool kingSide) {
    const int us = pos.side;
    if (!(pos.castling & (1 << castlingIndex(us, kingSide)))) return MOVE_NONE;
    return makeMoveCode(pos.kingSquare[us], castlingKingTarget(us, kingSide), KING) | MOVE_CASTLE;
}

// Tries short castling first; returns MOVE_NONE when no castling right's rook stands on the
// square.
Move castlingMoveWithRook(const Position& pos, int rookSquare) {
    for (bool kingSide : {true, false}) {
        Move m = castlingMove(pos, kingSide);
        if (m != MOVE_NONE && castlingRookSquare(pos, m) == rookSquare) return m;
    }
    return MOVE_NONE;
}

// Checks a move found elsewhere against this position: the piece is on its start square, the
// captured field matches the enemy piece on the target, and the path of a slider is clear.
bool isPseudoLegal(const Position& pos, Move m) {
    if (m == MOVE_NONE) return false;
    const int us = pos.side, them = pos.xside;
    const int from = moveFrom(m), to = moveTo(m), piece = movePiece(m), captured = moveCaptured(m);
    // Piece 7 lies outside the piece types but fits the three-bit field.
    if (piece == NO_PIECE || piece == 7) return false;
    if (!(pos.pieces[us][piece] & SquareBit[from])) return false;
    // A Chess960 king may castle onto its rook's square or stay where it is.
    if (isCastle(m) && pos.chess960) {
        const bool kingSide = fileOf(to) == 6;
        return piece == KING && !captured && !movePromotion(m) && from == pos.kingSquare[us] &&
               to == castlingKingTarget(us, kingSide) && chess960CastleAllowed(pos, castlingIndex(us, kingSide));
    }
    if (captured && !isEnPassant(m)) {
        // A king can never be captured, and the encoded type must really stand on the target.
        if (captured == KING || captured == 7 || !(pos.pieces[them][captured] & SquareBit[to])) return false;
    } else if (pos.board[to]) {
        return false;
    }
    switch (piece) {
    case PAWN:
        if (isEnPassant(m)) {
            // Only onto the square a pawn has just passed: a move the table
            // kept for another position may name any square.
            if (rankOf(to) != (us == WHITE ? 5 : 2) || pos.epFile != fileOf(to) + 1) return false;
            const int behind = us == WHITE ? to - 8 : to + 8;
            return (pos.pieces[them][PAWN] & SquareBit[behind]) != 0;
        }
        // (from+to)/2 is the square passed over, e.g. 12 to 28 gives 20.
        if (isDoublePush(m)) return pos.board[(from + to) / 2] == NO_PIECE;
        return true;
    case KNIGHT:
        return true;
    case BISHOP:
        return (bishopAttacks(from, pos.occupied) & SquareBit[to]) != 0;
    case ROOK:
        return (rookAttacks(from, pos.occupied) & SquareBit[to]) != 0;
    case QUEEN:
        return (queenAttacks(from, pos.occupied) & SquareBit[to]) != 0;
    case KING: {
        if (!isCastle(m)) return true;
        // For a standard castling move the target square was already found empty by the
        // non-capture test above.
        if (isAttacked(pos, pos.kingSquare[us], them)) return false;
        const int base = us == WHITE ? 0 : 56;
        const int rightShort = us == WHITE ? 1 : 4, rightLong = us == WHITE ? 2 : 8;
        if (from != base + 4) return false;
        if (to == base + 6) {
            return pos.board[base + 5] == NO_PIECE && (pos.castling & rightShort) &&
                   (pos.pieces[us][ROOK] & SquareBit[base + 7]) && !isAttacked(pos, base + 5, them) &&
                   !isAttacked(pos, base + 6, them);
        }
        if (to == base + 2) {
            return pos.board[base + 1] == NO_PIECE && pos.board[base + 3] == NO_PIECE &&
                   (pos.castling & rightLong) && (pos.pieces[us][ROOK] & SquareBit[base]) &&
                   !isAttacked(pos, base + 3, them) && !isAttacked(pos, base + 2, them);
        }
        return false;
    }
    default:
        return false;
    }
}

// moverInCheck is used because, once the move is made, the mover is the side not to move.
bool leavesKingSafe(Position& pos, Move m) {
    makeMove(pos, m);
    const bool safe = !moverInCheck(pos);
    unmakeMove(pos, m);
    return safe;
}

// Filtering in place works because kept never exceeds i, so writes never overtake the reads.
int keepLegalMoves(Position& pos, const MoveEntry* moves, int count, MoveEntry* legal) {
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (leavesKingSafe(pos, moves[i].move)) legal[kept++] = moves[i];
    return kept;
}

int generateLegalMoves(Position& pos, MoveEntry* legal) {
    // Runs with the default room of MAX_MOVES, then filters the list in place.
    const int count = generateMoves(pos, legal, sideInCheck(pos));
    return keepLegalMoves(pos, legal, count, legal);
}

int countLegalMoves(Position& pos) {
    // The list lives on the stack; the moves themselves are discarded and only their count is
    // returned.
    MoveEntry list[MAX_MOVES];
    return generateLegalMoves(pos, list);
}
