// What every node of the search knows: its kind, the ply limit, and whether
// it is in check (the draw rules it tests are the board's, board/draw.h).
#pragma once

#include "board/draw.h"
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
