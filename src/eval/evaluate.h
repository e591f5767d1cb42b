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
    // lazy cutoff against the (alpha, beta) window. The cutoff and the score
    // cache settle many calls at once, so this front is inline; the terms
    // themselves are computed out of line.
    int evaluate(const Position& pos, int alpha, int beta, int lazy = 1) {
        int scaleFactor = NO_SCALE;
        if (pos.phaseClass >= 2) {
            int settled;
            if (recogniseEndgame(pos, settled, scaleFactor)) return settled;
        }
        if (lazy) {
            const int material = pos.material[pos.side] - pos.material[pos.xside];
            if (material + LAZY_MARGIN < alpha || material - LAZY_MARGIN > beta) return material;
        }
        ScoreCacheEntry* cached = nullptr;
        if (!strength.limited) {
            // The index takes the key's high half; the transposition table
            // indexes by the low one.
            cached = &scores_[uint32_t(pos.key >> 32) & (SCORE_CACHE_SIZE - 1)];
            if (cached->key == pos.key && cached->phaseTag == uint32_t(pos.phaseClass) + 1) return cached->score;
        }
        return evaluateTerms(pos, scaleFactor, cached);
    }

private:
    static const int LAZY_MARGIN = 324;
    static const int NO_SCALE = 32;  // the scale factor that leaves a score whole

    // Late-endgame knowledge. Returns true with `score` (side to move's view)
    // when the position is settled by it; otherwise may lower `scaleFactor`.
    static bool recogniseEndgame(const Position& pos, int& score, int& scaleFactor);
    // Every term, scaled; the result (side to move's view) is remembered in
    // `cached` when there is one.
    int evaluateTerms(const Position& pos, int scaleFactor, ScoreCacheEntry* cached);

    // Iterative deepening and transpositions bring many positions back: a
    // full score found before is read, not computed again (not while the
    // strength is limited, whose blur belongs to the setting of the moment).
    ScoreCacheEntry scores_[SCORE_CACHE_SIZE] = {};
};
