// Recursive principal-variation node search: root, principal-variation and
// null-window nodes share one move loop.
#pragma once

#include "core/types.h"
#include "search/node.h"

struct Worker;

// Rank indices (0 = first rank) of White's and Black's seventh rank: a pawn
// moving there is extended.
const int WHITE_SEVENTH_RANK = 6;
const int BLACK_SEVENTH_RANK = 1;

// A node of the given type at `ply` searched to `depth` (quarter plies)
// inside (alpha, beta). The root (ply 0) searches the root moves of
// stack[0] in their order, skips the MultiPV lines already found and reports
// the move it searches; `nullAllowed` is false right after a null move.
template <NodeType Type>
int search(Worker& s, int depth, int alpha, int beta, int ply, bool nullAllowed = true);

extern template int search<NodeType::Root>(Worker&, int, int, int, int, bool);
extern template int search<NodeType::PV>(Worker&, int, int, int, int, bool);
extern template int search<NodeType::NonPV>(Worker&, int, int, int, int, bool);
