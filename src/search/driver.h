// Search driver: book, root ordering, iterative deepening, MultiPV, finish.
#pragma once

struct Search;

int think(Search& s);

// A helper thread's search: iterative deepening over the root moves the main
// search left in its first move list, with `lineCount` lines, up to
// `ceiling`, until the main search signals the end. Nothing is reported and
// the game record is left alone.
void helperThink(Search& s, int lineCount, int ceiling);
