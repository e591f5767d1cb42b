// The tests' access to what the xboard protocol keeps between lines: the
// time-control counters, the clocks, the forced mode and the opponent's move
// kept from a ponder search.
#pragma once

#include "protocol/xboard.h"

class XboardProbe {
public:
    static int& levelMoves(XboardProtocol& x) { return x.levelMoves; }
    static int& movesLeft(XboardProtocol& x) { return x.movesLeft; }
    static int& userMovesReceived(XboardProtocol& x) { return x.userMovesReceived; }
    static bool& firstGoDone(XboardProtocol& x) { return x.firstGoDone; }
    static bool& forceMode(XboardProtocol& x) { return x.forceMode; }
    static int engineColour(const XboardProtocol& x) { return x.engineColour; }
    static char* pendingUserMove(XboardProtocol& x) { return x.pendingUserMove; }
};
