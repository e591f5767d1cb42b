// Knights, bishops, rooks, queens, fixed piece patterns and king safety.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"

// One colour's piece terms, from that colour's view, and the attack sets of its
// pieces by kind (what the enemy king's safety is measured against).
struct PieceTerms {
    int mg;
    int eg;
    Bitboard knightAttacks;
    Bitboard bishopAttacks;
    Bitboard rookAttacks;
    Bitboard queenAttacks;
};

struct KingTerms {
    int mg;
    int eg;
};

// Blocked centre pawns and trapped knights, bishops and rooks: White's view,
// middlegame only.
int fixedPatternScore(const Position& pos);

// Square values, mobility, outposts, open files, seventh rank and early queen
// for the colour's knights, bishops, rooks and queens. `pawnAttackSet` holds
// the squares attacked by each colour's pawns.
PieceTerms evaluatePieces(const Position& pos, int colour, const Bitboard pawnAttackSet[2]);

// Pawn shield in front of the colour's king (0 or negative). With the pawn
// entry of the position's pawns, the penalty for the king's file is taken
// from it, or worked out and remembered there.
int kingShield(const Position& pos, int colour);
int kingShield(const Position& pos, int colour, PawnHashEntry& structure);

// Weighted count of the squares next to the colour's king that the enemy's
// pieces attack, before the cap.
int kingAttackWeight(const Position& pos, int colour, const PieceTerms& enemy);

// Safety and square values of the colour's king, from its view; the danger is
// scaled by the enemy's adjusted material. `structure` (may be null) is the
// pawn entry of the position's pawns.
KingTerms evaluateKing(const Position& pos, int colour, const PieceTerms& enemy,
                       int enemyMaterial, PawnHashEntry* structure = nullptr);

// Everything of this file in one pass, White's view, added to `mg` and `eg`:
// the fixed patterns (to `mg`), and evaluatePieces and evaluateKing for White
// less those for Black, each king's danger scaled by the other side's
// `adjustedMaterial`.
void addPieceTerms(const Position& pos, const Bitboard pawnAttackSet[2], const int adjustedMaterial[2],
                   PawnHashEntry* structure, int& mg, int& eg);
