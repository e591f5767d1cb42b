// The tests' access to what the engine keeps to itself: the main search's
// state (for the tests of the search layer), the game record (changed
// directly by the tests of the board and the game) and the searching flag
// (for the tests of what is refused while a search runs).
#pragma once

#include "engine/engine.h"

class EngineProbe {
public:
    static Worker& mainWorker(Engine& engine) { return engine.main_; }
    static Game& game(Engine& engine) { return engine.game_; }
    static void setSearching(Engine& engine, bool on) { engine.searching_ = on; }
};
