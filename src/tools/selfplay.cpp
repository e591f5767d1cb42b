#include "tools/selfplay.h"

#include <cstdio>

#include "board/draw.h"
#include "board/movegen.h"
#include "core/console.h"
#include "eval/wdl.h"
#include "search/listener.h"
#include "search/search.h"
#include "tools/suitetext.h"

namespace {

// A game still going on after this many plies is scored as a draw.
const int MAX_GAME_PLIES = 400;

// Keeps the score of the last principal variation.
class ScoreListener : public QuietListener {
public:
    int score = 0;
    void onPv(const PvReport& report) override {
        if (report.line.count > 0) score = report.line.entries[0].score;
    }
};

struct Sample {
    int score;
    int material;
    int side;
};

// The result from White's view (1, 0, -1) once the game is over, or
// GAME_GOES_ON.
const int GAME_GOES_ON = 2;

int gameResult(Position& pos) {
    if (countLegalMoves(pos) == 0) {
        if (!sideInCheck(pos)) return 0;
        return pos.side == WHITE ? -1 : 1;
    }
    // One repetition is taken as the draw it heads for, as in the search.
    if (pos.halfmoveClock >= FIFTY_MOVE_PLIES || insufficientMaterial(pos) || isRepetition(pos)) return 0;
    return GAME_GOES_ON;
}

int playGame(Engine& engine, uint64_t nodesPerMove, Sample* samples, int* sampleCount) {
    SearchLimits limits;
    limits.mode = LimitMode::Nodes;
    limits.nodes = nodesPerMove;
    ScoreListener listener;
    *sampleCount = 0;
    for (int ply = 0; ply < MAX_GAME_PLIES; ply++) {
        Position pos = engine.position();
        const int result = gameResult(pos);
        if (result != GAME_GOES_ON) return result;
        listener.score = 0;
        engine.go(limits, false, listener);
        if (engine.bestMove() == MOVE_NONE) return 0;
        if (listener.score > -MATE_BOUND && listener.score < MATE_BOUND)
            samples[(*sampleCount)++] = Sample{listener.score, wdlMaterial(pos), pos.side};
    }
    return 0;
}

}  // namespace

int runSelfPlay(Engine& engine, const char* path, int first, int count, uint64_t nodesPerMove) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    static Sample samples[MAX_GAME_PLIES];
    char line[SUITE_LINE_SIZE];
    int index = 0, played = 0;
    while (played < count && readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line) || index++ < first) continue;
        blankControlCharacters(line);
        engine.newGame();
        if (!engine.setPosition(line)) continue;
        int sampleCount;
        const int whiteResult = playGame(engine, nodesPerMove, samples, &sampleCount);
        for (int i = 0; i < sampleCount; i++)
            printLine("%d %d %d", samples[i].score, samples[i].material,
                      samples[i].side == WHITE ? whiteResult : -whiteResult);
        played++;
    }
    fclose(file);
    return 1;
}
