// The UCI line handler fed sequences of lines (lines starting with "~" reach
// the handler from inside the next search, as lines read by the in-search
// poll do). Afterwards the engine must still answer: "isready" gives
// "readyok", and a search gives a legal best move played on the board.
#include <cstring>
#include <sstream>
#include <string>

#include "board/makemove.h"
#include "board/movetext.h"
#include "common.h"
#include "protocol/reporting.h"
#include "shell/shell.h"

using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetEngine(Uci);
    fuzz::searchNodeCap = 400;
    fuzz::runSession(fuzz::splitLines(data, size));
    fuzz::inSearchLines.clear();
    if (quitRequested) return 0;  // the program ends here

    Search& s = engine;
    fuzz::takeOutput();
    fuzz::dispatch("isready");
    require(fuzz::takeOutput() == "readyok\n", "isready was not answered with readyok alone");

    std::vector<Move> legal = fuzz::legalMoves(s.pos);
    static Position before;
    before = s.pos;
    fuzz::searchNodeCap = 100000;
    fuzz::dispatch("go depth 1");
    require(!s.searching, "search still running");
    std::string out = fuzz::takeOutput();
    if (quitRequested) return 0;  // the search waited for a word that never came
    std::istringstream lines(out);
    std::string line, best;
    int bestLines = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, 9, "bestmove ") != 0) continue;
        bestLines++;
        best = line.substr(9, line.find(' ', 9) == std::string::npos ? std::string::npos : line.find(' ', 9) - 9);
    }
    if (legal.empty()) {
        require(bestLines == 0, "a best move without a legal move");
        return 0;
    }
    require(bestLines == 1, "not exactly one best move line");
    Move played = MOVE_NONE;
    for (Move m : legal) {
        char text[8];
        moveToCoordinate(m, text);
        if (best == text) played = m;
    }
    require(played != MOVE_NONE, "the best move is not a legal move");
    makeMove(before, played);
    require(before.key == s.pos.key, "the board does not show the best move played");
    fuzz::checkPosition(s);
    return 0;
}
