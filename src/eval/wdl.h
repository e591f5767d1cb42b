// The expected result of a score: win, draw and loss chances for the side
// to move, as front ends show them beside the score.
#pragma once

#include "board/position.h"

struct WdlRates {
    int win;  // per mille; the three sum to exactly 1000
    int draw;
    int loss;
};

// The chances for a search score (side to move's view, mate scores
// included) with the given material on the board, in pawns (both sides,
// pawns included).
WdlRates wdlFromScore(int score, int materialPawns);

// The material wdlFromScore takes: the position's, in pawns.
int wdlMaterial(const Position& pos);
