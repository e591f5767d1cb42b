// Command-line dispatch of the suite tools.
#pragma once

#include "engine/engine.h"

// Runs "-testsuite", "-perftsuite", "-evalsuite", "-checkfensuite",
// "-testsee" or "-selfplay" when argv[1] names one and the argument count fits; returns the
// tool's exit status, or -1 when no suite tool applies.
int dispatchSuiteTool(Engine& engine, int argc, char** argv);
