// Search driver: book, root ordering, iterative deepening, MultiPV, finish.
#pragma once

struct Search;

int think(Search& s);
