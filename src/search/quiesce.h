// Quiescence search.
#pragma once

struct Worker;

int quiesce(Worker& s, int ply, int alpha, int beta, bool isPV);
