// Pawn structure, passed pawns and the pawn hash table.
#pragma once

#include <cstdint>

#include "board/position.h"

// What depends on the pawns alone, cached by pawn key.
struct PawnHashEntry {
    uint64_t key;
    int16_t mg;  // structure score, White's view, pawn square values included
    int16_t eg;
    // The king shield (pieces.h) that the pawns give each colour's king on a
    // file, remembered for the file last asked: the file + 1 (0 none yet) and
    // the penalty. computePawnStructure clears them.
    uint8_t shieldFile[2];
    uint8_t shieldPenalty[2];
    alignas(8) Bitboard passedPawns[2];  // by colour, black first (8-aligned in the 32-bit build too)
    Bitboard pawnAttackSet[2];           // squares attacked by each colour's pawns
};
static_assert(sizeof(PawnHashEntry) == 48, "pawn hash entries are 48 bytes");

const uint32_t PAWN_HASH_COUNT = 43690;

// Each search owns one; without it every probe computes the structure anew.
class PawnHashTable {
public:
    PawnHashTable() = default;
    ~PawnHashTable();
    PawnHashTable(const PawnHashTable&) = delete;
    PawnHashTable& operator=(const PawnHashTable&) = delete;

    // Frees any previous table and allocates a zero-filled one. On failure writes
    // "Pawn Hash table : out of memory" to standard error and leaves no table.
    bool allocate();
    void release();
    bool present() const { return entries_ != nullptr; }

    // The entry for the position's pawns: from the table, computed into it on a
    // miss, or computed into `scratch` when there is no table.
    PawnHashEntry& probe(const Position& pos, PawnHashEntry& scratch) {
        if (entries_) {
            PawnHashEntry& entry = entries_[uint32_t(pos.pawnKey) % PAWN_HASH_COUNT];
            if (entry.key == pos.pawnKey) return entry;
        }
        return fill(pos, scratch);
    }

private:
    // The miss: the structure computed into the table's slot, or into `scratch`.
    PawnHashEntry& fill(const Position& pos, PawnHashEntry& scratch);

    PawnHashEntry* entries_ = nullptr;  // 64-byte aligned; null when absent
};

// Builds the file and span masks used by the pawn terms.
void initPawnMasks();

// Structure terms, passed pawns and attack sets of the position's pawns
// (`key` is left alone).
void computePawnStructure(const Position& pos, PawnHashEntry& out);

// Passed-pawn terms from the cached set, White's view, added to mg and eg.
void scorePassedPawns(const Position& pos, const PawnHashEntry& entry, int& mg, int& eg);

// Masks shared with the piece terms.
extern Bitboard FileMask[8];
extern Bitboard RankMask[8];
