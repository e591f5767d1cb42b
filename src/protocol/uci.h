// UCI protocol handler.
#pragma once

struct Search;

// Returns 1 to go on, 0 to end the program.
int uciHandleLine(Search& s, char* line);
