// The xboard line handler fed sequences of lines (lines starting with "~"
// reach the handler from inside the next search, as lines read by the
// in-search poll do). Afterwards the engine must still answer: "ping" gives
// its "pong", and "go" gives a legal move played on the board.
#include <cstring>
#include <sstream>
#include <string>

#include "../tests/engine_probe.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "common.h"

using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetEngine(ProtocolMode::Xboard);
    fuzz::dispatch("new");  // also ends an analysis left by the previous input
    fuzz::takeOutput();
    fuzz::searchNodeCap = 400;
    fuzz::runSession(fuzz::splitLines(data, size));
    ProtocolSession& session = fuzz::session();
    if (session.quitRequested()) return 0;  // the program ends here

    Game& s = EngineProbe::game(fuzz::engine());
    fuzz::takeOutput();
    fuzz::dispatch("ping 31");
    std::string pong = fuzz::takeOutput();
    require(pong.find("pong 31\n") != std::string::npos, "ping was not answered");

    std::vector<Move> legal = fuzz::legalMoves(s.pos);
    static Position before;
    before = s.pos;
    fuzz::searchNodeCap = 300000;
    fuzz::dispatch("easy");  // no ponder search after the move
    fuzz::dispatch("sd 2");
    fuzz::dispatch("go");
    require(!fuzz::engine().searching(), "search still running");
    std::string out = fuzz::takeOutput();
    if (session.quitRequested()) return 0;  // the search waited for a word that never came
    std::istringstream lines(out);
    std::string line, moveText;
    int moveLines = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, 5, "move ") != 0) continue;
        moveLines++;
        moveText = line.substr(5);
    }
    if (legal.empty()) {
        require(moveLines == 0, "a move without a legal move");
        return 0;
    }
    // A search stopped before its first iteration is through has no move of
    // its own (quiescence can take many nodes in sharp positions).
    if (moveLines == 0 && fuzz::engine().completedDepth() == 0 &&
        EngineProbe::mainWorker(fuzz::engine()).nodeCount >= fuzz::searchNodeCap)
        return 0;
    require(moveLines == 1, "not exactly one move line");
    fuzz::requireMovePlayed(s, before, legal, moveText);
    return 0;
}
