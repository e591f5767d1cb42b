#include "eval/pieces.h"

#include "board/bitboard.h"
#include "eval/evalcommon.h"
#include "eval/pawns.h"
#include "eval/psqt.h"

namespace {

const int OPEN_FILE_BONUS = 20;
const int HALF_OPEN_FILE_BONUS = 10;
const int ROOK_ON_SEVENTH_BONUS = 20;
const int QUEEN_ON_SEVENTH_BONUS = 10;
const int EARLY_QUEEN_PENALTY = 20;
const int UNCASTLED_KING_PENALTY = 20;
const int TRAPPED_MINOR_PENALTY = 100;
const int TRAPPED_ROOK_PENALTY = 50;
const int BLOCKED_CENTRE_PAWN_PENALTY = 20;

const int KNIGHT_ATTACK_WEIGHT = 2;
const int BISHOP_ATTACK_WEIGHT = 2;
const int ROOK_ATTACK_WEIGHT = 3;
const int QUEEN_ATTACK_WEIGHT = 5;
const int MAX_ATTACK_WEIGHT = 31;

// White's side, rank 8 on the first line.
const int KnightOutpostDrawn[64] = {
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0, 16, 32, 32, 16, 0, 0,
    0, 8, 16, 32, 32, 16, 8, 0,
    0, 8, 16, 16, 16, 16, 8, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
};

// By rank of the shielding pawn from its own first rank; 0 means no pawn.
const int KingShieldPenalty[8] = {50, 0, 10, 20, 30, 30, 30, 50};

const int KingAttackTable[MAX_ATTACK_WEIGHT + 1] = {
    0,   2,   4,   8,   11,  16,  23,  31,  41,  54,  69,  89,  113, 142, 176, 216,
    262, 314, 371, 431, 494, 556, 616, 673, 725, 771, 811, 845, 874, 898, 918, 933,
};

inline int knightOutpost(int colour, int sq) { return KnightOutpostDrawn[relativeSquare(colour, sq) ^ 56]; }

inline int minorMobility(int squares) { return -8 + 4 * squares; }
inline int queenMobility(int squares) { return squares - 2; }

// Always inlined: the one-pass evaluation wants both colours in its own body.
template <int Us>
[[gnu::always_inline]] inline PieceTerms piecesOf(const Position& pos, const Bitboard pawnAttackSet[2]) {
    const int Them = Us ^ 1;
    const Bitboard occupied = pos.occupied;
    const Bitboard ownPawns = pos.pieces[Us][PAWN];
    const Bitboard enemyPawns = pos.pieces[Them][PAWN];
    const Bitboard mobilityArea = ~pos.colourPieces[Us] & ~pawnAttackSet[Them];
    // A rook or queen on the seventh counts only against a king still on its
    // first rank or pawns still on their second.
    const bool seventhTargets = relativeRank(Us, pos.kingSquare[Them]) == 7 ||
                                (enemyPawns & RankMask[Us == WHITE ? 6 : 1]) != 0;

    PieceTerms t = {0, 0, 0, 0, 0, 0};
    int mg = 0, eg = 0;

    Bitboard b = pos.pieces[Us][KNIGHT];
    while (b) {
        const int sq = popLsb(b);
        const Bitboard attacks = KnightAttacks[sq];
        t.knightAttacks |= attacks;
        mg += PieceSquareMg[Us][KNIGHT][sq];
        eg += PieceSquareEg[Us][KNIGHT][sq];
        int bonus = minorMobility(popCount(attacks & mobilityArea));
        const int outpost = knightOutpost(Us, sq);
        if (outpost && !(pawnAttackSet[Them] & SquareBit[sq]) && (PawnAttacks[Them][sq] & ownPawns))
            bonus += outpost;
        mg += bonus;
        eg += bonus;
    }

    b = pos.pieces[Us][BISHOP];
    while (b) {
        const int sq = popLsb(b);
        const Bitboard attacks = bishopAttacks(sq, occupied);
        t.bishopAttacks |= attacks;
        const int bonus = minorMobility(popCount(attacks & mobilityArea));
        mg += PieceSquareMg[Us][BISHOP][sq] + bonus;
        eg += PieceSquareEg[Us][BISHOP][sq] + bonus;
    }

    b = pos.pieces[Us][ROOK];
    while (b) {
        const int sq = popLsb(b);
        const Bitboard attacks = rookAttacks(sq, occupied);
        t.rookAttacks |= attacks;
        int bonus = minorMobility(popCount(attacks & mobilityArea));
        const Bitboard file = FileMask[fileOf(sq)];
        if (!((ownPawns | enemyPawns) & file))
            bonus += OPEN_FILE_BONUS;
        else if (!(ownPawns & file))
            bonus += HALF_OPEN_FILE_BONUS;
        if (relativeRank(Us, sq) == 6 && seventhTargets) bonus += ROOK_ON_SEVENTH_BONUS;
        mg += PieceSquareMg[Us][ROOK][sq] + bonus;
        eg += PieceSquareEg[Us][ROOK][sq] + bonus;
    }

    b = pos.pieces[Us][QUEEN];
    while (b) {
        const int sq = popLsb(b);
        const Bitboard attacks = queenAttacks(sq, occupied);
        t.queenAttacks |= attacks;
        int bonus = queenMobility(popCount(attacks & mobilityArea));
        if (relativeRank(Us, sq) == 6 && seventhTargets) bonus += QUEEN_ON_SEVENTH_BONUS;
        if (pos.phaseClass == 0 && sq != (Us == WHITE ? D1 : D8)) bonus -= EARLY_QUEEN_PENALTY;
        mg += PieceSquareMg[Us][QUEEN][sq] + bonus;
        eg += PieceSquareEg[Us][QUEEN][sq] + bonus;
    }

    t.mg = mg;
    t.eg = eg;
    return t;
}

// Penalties of one colour's fixed patterns, stated on White's squares and
// read through `flip` (0 for White, 56 for Black).
template <int Us>
int fixedPatternPenalty(const Position& pos) {
    const int Them = Us ^ 1;
    const int flip = Us == WHITE ? 0 : 56;
    auto bit = [](int sq) { return Bitboard(1) << (sq ^ flip); };
    auto has = [&](int colour, int type, int sq) { return (pos.pieces[colour][type] & bit(sq)) != 0; };

    // Centre pawns on their start squares with the square in front taken.
    const Bitboard centrePawns = pos.pieces[Us][PAWN] & (bit(D2) | bit(E2));
    const Bitboard blockers = Us == WHITE ? centrePawns << 8 : centrePawns >> 8;
    int penalty = BLOCKED_CENTRE_PAWN_PENALTY * popCount(blockers & pos.occupied);

    // The minor-piece traps all need a knight or bishop on a7 or h7.
    if ((pos.pieces[Us][KNIGHT] | pos.pieces[Us][BISHOP]) & (bit(A7) | bit(H7))) {
        if (has(Us, KNIGHT, A7) && has(Them, PAWN, A6) && has(Them, PAWN, B7)) penalty += TRAPPED_MINOR_PENALTY;
        if (has(Us, KNIGHT, H7) && has(Them, PAWN, H6) && has(Them, PAWN, G7)) penalty += TRAPPED_MINOR_PENALTY;
        if (has(Us, BISHOP, A7) && has(Them, PAWN, B6)) penalty += TRAPPED_MINOR_PENALTY;
        if (has(Us, BISHOP, H7) && has(Them, PAWN, G6)) penalty += TRAPPED_MINOR_PENALTY;
    }

    const Bitboard king = pos.pieces[Us][KING], rooks = pos.pieces[Us][ROOK];
    if ((king & (bit(A1) | bit(B1) | bit(C1))) && (rooks & (bit(A1) | bit(B1)))) penalty += TRAPPED_ROOK_PENALTY;
    if ((king & (bit(F1) | bit(G1) | bit(H1))) && (rooks & (bit(G1) | bit(H1)))) penalty += TRAPPED_ROOK_PENALTY;
    return penalty;
}

// Penalty of the pawn cover on the king's file and the files beside it (at
// most 150): each file counts by the first own pawn on it.
int shieldPenalty(Bitboard ownPawns, int colour, int kingFile) {
    int penalty = 0;
    for (int file = kingFile - 1; file <= kingFile + 1; file++) {
        if (file < 0 || file > 7) continue;
        const Bitboard onFile = ownPawns & FileMask[file];
        int r = 0;
        if (onFile) r = colour == WHITE ? rankOf(lsb(onFile)) : 7 - rankOf(msb(onFile));
        penalty += KingShieldPenalty[r];
    }
    return penalty;
}

inline int rememberedShield(const Position& pos, int colour, PawnHashEntry& structure) {
    const int king = pos.kingSquare[colour];
    if (relativeRank(colour, king) > 1) return 0;
    const int file = fileOf(king);
    if (structure.shieldFile[colour] != file + 1) {
        structure.shieldPenalty[colour] = uint8_t(shieldPenalty(pos.pieces[colour][PAWN], colour, file));
        structure.shieldFile[colour] = uint8_t(file + 1);
    }
    return -structure.shieldPenalty[colour];
}

inline int attackWeight(const Position& pos, int colour, const PieceTerms& enemy) {
    const Bitboard zone = KingAttacks[pos.kingSquare[colour]];
    return KNIGHT_ATTACK_WEIGHT * popCount(enemy.knightAttacks & zone) +
           BISHOP_ATTACK_WEIGHT * popCount(enemy.bishopAttacks & zone) +
           ROOK_ATTACK_WEIGHT * popCount(enemy.rookAttacks & zone) +
           QUEEN_ATTACK_WEIGHT * popCount(enemy.queenAttacks & zone);
}

inline KingTerms kingTerms(const Position& pos, int colour, const PieceTerms& enemy, int enemyMaterial,
                           PawnHashEntry* structure) {
    const int king = pos.kingSquare[colour];
    int weight = attackWeight(pos, colour, enemy);
    if (weight > MAX_ATTACK_WEIGHT) weight = MAX_ATTACK_WEIGHT;
    const int shield = structure ? rememberedShield(pos, colour, *structure) : kingShield(pos, colour);
    int danger = (shield - KingAttackTable[weight]) * enemyMaterial / FULL_MATERIAL;
    const int home = relativeSquare(colour, king);
    if (home == D1 || home == E1 || rankOf(home) != 0) danger -= UNCASTLED_KING_PENALTY;
    return KingTerms{danger + PieceSquareMg[colour][KING][king], PieceSquareEg[colour][KING][king]};
}

}  // namespace

