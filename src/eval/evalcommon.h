// Constants and small helpers shared by the evaluation files.
#pragma once

#include <cstdlib>

#include "core/types.h"

// One side's material at the start (pawns included, king 0).
const int FULL_MATERIAL = 4075;

// Number of king steps between two squares.
inline int squareDistance(int a, int b) {
    int df = std::abs(fileOf(a) - fileOf(b));
    int dr = std::abs(rankOf(a) - rankOf(b));
    return df > dr ? df : dr;
}

// Rank counted from the colour's own first rank.
inline int relativeRank(int colour, int sq) { return colour == WHITE ? rankOf(sq) : 7 - rankOf(sq); }

// Square as seen from the colour's own side (Black's squares flipped vertically).
inline int relativeSquare(int colour, int sq) { return colour == WHITE ? sq : sq ^ 56; }

// Middlegame and endgame scores weighted by the material phase (24 = all pieces
// on the board). Sums above 24, possible after promotions, are not limited.
inline int blendPhases(int mg, int eg, int phaseSum) {
    return (mg * phaseSum + eg * (24 - phaseSum)) / 24;
}
