// Test fixtures on engine objects in this process: one silent engine for a
// whole suite, and the protocol session shared by the in-process protocol tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/bitboard.h"
#include "core/linereader.h"
#include "engine_probe.h"
#include "helpers.h"
#include "protocol/session.h"
#include "silent_search.h"

// A test fixture with one silent engine for the whole suite (the engine's
// tables are too large to build for every test).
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
    Worker& s = EngineProbe::mainWorker(*engine);
};

// Handles one line as the UCI or the xboard protocol of the session would;
// returns what the protocol's handler returns (0 asks the program to end).
inline int handleProtocolLine(ProtocolSession& session, ProtocolMode mode, const std::string& text) {
    char line[LINE_BUFFER_SIZE];
    snprintf(line, sizeof line, "%s", text.c_str());
    return mode == ProtocolMode::Uci ? session.uci.handleLine(line) : session.xboard.handleLine(line);
}

// The protocol tests that run in this process, on the shared session
// (inProcessSession): a new game for each suite, the mode put back after each
// test, lines handled as either protocol would, and what they print.
class InProcessProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Engine& shared = inProcessSession().engine;
        shared.initTables(1);
        shared.newGame();
    }
    ProtocolSession& session = inProcessSession();
    Engine& engine = session.engine;
    Worker& s = EngineProbe::mainWorker(engine);
    const ProtocolMode savedMode = session.mode();

    void TearDown() override { session.chooseMode(savedMode); }

    // The line must be handled (the handler returns 1).
    void handleUci(const std::string& text) {
        EXPECT_EQ(handleProtocolLine(session, ProtocolMode::Uci, text), 1) << text;
    }
    void handleXboard(const std::string& text) {
        EXPECT_EQ(handleProtocolLine(session, ProtocolMode::Xboard, text), 1) << text;
    }

    // What `run` prints on standard output.
    template <typename F>
    std::string printed(F run) {
        fflush(stdout);
        ::testing::internal::CaptureStdout();
        run();
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};