int fixedPatternScore(const Position& pos) {
    return fixedPatternPenalty<BLACK>(pos) - fixedPatternPenalty<WHITE>(pos);
}

PieceTerms evaluatePieces(const Position& pos, int colour, const Bitboard pawnAttackSet[2]) {
    return colour == WHITE ? piecesOf<WHITE>(pos, pawnAttackSet) : piecesOf<BLACK>(pos, pawnAttackSet);
}

int kingShield(const Position& pos, int colour) {
    const int king = pos.kingSquare[colour];
    if (relativeRank(colour, king) > 1) return 0;
    return -shieldPenalty(pos.pieces[colour][PAWN], colour, fileOf(king));
}

int kingShield(const Position& pos, int colour, PawnHashEntry& structure) {
    return rememberedShield(pos, colour, structure);
}

int kingAttackWeight(const Position& pos, int colour, const PieceTerms& enemy) {
    return attackWeight(pos, colour, enemy);
}

KingTerms evaluateKing(const Position& pos, int colour, const PieceTerms& enemy, int enemyMaterial,
                       PawnHashEntry* structure) {
    return kingTerms(pos, colour, enemy, enemyMaterial, structure);
}

void addPieceTerms(const Position& pos, const Bitboard pawnAttackSet[2], const int adjustedMaterial[2],
                   PawnHashEntry* structure, int& mg, int& eg) {
    mg += fixedPatternScore(pos);
    const PieceTerms white = piecesOf<WHITE>(pos, pawnAttackSet);
    const PieceTerms black = piecesOf<BLACK>(pos, pawnAttackSet);
    const KingTerms whiteKing = kingTerms(pos, WHITE, black, adjustedMaterial[BLACK], structure);
    const KingTerms blackKing = kingTerms(pos, BLACK, white, adjustedMaterial[WHITE], structure);
    mg += white.mg - black.mg + whiteKing.mg - blackKing.mg;
    eg += white.eg - black.eg + whiteKing.eg - blackKing.eg;
}
