// The program: the command-line tools, and otherwise the interactive mode in
// which the first line chooses the protocol.
#pragma once

#include "engine/engine.h"

class Application {
public:
    // Returns the process's exit status.
    int run(int argc, char** argv);
    // The engine, for the cluster program, which joins it to the others.
    Engine& engineInUse() { return engine; }

private:
    int runTool(int argc, char** argv);
    int runInteractive();

    Engine engine;
};
