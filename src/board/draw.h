// The draw rules a position can tell by itself: the fifty-move rule, too
// little material to mate, and a repetition within its key history.
#pragma once

#include "board/position.h"

// The halfmove clock at which the fifty-move rule draws.
const int FIFTY_MOVE_PLIES = 100;

// Draw by insufficient material: no pawns and at most one minor piece's worth
// of material in all (DRAWN_MATERIAL_LIMIT).
inline bool insufficientMaterial(const Position& pos) {
    return (pos.pieces[BLACK][PAWN] | pos.pieces[WHITE][PAWN]) == 0 &&
           pos.material[BLACK] + pos.material[WHITE] <= DRAWN_MATERIAL_LIMIT;
}

// Repetition within the reversible part of the key history.
inline bool isRepetition(const Position& pos) {
    // Only positions since the last capture or pawn move can repeat, and only
    // those with the same side to move.
    int remaining = (pos.halfmoveClock + 1) / 2;
    for (int i = pos.historyCount - 2; remaining > 0 && i >= 0; i -= 2, remaining--)
        if (pos.historyKeys[i] == pos.key) return true;
    return false;
}
