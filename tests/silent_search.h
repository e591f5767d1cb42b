// An engine whose search reports to a listener that prints nothing and reads
// no input, for tests and benchmarks that run the engine's routines directly.
#pragma once

#include "engine/engine.h"
#include "search/state.h"

struct SilentListener : SearchListener {
    void onPv(int, int, const PvLine&, uint64_t, int, Bound, double) override {}
    void onDepth(int) override {}
    void onCurrentMove(Move, int) override {}
    void onSearchDone(StopReason) override {}
    bool inputWaiting() override { return false; }
    void handleInput() override {}
    bool canWaitForInput() override { return false; }
    void waitForInput() override {}
};

// An engine object with the silent listener attached to its search.
struct SilentEngine : Engine {
    SilentListener listener;
    SilentEngine() { search.listener = &listener; }
};
