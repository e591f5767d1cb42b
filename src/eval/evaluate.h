// Static evaluation.
#pragma once

#include "board/position.h"

// Builds the evaluation tables (KPK bitbase and mirrored piece-square tables).
void initEvalTables();

// Score from the side to move's view. `lazy` = 1 allows the material-only
// lazy cutoff against the (alpha, beta) window.
int evaluate(const Position& pos, int alpha, int beta, int lazy = 1);
