// The UCI line handler fed sequences of lines (lines starting with "~" reach
// the handler from inside the next search, as lines read by the in-search
// poll do). Afterwards the engine must still answer: "isready" gives
// "readyok", and a search gives a legal best move played on the board.
#include <cstring>
#include <sstream>
#include <string>

#include "../tests/engine_probe.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "common.h"
#include "core/linereader.h"
#include "engine/game.h"

using fuzz::require;

namespace {

// A position line however long it is (the input loop reads it in pieces)
// sets the same position as its move list played in one go.
void checkPositionLine(const std::string& line) {
    static const std::string prefix = "position startpos moves ";
    if (line.compare(0, prefix.size(), prefix) != 0 || line.find('\0') != std::string::npos) return;
    // A line that fills its last piece exactly ends in an empty piece, which
    // the input loop skips: its last move is played when the next line comes.
    if (line.size() % (LINE_BUFFER_SIZE - 1) == 0) fuzz::dispatch("isready");
    static Game* model = new Game();
    setStartPosition(model->pos);
    clearGameRecord(*model);
    applyCoordinateMoveList(*model, line.c_str() + prefix.size(), nullptr, fuzz::session().castlingText());
    const Game& s = EngineProbe::game(fuzz::engine());
    require(model->pos.key == s.pos.key && model->ply == s.ply,
            "a position line set another position than its move list gives");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    fuzz::afterLine = checkPositionLine;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetEngine(ProtocolMode::Uci);
    fuzz::searchNodeCap = 400;
    fuzz::runSession(fuzz::splitLines(data, size));
    ProtocolSession& session = fuzz::session();
    if (session.quitRequested()) return 0;  // the program ends here

    Game& s = EngineProbe::game(fuzz::engine());
    fuzz::takeOutput();
    fuzz::dispatch("isready");
    require(fuzz::takeOutput() == "readyok\n", "isready was not answered with readyok alone");

    // A "go" in a position without a move may still wait for its "stop", as
    // a ponder or infinite search would: the stop answers it; with nothing
    // waiting it is ignored.
    fuzz::dispatch("stop");
    const std::string stopped = fuzz::takeOutput();
    require(stopped.empty() || stopped == "bestmove 0000\n", "stop with no search running printed more than a waiting answer");

    std::vector<Move> legal = fuzz::legalMoves(s.pos);
    static Position before;
    before = s.pos;
    fuzz::searchNodeCap = 300000;
    fuzz::dispatch("go depth 1");
    require(!fuzz::engine().searching(), "search still running");
    std::string out = fuzz::takeOutput();
    if (session.quitRequested()) return 0;  // the search waited for a word that never came
    std::istringstream lines(out);
    std::string line, best;
    int bestLines = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, 9, "bestmove ") != 0) continue;
        bestLines++;
        best = line.substr(9, line.find(' ', 9) == std::string::npos ? std::string::npos : line.find(' ', 9) - 9);
    }
    if (legal.empty()) {
        require(bestLines == 1 && best == "0000", "no legal move, yet not one bestmove 0000");
        return 0;
    }
    require(bestLines == 1, "not exactly one best move line");
    // A search stopped before its first iteration is through has no move of
    // its own (quiescence can take many nodes in sharp positions).
    if (best == "0000" && fuzz::engine().completedDepth() == 0 &&
        EngineProbe::mainWorker(fuzz::engine()).nodeCount >= fuzz::searchNodeCap)
        return 0;
    fuzz::requireMovePlayed(s, before, legal, best);
    return 0;
}
