// The option table: every row set through each protocol's command, read back
// and held to its range. The lines announcing the options are checked as text
// by the session tests of each protocol (the `uci` answer, the feature line).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "board/move.h"
#include "engine/options.h"
#include "engine_probe.h"
#include "helpers.h"
#include "protocol/session.h"
#include "search/tt.h"

namespace {

class OptionSetting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Engine& engine = inProcessSession().engine;
        engine.initTables(1);
        engine.newGame();
    }
    void TearDown() override {
        session.chooseMode(ProtocolMode::Xboard);
        send("option MultiPV=1");
        send("option Limit Strength=0");
        send("option Elo=2600");
        session.chooseMode(savedMode);
        for (OptionId id : {OptionId::Ponder, OptionId::Chess960, OptionId::ShowWDL, OptionId::MultiPV,
                            OptionId::MoveOverhead, OptionId::LimitStrength, OptionId::Elo})
            engine.apply(id, OptionValue{optionRow(id).defaultValue});
        engine.setThreads(1);
        engine.table().allocate(1);
    }

    void send(std::string text) {
        char line[4096];
        snprintf(line, sizeof line, "%s", text.c_str());
        if (session.mode() == ProtocolMode::Uci)
            session.uci.handleLine(line);
        else
            session.xboard.handleLine(line);
    }

    // What the engine holds for the row after a UCI setoption.
    long long uciValue(const OptionRow& row) {
        switch (row.id) {
        case OptionId::Hash: return (long long)(engine.table().allocatedBytes() >> 20);
        case OptionId::Threads: return engine.threads();
        case OptionId::Ponder: return session.ponderEnabled();
        case OptionId::OwnBook: return engine.ownBook();
        case OptionId::MultiPV: return s.root.multiPV;
        case OptionId::Elo: return s.eval.strength.targetElo;
        case OptionId::Chess960: return session.chess960();
        case OptionId::MoveOverhead: return s.control.moveOverheadMs;
        case OptionId::ShowWDL: return engine.settings().value(row.id);
        default: return -1;
        }
    }

    long long xboardValue(const OptionRow& row) {
        if (row.id == OptionId::Hash || row.id == OptionId::Threads) return uciValue(row);
        return engine.settings().value(row.id);
    }

    ProtocolSession& session = inProcessSession();
    Engine& engine = session.engine;
    Worker& s = EngineProbe::mainWorker(engine);
    ProtocolMode savedMode = session.mode();
};

// The numbers each setting is tried with, and the value it must hold then:
// below, at, inside and above its documented range (a table of the largest
// size is not allocated here).
std::vector<std::pair<long long, long long>> trials(const OptionRow& row) {
    switch (row.id) {
    case OptionId::Hash: return {{0, 1}, {1, 1}, {3, 4}, {32, 32}};
    case OptionId::Threads: return {{0, 1}, {1, 1}, {3, 3}, {257, 256}};
    case OptionId::MultiPV: return {{0, 1}, {1, 1}, {7, 7}, {33, 32}};
    case OptionId::Elo: return {{999, 1000}, {1000, 1000}, {1800, 1800}, {2601, 2600}, {-5, 2600}};
    case OptionId::MoveOverhead: return {{-1, 0}, {0, 0}, {250, 250}, {5001, 5000}};
    default: break;
    }
    ADD_FAILURE() << "no trials for " << row.uciName;
    return {};
}

// What every option's number is held to from either end of the numbers: the
// lowest and the highest it takes (a negative rating is the highest).
const struct {
    OptionId id;
    long long fromSmallest, fromLargest;
} HELD_EXTREMES[] = {
    {OptionId::Hash, 1, sizeof(void*) == 4 ? 1024 : 32768},  // less in a 32-bit build
    {OptionId::Threads, 1, 256},
    {OptionId::Ponder, 0, 1},
    {OptionId::OwnBook, 0, 1},
    {OptionId::BookFile, 0, 0},
    {OptionId::ClearHash, 0, 0},
    {OptionId::MultiPV, 1, 32},
    {OptionId::LimitStrength, 0, 1},
    {OptionId::Elo, 2600, 2600},
    {OptionId::Chess960, 0, 1},
    {OptionId::MoveOverhead, 0, 5000},
    {OptionId::ShowWDL, 0, 1},
};

