// Text pieces the search reports share: principal variations, scores, times
// and speeds as the UCI and xboard lines and the test suite's console lines
// write them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/movetext.h"
#include "engine/bench.h"
#include "engine/settings.h"
#include "search/state.h"

const int OUTPUT_LINE_SIZE = 4096;

// Appends printf-style text to a bounded buffer; text that does not fit is cut.
void appendText(char* buffer, size_t size, size_t& used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Every move of the line followed by one blank, written as the protocol
// writes moves in the root position.
void pvText(const PvLine& line, const Position& root, CastlingText castling, char* out, size_t size);

// The bench's report: positions and depth, the node total (the signature),
// the time and the speed.
void printBenchReport(const BenchResult& result);

// The score of a line's first move (0 for an empty line).
int lineScore(const PvLine& line);

// "cp" or "mate" and the value shown with it.
const char* uciScoreKind(int score, int* value);
const char* uciBoundText(Bound bound);
int uciMilliseconds(double elapsedUs);
int uciNodesPerSecond(uint64_t nodes, double elapsedUs);

// What a setting's result tells the front end (each protocol adds its own
// prefix): that a hash table smaller than asked was taken, since the memory
// free could not hold the asked size rounded up to a power of two, or that
// the book file could not be read. Empty for OptionNote::None.
void optionNoteText(const OptionResult& result, char* out, size_t size);

// Time, nodes, speed, score and moves: the part every console line shares.
void consoleTail(const PvLine& line, uint64_t nodes, double elapsedUs, char* out, size_t size);
char consoleBoundChar(Bound bound);
