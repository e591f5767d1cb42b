// The engine object: all engine data and the reporting operations that the
// search calls. ProtocolSearch (protocol/reporting.h) is its one subclass.
#pragma once

#include <sys/time.h>

#include "board/movegen.h"
#include "board/position.h"

// Limit kinds.
enum LimitMode { Depth = 0, Nodes = 1, MoveTime = 3, Clock = 5, Infinite = 7 };

// Move picker stages and per-ply list.
struct MoveList {
    uint32_t stage;
    uint32_t index;
    uint32_t badIndex;
    uint32_t ttMove;
    uint32_t count;
    MoveEntry entries[MAX_MOVES];
};

struct PvEntry {
    Move move;
    int32_t score;
};

struct PvLine {
    PvEntry entries[MAX_PLY];
    uint32_t count;
};

struct RootLine {
    int32_t prevScore;
    int32_t score;
    int32_t depth;
    PvLine line;
};

struct GameMove {
    Move move;
    char text[8];  // SAN, written only by the EPD test suite
};

const int MAX_MULTI_PV = 32;

struct Search {
    Position pos;  // first data member

    // Game record.
    GameMove gameMoves[MAX_GAME_MOVES];
    uint32_t gamePly = 0;

    // Per-ply search data.
    MoveList moveLists[MAX_PLY];
    PvLine pvTable[MAX_PLY];
    Move killers[MAX_PLY][2];
    int32_t history[2][8][64];

    // Search state shared with the shell and the protocols.
    int searching = 0;
    int stopReason = 0;
    int pondering = 0;
    int ponderAllowed = 0;
    Move bestMove = MOVE_NONE;
    Move ponderMove = MOVE_NONE;
    Move predictedMove = MOVE_NONE;

    // Limits.
    int limitMode = MoveTime;
    int maxDepth = 127;
    int depthLimit = 0;
    uint64_t timeBudgetUs = 20;  // held in 64 bits so large clocks never wrap
    int64_t moveTimeUs = 5000000;
    uint64_t nodeLimit = 2000000;
    int movesToGo = 40;
    int increment[2] = {0, 0};
    float timeLeft[2] = {0, 0};
    int baseTimeMs = 0;
    int searchesThisGame = 0;
    timeval startTime = {0, 0};
    int pollInterval = 30000;
    int pollCounter = 0;
    // The clock stops a search only once its first iteration has chosen a
    // move: a player short of time still answers with a legal move.
    int clockArmed = 1;
    // Set when the node limit stopped the search.
    int nodeLimitReached = 0;

    // Node search.
    uint64_t nodeCount = 0;
    int selDepth = 0;

    // Search driver.
    int multiPV = 1;
    RootLine rootLines[MAX_MULTI_PV];
    Move excludedMoves[MAX_MULTI_PV - 1];
    int excludedCount = 0;
    int onlyMoveSearched = 0;
    int completedDepth = 0;
    int twoSecondsElapsed = 0;

    // Book use on the engine side.
    int bookEnabled = 1;
    uint32_t bookPlyLimit = 0;

    int testSuiteMode = 0;

    Search();
    virtual ~Search();

    // Reporting and input operations, in their declared order.
    virtual void spare1() = 0;
    virtual void onSearchStart() = 0;
    virtual void onSearchDone(int stopReason) = 0;
    virtual void onBoardChanged() = 0;
    virtual void reportPv(int depth, const PvLine& line, uint64_t nodes, int selDepth, int bound,
                          double elapsedUs) = 0;
    virtual void reportMultiPv(int index, int depth, const PvLine& line, uint64_t nodes,
                               int selDepth, double elapsedUs, int bound) = 0;
    virtual void onIterationsStart() = 0;
    virtual void reportHashFull(int permill) = 0;
    virtual void reportDepth(int depth) = 0;
    virtual void spare2() = 0;
    virtual void pollInput() = 0;
    virtual void reportCurrentMove(Move m, int number) = 0;
};