TEST_F(OptionSetting, EveryRowIsSetReadBackAndHeldToItsRange) {
    ASSERT_EQ(OPTION_COUNT, int(sizeof HELD_EXTREMES / sizeof HELD_EXTREMES[0]));
    for (const auto& held : HELD_EXTREMES) {
        const OptionRow& row = optionRow(held.id);
        ASSERT_EQ(row.id, held.id) << "no row for option " << int(held.id);
        EXPECT_EQ(clampOptionValue(row, LLONG_MIN), held.fromSmallest) << row.uciName;
        EXPECT_EQ(clampOptionValue(row, LLONG_MAX), held.fromLargest) << row.uciName;
    }
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRow& row = OPTION_TABLE[i];
        session.chooseMode(ProtocolMode::Uci);
        const std::string setoption = std::string("setoption name ") + row.uciName + " value ";
        switch (row.uciType) {
        case UciOptionType::Spin:
            for (auto [given, held] : trials(row)) {
                send(setoption + std::to_string(given));
                EXPECT_EQ(uciValue(row), held) << row.uciName << " " << given;
            }
            break;
        case UciOptionType::Check:
            if (row.id == OptionId::LimitStrength) break;  // its own test below
            send(setoption + "true");
            // The book file of the test engine does not exist: the book stays off.
            EXPECT_EQ(uciValue(row), row.id == OptionId::OwnBook ? 0 : 1) << row.uciName;
            send(setoption + "false");
            EXPECT_EQ(uciValue(row), 0) << row.uciName;
            break;
        case UciOptionType::String:
            send(setoption + "no such book.bin");
            EXPECT_STREQ(engine.bookFile(), "no such book.bin");
            send(setoption + row.defaultText);
            EXPECT_STREQ(engine.bookFile(), row.defaultText);
            break;
        case UciOptionType::Button: {
            // The only button empties the table: an entry stored before it is gone.
            const uint64_t key = 0x5eed0123456789abULL;
            TTEntry entry;
            engine.table().store(key, makeMoveCode(E2, E4, PAWN), 0, 4, 0, Bound::Exact);
            ASSERT_NE(engine.table().probe(key, entry), nullptr);
            send(std::string("setoption name ") + row.uciName);
            EXPECT_EQ(engine.table().probe(key, entry), nullptr) << row.uciName << " left the table's entry";
            break;
        }
        }

        if (!row.xboardName && !row.xboardCommand) continue;
        session.chooseMode(ProtocolMode::Xboard);
        const std::string command =
            row.xboardCommand ? std::string(row.xboardCommand) + " " : std::string("option ") + row.xboardName + "=";
        if (row.xboardType == XboardOptionType::File) {
            send(command + "other book.bin");
            EXPECT_STREQ(engine.bookFile(), "other book.bin");
            send(command + row.defaultText);
            continue;
        }
        if (row.xboardType == XboardOptionType::Check) {
            send(command + "1");
            EXPECT_EQ(xboardValue(row), row.id == OptionId::OwnBook ? 0 : 1) << row.xboardName;  // no book file
            send(command + "0");
            EXPECT_EQ(xboardValue(row), 0) << row.xboardName;
            continue;
        }
        for (auto [given, held] : trials(row)) {
            send(command + std::to_string(given));
            EXPECT_EQ(xboardValue(row), held) << row.xboardName << " " << given;
        }
    }
}

// Under UCI the rating alone sets the strength: UCI_LimitStrength is offered
// but changes nothing, as before the table.
TEST_F(OptionSetting, UciLimitStrengthChangesNothing) {
    session.chooseMode(ProtocolMode::Uci);
    send("setoption name UCI_Elo value 1500");
    send("setoption name UCI_LimitStrength value false");
    EXPECT_EQ(s.eval.strength.targetElo, 1500u);
}

// The engine's own rules, whichever protocol asks: each value held to its
// row, the note the front end is to get, and the copy the search reads.
TEST_F(OptionSetting, ApplyHoldsActsAndSaysWhatToTell) {
    TempDir dir;
    const std::string missing = dir.path() + "/missing.bin";
    const struct {
        OptionId id;
        OptionValue value;
        long long held;
        OptionNote note;
    } cases[] = {
        {OptionId::BookFile, {0, missing.c_str()}, 0, OptionNote::None},  // the book is off: not read
        {OptionId::OwnBook, {7, ""}, 0, OptionNote::BookNotFound},       // on, but the file is missing
        {OptionId::Chess960, {-3, ""}, 1, OptionNote::None},             // a check is on when not 0
        {OptionId::MultiPV, {40, ""}, 32, OptionNote::None},
        {OptionId::Elo, {1200, ""}, 1200, OptionNote::None},
        {OptionId::MoveOverhead, {-9, ""}, 0, OptionNote::None},
        {OptionId::BookFile, {0, optionRow(OptionId::BookFile).defaultText}, 0, OptionNote::None},
    };
    for (const auto& c : cases) {
        const OptionResult result = engine.apply(c.id, c.value);
        EXPECT_EQ(result.note, c.note) << optionRow(c.id).uciName;
        if (c.id != OptionId::BookFile) {
            EXPECT_EQ(engine.settings().value(c.id), c.held) << optionRow(c.id).uciName;
        }
    }
    EXPECT_STREQ(engine.bookFile(), optionRow(OptionId::BookFile).defaultText);
    EXPECT_EQ(s.root.multiPV, 32);
    // The rating counts only while the limit is on.
    EXPECT_FALSE(s.eval.strength.limited);
    engine.apply(OptionId::LimitStrength, OptionValue{1});
    EXPECT_TRUE(s.eval.strength.limited);
    EXPECT_EQ(s.eval.strength.targetElo, 1200u);
}

}  // namespace
