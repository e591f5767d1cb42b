// Static evaluation.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"
#include "eval/strength.h"

// Builds the evaluation tables (KPK bitbase and mirrored piece-square tables).
void initEvalTables();

// A full score remembered for a position key. The phase class is kept with
// it (plus one, so that an unused entry matches nothing): it is the one input
// besides the pieces that a caller could change without a new key.
struct ScoreCacheEntry {
    uint64_t key;
    int32_t score;
    uint32_t phaseTag;
};

// Entries of the score cache: 64 KB, so that it stays in the processor's
// second-level cache.
const int SCORE_CACHE_SIZE = 4096;

// The static evaluation with what it keeps between calls: the pawn-structure
// cache, the recent full scores and the strength setting that blurs its
// scores.
class Evaluator {
public:
    PawnHashTable pawns;
    StrengthLimit strength;

    // Score from the side to move's view. `lazy` = 1 allows the material-only
    // lazy cutoff against the (alpha, beta) window.
    int evaluate(const Position& pos, int alpha, int beta, int lazy = 1);

private:
    // Iterative deepening and transpositions bring many positions back: a
    // full score found before is read, not computed again (not while the
    // strength is limited, whose blur belongs to the setting of the moment).
    ScoreCacheEntry scores_[SCORE_CACHE_SIZE] = {};
};
