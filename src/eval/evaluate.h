// Static evaluation.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"
#include "eval/strength.h"

// Builds the evaluation tables (KPK bitbase and mirrored piece-square tables).
void initEvalTables();

// The static evaluation with what it keeps between calls: the pawn-structure
// cache and the strength setting that blurs its scores.
class Evaluator {
public:
    PawnHashTable pawns;
    StrengthLimit strength;

    // Score from the side to move's view. `lazy` = 1 allows the material-only
    // lazy cutoff against the (alpha, beta) window.
    int evaluate(const Position& pos, int alpha, int beta, int lazy = 1);
};
