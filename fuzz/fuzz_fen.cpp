// FEN reader: the scan, the plain reader and the set-up used for play. A
// record the set-up accepts must give a playable position whose moves make
// and unmake cleanly; a record it refuses must leave everything as it was.
#include <cstring>
#include <string>

#include "board/fen.h"
#include "../tests/engine_probe.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "common.h"
#include "engine/game.h"

using fuzz::require;

namespace {

// Two plies of every move from the position: each made position is
// consistent at the first ply and keeps its keys at the second, and every
// unmake restores the position exactly.
void walkTwoPlies(Position& pos) {
    static Position original;
    original = pos;
    MoveEntry first[MAX_MOVES], second[MAX_MOVES];
    int n = generateMoves(pos, first, sideInCheck(pos));
    for (int i = 0; i < n; i++) {
        Move m = first[i].move;
        require(isPseudoLegal(pos, m), "generated move is not pseudo-legal");
        makeMove(pos, m);
        require(positionIsConsistent(pos), "made position inconsistent");
        if (!moverInCheck(pos)) {
            int k = generateMoves(pos, second, sideInCheck(pos));
            for (int j = 0; j < k; j++) {
                makeMove(pos, second[j].move);
                require(pos.key == computeKey(pos) && pos.pawnKey == computePawnKey(pos),
                        "keys after two plies");
                unmakeMove(pos, second[j].move);
            }
        }
        unmakeMove(pos, m);
        require(memcmp(&pos, &original, offsetof(Position, undoCount)) == 0 &&
                    pos.undoCount == original.undoCount && pos.historyCount == original.historyCount,
                "unmake did not restore the position");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* fen = text.c_str();

    FenRecord record, strict;
    bool scanned = scanFEN(fen, record);
    bool scannedStrict = scanFEN(fen, strict, FenCheck::Strict);
    require(scanned || !scannedStrict, "the stricter scan accepts what the plain scan refuses");

    static Position plain, again;
    bool read = readFEN(plain, fen);
    require(read == scanned, "readFEN and scanFEN disagree");
    if (read) {
        require(positionIsConsistent(plain), "position read from FEN is inconsistent");
        require(plain.undoCount == 0 && plain.historyCount == 0, "stacks after FEN");
        // Written back with exactly the room the callers give, and read again.
        char* written = new char[256];
        writeFEN(plain, written);
        require(strlen(written) < 256, "written FEN too long");
        require(readFEN(again, written), "written FEN cannot be read back");
        require(again.key == plain.key && again.pawnKey == plain.pawnKey &&
                    memcmp(again.board, plain.board, 64) == 0 && again.halfmoveClock == plain.halfmoveClock,
                "FEN round trip changed the position");
        delete[] written;
    }

    // The Chess960 rules: an accepted record gives a consistent position whose
    // moves make and unmake cleanly, and both written forms read back to it.
    static Position chess960, reread;
    if (setupPlayableFEN(chess960, fen, CastlingRules::Chess960)) {
        require(positionIsConsistent(chess960), "Chess960 position inconsistent");
        walkTwoPlies(chess960);
        for (FenStyle style : {FenStyle::Shredder, FenStyle::XFen}) {
            char written[256];
            writeFEN(chess960, written, style);
            require(setupPlayableFEN(reread, written, CastlingRules::Chess960) &&
                        memcmp(&reread, &chess960, offsetof(Position, undoCount)) == 0,
                    "Chess960 FEN round trip changed the position");
        }
    }

    // The play set-up on the engine, over a game in progress.
    Game& s = EngineProbe::game(fuzz::engine());
    setStartPosition(s.pos);
    clearGameRecord(s);
    applyCoordinateMoveList(s, "e2e4 c7c5 g1f3");
    static Position before;
    before = s.pos;
    uint32_t plyBefore = s.ply;
    if (setPositionFromFEN(s, fen)) {
        require(scanned, "set-up accepted a record the scan refuses");
        require(s.ply == 0 && s.bestMove == MOVE_NONE, "set-up kept the game record");
        fuzz::checkPosition(s);
        walkTwoPlies(s.pos);
        fuzz::checkPosition(s);
    } else {
        require(memcmp(&s.pos, &before, sizeof(Position)) == 0 && s.ply == plyBefore,
                "refused FEN changed the position");
    }
    return 0;
}
