// The perft, detailed perft and divide reports on the engine's board, as the
// protocols' commands and the command-line tools print them.
#pragma once

#include "search/state.h"

// Each refuses a depth outside its range with a message and returns 0; 1
// after the report.
int runPerftReport(Search& s, int depth);
int runPerftDetailedReport(Search& s, int depth);
int runDivideReport(Search& s, int depth);
