// What every node of the search knows: its kind, the ply limit, and the
// draws it tests for before searching.
#pragma once

#include "board/movegen.h"
#include "board/position.h"
#include "core/types.h"

// The root searches the ordered root moves and reports; a principal-variation
// node searches its first move with the full window; every other node runs
// with a null window and may be pruned.
enum class NodeType { Root, PV, NonPV };

// The deepest ply a node may have; deeper ones return a draw score, so that
// the child's entries of the ply stack always exist.
const int MAX_SEARCH_PLY = MAX_PLY - 2;
// The halfmove clock at which the fifty-move rule draws.
const int FIFTY_MOVE_PLIES = 100;

// Draw by insufficient material: no pawns and at most one minor piece's worth
// of material in all (DRAWN_MATERIAL_LIMIT).
inline bool insufficientMaterial(const Position& pos) {
    return (pos.pieces[BLACK][PAWN] | pos.pieces[WHITE][PAWN]) == 0 &&
           pos.material[BLACK] + pos.material[WHITE] <= DRAWN_MATERIAL_LIMIT;
}

// Whether the side to move is in check, for a node below the root: found
// from the move that led to it, which the position's last undo record holds
// (only the moved piece and the sliders seen through its start square can
// give check: a few table lookups instead of a full attack test; usually the
// parent has asked already, and the record keeps its answer), and in full
// after a null move or where no move is recorded.
inline bool inCheckBelowRoot(Position& pos) {
    if (pos.undoCount > 0 && pos.undo[pos.undoCount - 1].move != MOVE_NONE) return sideInCheckAfterLastMove(pos);
    return sideInCheck(pos);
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
