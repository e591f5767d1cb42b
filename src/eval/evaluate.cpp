#include "eval/evaluate.h"

#include "board/bitboard.h"
#include "eval/evalcommon.h"
#include "eval/kpk.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/psqt.h"

namespace {

const int BISHOP_PAIR_BONUS = 50;
const int NO_PAWNS_PENALTY = 50;
const int TEMPO_BONUS = 5;

// Bonus for a lone king pushed toward the edge and the corners (same for both colours).
const int CornerDistance[64] = {
    80, 70, 60, 50, 50, 60, 70, 80,
    70, 60, 40, 30, 30, 40, 60, 70,
    60, 40, 20, 10, 10, 20, 40, 60,
    50, 30, 10,  0,  0, 10, 30, 50,
    50, 30, 10,  0,  0, 10, 30, 50,
    60, 40, 20, 10, 10, 20, 40, 60,
    70, 60, 40, 30, 30, 40, 60, 70,
    80, 70, 60, 50, 50, 60, 70, 80,
};

// By king distance: the strong king should close in on the lone one.
const int KingDistanceBonus[8] = {0, 0, 25, 20, 15, 10, 5, 0};

// One side's material in the signature's layout: a 4-bit count per type.
constexpr uint32_t army(int pawns, int knights, int bishops, int rooks, int queens) {
    return uint32_t(pawns) | uint32_t(knights) << 4 | uint32_t(bishops) << 8 | uint32_t(rooks) << 12 |
           uint32_t(queens) << 16;
}

const uint64_t WHITE_PAWN_COUNT_BITS = 0xFULL << 32;
const uint64_t BLACK_PAWN_COUNT_BITS = 0xFULL;

enum EndgameAction : uint8_t { ProbeKPK, MateDrive, Drawn, Scale };

struct EndgameRule {
    uint32_t strong;  // the strong side's pieces besides the king
    uint32_t weak;
    EndgameAction action;
    int value;  // mate-drive base (the strong side's material) or scale factor
};

const EndgameRule EndgameRules[] = {
    {army(1, 0, 0, 0, 0), army(0, 0, 0, 0, 0), ProbeKPK, 0},
    {army(0, 0, 0, 1, 0), army(0, 0, 0, 0, 0), MateDrive, PieceValue[ROOK]},
    {army(0, 0, 0, 0, 1), army(0, 0, 0, 0, 0), MateDrive, PieceValue[QUEEN]},
    {army(0, 2, 0, 0, 0), army(0, 0, 0, 0, 0), Drawn, 0},
    {army(0, 1, 0, 0, 0), army(0, 1, 0, 0, 0), Drawn, 0},
    {army(0, 1, 0, 0, 0), army(0, 0, 1, 0, 0), Drawn, 0},
    {army(0, 0, 1, 0, 0), army(0, 0, 1, 0, 0), Drawn, 0},
    {army(0, 1, 0, 0, 0), army(1, 0, 0, 0, 0), Scale, 8},
    {army(0, 0, 1, 0, 0), army(1, 0, 0, 0, 0), Scale, 8},
    {army(0, 0, 0, 1, 0), army(0, 1, 0, 0, 0), Scale, 8},
    {army(0, 0, 0, 1, 0), army(0, 0, 1, 0, 0), Scale, 8},
    {army(0, 1, 0, 0, 0), army(0, 2, 0, 0, 0), Scale, 2},
    {army(0, 1, 0, 0, 0), army(0, 1, 1, 0, 0), Scale, 2},
    {army(0, 2, 0, 0, 0), army(0, 1, 0, 0, 0), Scale, 2},
    {army(0, 2, 0, 0, 0), army(0, 2, 0, 0, 0), Scale, 2},
    {army(0, 2, 0, 0, 0), army(0, 0, 1, 0, 0), Scale, 2},
    {army(0, 0, 1, 0, 0), army(0, 2, 0, 0, 0), Scale, 2},
    {army(0, 0, 1, 0, 0), army(0, 1, 1, 0, 0), Scale, 2},
    {army(0, 1, 1, 0, 0), army(0, 1, 0, 0, 0), Scale, 2},
    {army(0, 1, 1, 0, 0), army(0, 0, 1, 0, 0), Scale, 2},
    {army(0, 1, 0, 0, 0), army(0, 0, 2, 0, 0), Scale, 4},
    {army(0, 0, 1, 0, 0), army(0, 0, 2, 0, 0), Scale, 4},
    {army(0, 0, 2, 0, 0), army(0, 1, 0, 0, 0), Scale, 4},
    {army(0, 0, 2, 0, 0), army(0, 0, 1, 0, 0), Scale, 4},
};

// The most material any rule holds, two knights a side: a position with more
// matches none of them.
const int MOST_RULE_MATERIAL = 4 * PieceValue[KNIGHT];

inline uint64_t signatureOf(int strongColour, uint32_t strong, uint32_t weak) {
    return strongColour == WHITE ? uint64_t(strong) << 32 | weak : uint64_t(weak) << 32 | strong;
}

// Score of a won king-and-pawn ending for the pawn side, 0 when drawn.
int kingPawnKing(const Position& pos, int pawnSide) {
    int pawn = lsb(pos.pieces[pawnSide][PAWN]);
    int attacker = pos.kingSquare[pawnSide];
    int defender = pos.kingSquare[pawnSide ^ 1];
    if (pawnSide == BLACK) {
        pawn ^= 56;
        attacker ^= 56;
        defender ^= 56;
    }
    if (fileOf(pawn) > 3) {
        pawn ^= 7;
        attacker ^= 7;
        defender ^= 7;
    }
    if (!kpkProbe(attacker, defender, pawn, pos.side == pawnSide)) return 0;
    return 100 + 8 * rankOf(pawn);
}

int mateDrive(const Position& pos, int strongSide, int base) {
    const int loneKing = pos.kingSquare[strongSide ^ 1];
    const int kingDistance = squareDistance(loneKing, pos.kingSquare[strongSide]);
    return base + CornerDistance[loneKing] + KingDistanceBonus[kingDistance];
}

inline int adjustedMaterial(const Position& pos, int colour) {
    int value = pos.material[colour];
    if (pieceCount(pos, colour, BISHOP) >= 2) value += BISHOP_PAIR_BONUS;
    if (pieceCount(pos, colour, PAWN) == 0) value -= NO_PAWNS_PENALTY;
    return value;
}

}  // namespace

