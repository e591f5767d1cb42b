#include "eval/pawns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "core/table_memory.h"
#include "eval/evalcommon.h"
#include "eval/psqt.h"

Bitboard FileMask[8];
Bitboard RankMask[8];

namespace {

const int DOUBLED_PAWN_PENALTY = 10;
const int ISOLATED_PAWN_PENALTY = 20;
const int BACKWARD_PAWN_PENALTY = 10;

// By rank counted from the pawn's own first rank.
const int PassedPawnMg[8] = {0, 0, 0, 10, 21, 45, 95, 0};
const int PassedPawnEg[8] = {0, 10, 10, 21, 43, 90, 191, 0};

Bitboard AdjacentFilesMask[8];
Bitboard ForwardFileMask[2][64];  // own file, strictly in front
Bitboard PassedSpanMask[2][64];   // own and adjacent files, strictly in front
Bitboard SupportMask[2][64];      // adjacent files, on the pawn's rank or behind it

// The square in front of a pawn; empty for a pawn on its last rank.
template <int Us>
inline Bitboard squareInFront(Bitboard pawnBit) {
    return Us == WHITE ? pawnBit << 8 : pawnBit >> 8;
}

template <int Us>
void scoreStructure(const Position& pos, const Bitboard attackSet[2], int& mg, int& eg,
                    Bitboard& passed) {
    const int Them = Us ^ 1;
    const Bitboard own = pos.pieces[Us][PAWN];
    const Bitboard enemy = pos.pieces[Them][PAWN];
    Bitboard b = own;
    while (b) {
        const int sq = popLsb(b);
        const int file = fileOf(sq);
        mg += PieceSquareMg[Us][PAWN][sq];
        eg += PieceSquareEg[Us][PAWN][sq];

        const bool doubled = (ForwardFileMask[Us][sq] & own) != 0;
        const bool isolated = (AdjacentFilesMask[file] & own) == 0;
        const bool opposed = (PassedSpanMask[Us][sq] & enemy) != 0;
        int penalty = 0;
        if (doubled) penalty += DOUBLED_PAWN_PENALTY;
        if (isolated) penalty += ISOLATED_PAWN_PENALTY;
        if (!opposed && !doubled) passed |= SquareBit[sq];
        if (!isolated && opposed && !(SupportMask[Us][sq] & own) &&
            (squareInFront<Us>(SquareBit[sq]) & attackSet[Them]))
            penalty += BACKWARD_PAWN_PENALTY;
        mg -= penalty;
        eg -= penalty;
    }
}

template <int Us>
void scorePassed(const Position& pos, Bitboard passed, int& mg, int& eg) {
    const int Them = Us ^ 1;
    while (passed) {
        const int sq = popLsb(passed);
        const int r = relativeRank(Us, sq);
        const int valueMg = PassedPawnMg[r];
        const int valueEg = PassedPawnEg[r];
        mg += valueMg;
        eg += valueEg;
        if (squareInFront<Us>(SquareBit[sq]) & pos.colourPieces[Them]) {
            mg -= valueMg >> 1;
            eg -= valueEg >> 1;
        }
        if (PawnAttacks[Them][sq] & pos.pieces[Us][PAWN]) {
            mg += valueMg >> 1;
            eg += valueEg >> 1;
        }
        eg += squareDistance(pos.kingSquare[Them], sq) - squareDistance(pos.kingSquare[Us], sq) + 1;
    }
}

}  // namespace

void initPawnMasks() {
    for (int i = 0; i < 8; i++) {
        FileMask[i] = 0x0101010101010101ULL << i;
        RankMask[i] = 0xFFULL << (8 * i);
    }
    for (int f = 0; f < 8; f++)
        AdjacentFilesMask[f] = (f > 0 ? FileMask[f - 1] : 0) | (f < 7 ? FileMask[f + 1] : 0);

    for (int sq = 0; sq < 64; sq++) {
        const int file = fileOf(sq), rank = rankOf(sq);
        Bitboard above = 0, below = 0, notAbove = 0, notBelow = 0;
        for (int r = 0; r < 8; r++) {
            if (r > rank) above |= RankMask[r];
            if (r < rank) below |= RankMask[r];
            if (r <= rank) notAbove |= RankMask[r];
            if (r >= rank) notBelow |= RankMask[r];
        }
        const Bitboard span = FileMask[file] | AdjacentFilesMask[file];
        ForwardFileMask[WHITE][sq] = FileMask[file] & above;
        ForwardFileMask[BLACK][sq] = FileMask[file] & below;
        PassedSpanMask[WHITE][sq] = span & above;
        PassedSpanMask[BLACK][sq] = span & below;
        SupportMask[WHITE][sq] = AdjacentFilesMask[file] & notAbove;
        SupportMask[BLACK][sq] = AdjacentFilesMask[file] & notBelow;
    }
}

void computePawnStructure(const Position& pos, PawnHashEntry& out) {
    Bitboard attackSet[2] = {0, 0};
    for (int colour = 0; colour < 2; colour++) {
        Bitboard b = pos.pieces[colour][PAWN];
        while (b) attackSet[colour] |= PawnAttacks[colour][popLsb(b)];
    }

    int mg[2] = {0, 0}, eg[2] = {0, 0};
    Bitboard passed[2] = {0, 0};
    scoreStructure<WHITE>(pos, attackSet, mg[WHITE], eg[WHITE], passed[WHITE]);
    scoreStructure<BLACK>(pos, attackSet, mg[BLACK], eg[BLACK], passed[BLACK]);

    out.mg = int16_t(mg[WHITE] - mg[BLACK]);
    out.eg = int16_t(eg[WHITE] - eg[BLACK]);
    for (int colour = 0; colour < 2; colour++) {
        out.passedPawns[colour] = passed[colour];
        out.pawnAttackSet[colour] = attackSet[colour];
        out.shieldFile[colour] = 0;
        out.shieldPenalty[colour] = 0;
    }
}

PawnHashEntry& PawnHashTable::fill(const Position& pos, PawnHashEntry& scratch) {
    PawnHashEntry& entry = entries_ ? entries_[uint32_t(pos.pawnKey) % PAWN_HASH_COUNT] : scratch;
    computePawnStructure(pos, entry);
    entry.key = pos.pawnKey;
    return entry;
}

void scorePassedPawns(const Position& pos, const PawnHashEntry& entry, int& mg, int& eg) {
    int whiteMg = 0, whiteEg = 0, blackMg = 0, blackEg = 0;
    scorePassed<WHITE>(pos, entry.passedPawns[WHITE], whiteMg, whiteEg);
    scorePassed<BLACK>(pos, entry.passedPawns[BLACK], blackMg, blackEg);
    mg += whiteMg - blackMg;
    eg += whiteEg - blackEg;
}

namespace {

// Just under 2 MB: the table fits one large page.
const size_t PAWN_TABLE_BYTES = size_t(PAWN_HASH_COUNT) * sizeof(PawnHashEntry);

}  // namespace

PawnHashTable::~PawnHashTable() { release(); }

void PawnHashTable::release() {
    freeTableMemory(entries_, PAWN_TABLE_BYTES);
    entries_ = nullptr;
}

bool PawnHashTable::allocate() {
    release();
    void* block = allocateTableMemory(PAWN_TABLE_BYTES);
    if (!block) {
        std::fputs("Pawn Hash table : out of memory\n", stderr);
        return false;
    }
    entries_ = static_cast<PawnHashEntry*>(block);
    // Written now, so that the system maps the pages before the first search
    // rather than during it (every search thread's table is made here).
    memset(block, 0, PAWN_TABLE_BYTES);
    return true;
}
