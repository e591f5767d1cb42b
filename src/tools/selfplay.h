// Self-play: the engine plays games against itself from given positions at a
// fixed node count per move and prints what the win/draw/loss model is fitted
// to (scripts/fit-wdl.sh).
#pragma once

#include <cstdint>

#include "engine/engine.h"

// Plays `count` games, one from each position of the FEN file from line
// `first` (counted from 0) on, and prints a line "score material result" for
// every position searched: the search's score for the side to move
// (centipawns; mate scores left out), the material on the board in pawns and
// the game's result for the side to move (1, 0 or -1). Returns 0 when the
// file cannot be read, else 1.
int runSelfPlay(Engine& engine, const char* path, int first, int count, uint64_t nodesPerMove);
