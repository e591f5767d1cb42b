// Quiescence search.
#pragma once

struct Search;

int quiesce(Search& s, int ply, int alpha, int beta, bool isPV);
