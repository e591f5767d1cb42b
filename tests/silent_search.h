// An engine whose search reports to a listener that prints nothing and reads
// no input, for tests and benchmarks that run the engine's routines directly.
#pragma once

#include "engine/engine.h"
#include "search/state.h"

using SilentListener = QuietListener;

// An engine object with the silent listener attached to its search.
struct SilentEngine : Engine {
    SilentListener listener;
    SilentEngine() { search.listener = &listener; }
};
