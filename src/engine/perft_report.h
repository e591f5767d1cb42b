// The perft, detailed perft and divide reports on the engine's board, as the
// protocols' commands and the command-line tools print them.
#pragma once

#include "engine/engine.h"

// Each refuses a depth outside its range with a message and returns 0; 1
// after the report.
int runPerftReport(const Engine& engine, int depth);
int runPerftDetailedReport(const Engine& engine, int depth);
int runDivideReport(const Engine& engine, int depth);