void initEvalTables() {
    initPieceSquareTables();
    initPawnMasks();
    buildKPKBitbase();
}

bool Evaluator::recogniseEndgame(const Position& pos, int& score, int& scaleFactor) {
    const uint64_t signature = pos.materialSignature;
    const bool noPawns = !(signature & (WHITE_PAWN_COUNT_BITS | BLACK_PAWN_COUNT_BITS));
    if (noPawns && pos.material[WHITE] + pos.material[BLACK] <= DRAWN_MATERIAL_LIMIT) {
        score = 0;
        return true;
    }
    if (pos.material[WHITE] + pos.material[BLACK] > MOST_RULE_MATERIAL) return false;
    for (const EndgameRule& rule : EndgameRules) {
        for (int strongSide = BLACK; strongSide <= WHITE; strongSide++) {
            if (signature != signatureOf(strongSide, rule.strong, rule.weak)) continue;
            const int sign = pos.side == strongSide ? 1 : -1;
            switch (rule.action) {
            case ProbeKPK:
                score = sign * kingPawnKing(pos, strongSide);
                return true;
            case MateDrive:
                score = sign * mateDrive(pos, strongSide, rule.value);
                return true;
            case Drawn:
                score = 0;
                return true;
            case Scale:
                scaleFactor = rule.value;
                return false;
            }
        }
    }
    return false;
}

int Evaluator::evaluateTerms(const Position& pos, int scaleFactor, ScoreCacheEntry* cached) {
    const int adjusted[2] = {adjustedMaterial(pos, BLACK), adjustedMaterial(pos, WHITE)};
    const int base = adjusted[WHITE] - adjusted[BLACK] + (pos.side == WHITE ? TEMPO_BONUS : -TEMPO_BONUS);
    int mg = base, eg = base;

    Bitboard pawnAttackSet[2] = {0, 0};
    PawnHashEntry scratch;
    PawnHashEntry* structure = nullptr;
    if (pos.pawnKey != 0) {
        structure = &pawns.probe(pos, scratch);
        mg += structure->mg;
        eg += structure->eg;
        pawnAttackSet[BLACK] = structure->pawnAttackSet[BLACK];
        pawnAttackSet[WHITE] = structure->pawnAttackSet[WHITE];
        if (structure->passedPawns[BLACK] | structure->passedPawns[WHITE])
            scorePassedPawns(pos, *structure, mg, eg);
    }

    addPieceTerms(pos, pawnAttackSet, adjusted, structure, mg, eg);

    int score = blendPhases(mg, eg, pos.phase[WHITE] + pos.phase[BLACK]);
    if (scaleFactor != NO_SCALE) score = score * scaleFactor / NO_SCALE;

    if (strength.limited) {
        // A fixed noise per position, weighted by how far the target is below full strength.
        const int weight = int(float(int(strength.targetElo) - 1000) * 0.0625f);
        const int noise = int(pos.key % 200) - 100;
        score = (score * weight + (100 - weight) * noise) / 100;
    }

    const int result = pos.side == WHITE ? score : -score;
    if (cached) *cached = ScoreCacheEntry{pos.key, result, uint32_t(pos.phaseClass) + 1};
    return result;
}
