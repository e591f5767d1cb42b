#include "search/state.h"

#include <cstring>

Search::Search() {
    // The board starts empty with white to move and every castling right set.
    memset(&pos, 0, sizeof(pos));
    pos.side = WHITE;
    pos.xside = BLACK;
    pos.castling = 15;
    pos.phaseClass = 3;
    memset(moveLists, 0, sizeof(moveLists));
    memset(nodeFlags, 0, sizeof(nodeFlags));
    memset(pvTable, 0, sizeof(pvTable));
    memset(killers, 0, sizeof(killers));
    memset(history, 0, sizeof(history));
    memset(rootLines, 0, sizeof(rootLines));
    memset(excludedMoves, 0, sizeof(excludedMoves));
}
