// The EPD test suite: search every position for a fixed time and check the
// move found against the expected ("bm") or avoided ("am") move.
#pragma once

#include <string>

#include "board/movegen.h"
#include "core/cluster_transport.h"

#include "engine/engine.h"

// Prepares the engine (configured hash size, new game, fixed move time;
// a negative time means 5 seconds), runs the suite and frees the tables.
// Returns 1 whatever the suite did.
int runTestSuite(Engine& engine, const char* path, double secondsPerPosition);

// The suite's thinking lines on the console: every iteration and every
// aspiration result, with the time, nodes, speed, score and moves; several
// lines of one iteration indented under the first. Nothing else is said.
class ConsoleListener : public QuietListener {
public:
    void onPv(const PvReport& report) override;
    // Where the lines go instead of the console, when set (a process's share
    // of a suite spread over a cluster).
    std::string* capture = nullptr;
};

// 0 when the file cannot be opened (nothing printed), else 1 after the summary.
int testSuite(Engine& engine, const SearchLimits& limits, const char* path);

// runTestSuite spread over the processes of a cluster: each searches every
// size-th position of the file from its own number on (reading the file at
// the same path) and sends its lines to the first process, which prints the
// report one process would print, once every share is in. A share that a
// process could not read is searched by the first.
int runTestSuiteSpread(Engine& engine, const char* path, double secondsPerPosition, ClusterTransport& transport);

// The SAN text of `move` (no check sign; "e.p" after an en-passant target),
// disambiguated against the other moves of `entries` that bring a piece of the
// same type to the same square. `out` needs 8 bytes.
void moveToSan(Move move, const MoveEntry* entries, int count, char* out);
