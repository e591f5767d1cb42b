// Search driver: book, root ordering, iterative deepening, MultiPV, finish.
#pragma once

#include "core/types.h"

struct Worker;

// What a search answered: whether the position had a legal move at all (a
// mated or stalemated side has nothing to say), and the move chosen (none
// when a search ended before it had one). Why it ended, and whether it is
// still a ponder search, stays on the search's clock.
struct SearchAnswer {
    bool hadLegalMove;
    Move move;
};

// A search of the position on `s.pos` within `s.control.limits`, from the book when
// it has a move: steps 1 to 10 below. The caller plays the answer.
SearchAnswer think(Worker& s);

// A helper thread's search: iterative deepening over the root moves the main
// search left in its first move list, with `lineCount` lines, up to
// `ceiling`, until the main search signals the end. Nothing is reported and
// the game record is left alone.
void helperThink(Worker& s, int lineCount, int ceiling);
