// A test fixture with one silent engine for the whole suite (the engine's
// tables are too large to build for every test).
#pragma once

#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "silent_search.h"

class EngineSuiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initBoardTables();
        engine = new SilentEngine;
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    inline static SilentEngine* engine = nullptr;
    Search& s = engine->mainSearch();
};
