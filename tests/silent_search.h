// An engine object whose reporting operations print nothing, for tests and
// benchmarks that run the engine's routines directly.
#pragma once

#include "search/state.h"

struct SilentSearch : Search {
    void spare1() override {}
    void onSearchStart() override {}
    void onSearchDone(int) override {}
    void onBoardChanged() override {}
    void reportPv(int, const PvLine&, uint64_t, int, int, double) override {}
    void reportMultiPv(int, int, const PvLine&, uint64_t, int, double, int) override {}
    void onIterationsStart() override {}
    void reportHashFull(int) override {}
    void reportDepth(int) override {}
    void spare2() override {}
    void pollInput() override {}
    void reportCurrentMove(Move, int) override {}
};
