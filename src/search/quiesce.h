// Quiescence search.
#pragma once

#include "search/node.h"

struct Worker;

// A principal-variation (NodeType::PV) or null-window (NodeType::NonPV)
// quiescence node at `ply`.
template <NodeType Type>
int quiesce(Worker& s, int ply, int alpha, int beta);

extern template int quiesce<NodeType::PV>(Worker&, int, int, int);
extern template int quiesce<NodeType::NonPV>(Worker&, int, int, int);
