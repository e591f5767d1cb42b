// An engine whose searches report to a listener that prints nothing and reads
// no input, for tests and benchmarks that run the engine's routines directly.
#pragma once

#include "engine/engine.h"
#include "engine_probe.h"
#include "search/state.h"

using SilentListener = QuietListener;

// An engine object with the silent listener attached to its main search.
struct SilentEngine : Engine {
    SilentListener listener;
    SilentEngine() { EngineProbe::mainWorker(*this).control.listenTo(listener); }
};
