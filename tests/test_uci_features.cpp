// Features for analysis front ends and bots: the expected result beside the
// score (UCI_ShowWDL), the table's fill in info lines (hashfull), "d" and
// "go perft N".
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "board/move.h"
#include "eval/wdl.h"
#include "helpers.h"
#include "search/tt.h"

namespace {

// ------------------------------------------------------------------ WDL model

const int MATERIALS[] = {0, 17, 30, 47, 62, 78, 100};

TEST(WdlModel, MirrorsAndGrowsWithTheScore) {
    for (int material : MATERIALS) {
        WdlRates previous = wdlFromScore(-4000, material);
        for (int score = -4000; score <= 4000; score += 7) {
            const WdlRates r = wdlFromScore(score, material);
            const WdlRates mirrored = wdlFromScore(-score, material);
            ASSERT_GE(r.win, 0);
            ASSERT_GE(r.draw, 0);
            ASSERT_GE(r.loss, 0);
            ASSERT_EQ(r.win, mirrored.loss) << score << " " << material;
            ASSERT_EQ(r.draw, mirrored.draw) << score << " " << material;
            ASSERT_GE(r.win, previous.win) << score << " " << material;
            ASSERT_LE(r.loss, previous.loss) << score << " " << material;
            previous = r;
        }
        // A clear edge mostly wins.
        EXPECT_GT(wdlFromScore(600, material).win, 800) << material;
        EXPECT_GT(wdlFromScore(2000, material).win, 990) << material;
    }
}

// The fitted model's rates at a few scores and materials, per mille: an even
// score is as often won as lost, and drawn more often with little material.
TEST(WdlModel, RatesOfTheFittedModel) {
    const struct {
        int score, material, win, draw, loss;
    } cases[] = {
        {0, 17, 171, 658, 171},  {100, 17, 295, 613, 92},  {0, 47, 352, 296, 352},
        {300, 47, 805, 128, 67}, {-150, 78, 199, 203, 598}, {100, 78, 525, 224, 251},
    };
    for (const auto& c : cases) {
        const WdlRates r = wdlFromScore(c.score, c.material);
        EXPECT_EQ(r.win, c.win) << c.score << " at " << c.material;
        EXPECT_EQ(r.draw, c.draw) << c.score << " at " << c.material;
        EXPECT_EQ(r.loss, c.loss) << c.score << " at " << c.material;
    }
}

TEST(WdlModel, MateScoresAreCertainAndMaterialIsHeldToTheFittedRange) {
    for (int material : MATERIALS) {
        for (int score : {MATE_BOUND, MATE_VALUE - 1, MATE_VALUE - 40}) {
            const WdlRates win = wdlFromScore(score, material);
            const WdlRates loss = wdlFromScore(-score, material);
            EXPECT_EQ(win.win, 1000);
            EXPECT_EQ(win.draw, 0);
            EXPECT_EQ(win.loss, 0);
            EXPECT_EQ(loss.win, 0);
            EXPECT_EQ(loss.draw, 0);
            EXPECT_EQ(loss.loss, 1000);
        }
    }
    EXPECT_EQ(wdlFromScore(90, 0).win, wdlFromScore(90, 17).win);
    EXPECT_EQ(wdlFromScore(90, 200).win, wdlFromScore(90, 78).win);
    // The model tells material apart: the same edge with little left is drawn more often.
    EXPECT_GT(wdlFromScore(100, 20).draw, wdlFromScore(100, 70).draw);
}

// ------------------------------------------------------------------ hashfull

// A key in the table's cluster `n` (1 MB table: 16384 clusters), told apart by `tag`.
uint64_t keyInCluster(uint32_t n, uint32_t tag) { return (uint64_t(tag + 1) << 32) | (n * TT_CLUSTER_SIZE); }

TEST(Hashfull, CountsTheCurrentSearchsEntriesInTheFirstClusters) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(1));
    const Move move = makeMoveCode(G1, F3, KNIGHT);
    EXPECT_EQ(tt.hashfull(), 0);
    // Entries past the sample do not count.
    for (uint32_t n = 1000; n < 16384; n++) tt.store(keyInCluster(n, 0), move, 0, 4, 0, Bound::Exact);
    EXPECT_EQ(tt.hashfull(), 0);
    // One entry in each of the first 500 clusters: an eighth of the sample.
    for (uint32_t n = 0; n < 500; n++) tt.store(keyInCluster(n, 0), move, 0, 4, 0, Bound::Exact);
    EXPECT_EQ(tt.hashfull(), 125);
    for (uint32_t n = 0; n < 1000; n++)
        for (uint32_t tag = 0; tag < TT_CLUSTER_SIZE; tag++) tt.store(keyInCluster(n, tag), move, 0, 4, 0, Bound::Exact);
    EXPECT_EQ(tt.hashfull(), 1000);
    // A new search: the old entries stay but are not its own.
    tt.newSearch();
    EXPECT_EQ(tt.hashfull(), 0);
    tt.store(keyInCluster(3, 0), move, 0, 4, 0, Bound::Exact);
    tt.store(keyInCluster(7, 1), move, 0, 4, 0, Bound::Exact);
    tt.store(keyInCluster(9, 2), move, 0, 4, 0, Bound::Exact);
    tt.store(keyInCluster(11, 3), move, 0, 4, 0, Bound::Exact);
    EXPECT_EQ(tt.hashfull(), 1);
    tt.clear();
    EXPECT_EQ(tt.hashfull(), 0);
    tt.release();
    EXPECT_EQ(tt.hashfull(), 0);
}

// ------------------------------------------------------------------ tables in memory

// Pages of the block that the system has mapped, and pages in all.
std::pair<size_t, size_t> residentPages(const void* block, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (bytes + page - 1) / page;
    std::vector<unsigned char> map(pages);
    if (mincore(const_cast<void*>(block), bytes, map.data()) != 0) return {0, pages};
    size_t resident = 0;
    for (unsigned char m : map) resident += m & 1;
    return {resident, pages};
}

TEST(TablesInMemory, TheTranspositionTableIsMappedWhenAllocated) {
    for (uint32_t mb : {1u, 64u}) {
        TranspositionTable tt;
        ASSERT_TRUE(tt.allocate(mb));
        const auto [resident, pages] = residentPages(tt.slots(), tt.allocatedBytes());
        EXPECT_EQ(resident, pages) << mb << " MB";
    }
}

// ------------------------------------------------------------------ the program

std::vector<std::string> pvInfoLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (startsWith(l, "info ") && l.find(" pv ") != std::string::npos) out.push_back(l);
    return out;
}

// The words of an info line up to "pv", the moves left out.
std::vector<std::string> fieldWords(const std::string& line) {
    std::vector<std::string> w = words(line);
    for (size_t i = 0; i < w.size(); i++)
        if (w[i] == "pv") return std::vector<std::string>(w.begin(), w.begin() + long(i) + 1);
    return w;
}

size_t indexOf(const std::vector<std::string>& w, const std::string& word) {
    for (size_t i = 0; i < w.size(); i++)
        if (w[i] == word) return i;
    return w.size();
}

// Checks the line's "wdl" (when `wdlExpected`) and "hashfull" fields and their places.
void checkInfoFields(const std::string& line, bool wdlExpected) {
    const std::vector<std::string> w = fieldWords(line);
    const size_t score = indexOf(w, "score"), wdl = indexOf(w, "wdl"), nps = indexOf(w, "nps"),
                 hashfull = indexOf(w, "hashfull"), pv = indexOf(w, "pv");
    ASSERT_LT(score + 2, w.size()) << line;
    ASSERT_EQ(hashfull, nps + 2) << line;
    ASSERT_EQ(pv, hashfull + 2) << line;
    const int fill = std::stoi(w[hashfull + 1]);
    EXPECT_GE(fill, 0) << line;
    EXPECT_LE(fill, 1000) << line;
    if (!wdlExpected) {
        EXPECT_EQ(wdl, w.size()) << line;
        return;
    }
    ASSERT_EQ(wdl, score + 3) << line;  // "score cp 12 wdl W D L"
    const int win = std::stoi(w[wdl + 1]), draw = std::stoi(w[wdl + 2]), loss = std::stoi(w[wdl + 3]);
    EXPECT_EQ(win + draw + loss, 1000) << line;
    if (w[score + 1] == "mate") {
        const bool winning = std::stoi(w[score + 2]) > 0;
        EXPECT_EQ(win, winning ? 1000 : 0) << line;
        EXPECT_EQ(loss, winning ? 0 : 1000) << line;
    } else {
        const int cp = std::stoi(w[score + 2]);
        if (cp > 0) {
            EXPECT_GE(win, loss) << line;
        } else if (cp < 0) {
            EXPECT_LE(win, loss) << line;
        }
    }
}

TEST(UciFeatures, WdlOnlyWithTheOptionAndHashfullInEveryLine) {
    ProgramDriver s(Protocol::Uci);
    ASSERT_TRUE(s.ok());
    s.sendAll({"setoption name Hash value 1", "position startpos moves e2e4 e7e5"});
    std::vector<std::string> lines = pvInfoLines(s.searchOutput("go nodes 150000"));
    ASSERT_GE(lines.size(), 5u);
    for (const std::string& l : lines) checkInfoFields(l, false);
    // The table fills as the search goes on (one search's entries stay
    // current), and a search of this size fills part of a 1 MB table.
    std::vector<int> fills;
    for (const std::string& l : lines) fills.push_back(std::stoi(words(l)[indexOf(words(l), "hashfull") + 1]));
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end())) << lines.back();
    EXPECT_GT(fills.back(), fills.front()) << lines.back();

    s.send("setoption name UCI_ShowWDL value true");
    for (const char* position : {"position startpos moves e2e4 e7e5",
                                 // Black mates in one; White is mated after its only move
                                 "position fen r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
                                 "position fen 8/8/8/8/8/6k1/q7/7K w - - 0 1",
                                 // Several lines at once
                                 "position startpos"}) {
        s.send(position);
        s.send(std::string(position) == "position startpos" ? "setoption name MultiPV value 3"
                                                            : "setoption name MultiPV value 1");
        lines = pvInfoLines(s.searchOutput("go depth 6"));
        ASSERT_FALSE(lines.empty()) << position;
        for (const std::string& l : lines) checkInfoFields(l, true);
    }
    s.sendAll({"setoption name MultiPV value 1", "setoption name UCI_ShowWDL value false", "position startpos"});
    lines = pvInfoLines(s.searchOutput("go depth 4"));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) checkInfoFields(l, false);
}

TEST(UciFeatures, GoPerftListsEachRootMoveAndTheTotal) {
    ProgramDriver s(Protocol::Uci);
    ASSERT_TRUE(s.ok());
    s.send("position startpos");
    s.send("go perft 5");
    std::vector<std::string> out = s.sync();
    ASSERT_EQ(out.size(), 22u);
    std::set<std::string> moves;
    long long sum = 0;
    for (size_t i = 0; i < 20; i++) {
        const size_t colon = out[i].find(": ");
        ASSERT_NE(colon, std::string::npos) << out[i];
        moves.insert(out[i].substr(0, colon));
        sum += std::stoll(out[i].substr(colon + 2));
    }
    EXPECT_EQ(moves, legalMoveTexts("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(sum, 4865609);
    EXPECT_EQ(out[20], "");
    EXPECT_EQ(out[21], "Nodes searched: 4865609");

    // Depth 1 from a position: one leaf per legal move; out-of-range depths are refused.
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    s.send("position fen " + kiwipete);
    s.send("go perft 1");
    out = s.sync();
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(out[49], "Nodes searched: 48");
    EXPECT_EQ(out[1].substr(out[1].find(':')), ": 1");
    s.send("go perft 0");
    EXPECT_EQ(s.sync(), std::vector<std::string>{"Perft depth must be between 1 and 127"});
    // The older perft command keeps its own report.
    s.send("perft 2");
    out = s.sync();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "Depth 2");
    EXPECT_EQ(out[1], "Nodes = 2039");
}

TEST(UciFeatures, DShowsTheBoardTheFenAndTheKey) {
    ProgramDriver s(Protocol::Uci);
    ASSERT_TRUE(s.ok());
    s.send("position startpos moves e2e4 c7c5 g1f3");
    s.send("printHashKey");
    const std::vector<std::string> key = s.sync();
    ASSERT_EQ(key.size(), 1u);
    const std::string fen = s.fen();
    s.send("d");
    const std::vector<std::string> out = s.sync();
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0], "|---|---|---|---|---|---|---|---|");
    EXPECT_EQ(out[1], "| r | n | b | q | k | b | n | r |");
    EXPECT_EQ(out[9], "|   |   |   |   | P |   |   |   |");
    EXPECT_EQ(out[11], "|   |   |   |   |   | N |   |   |");
    EXPECT_EQ(out[17], "Black to play");
    EXPECT_EQ(out[18], "Fen: " + fen);
    EXPECT_EQ(out[19], "Key: " + key[0]);
    EXPECT_EQ(fen, fenAfterMoves("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "c7c5", "g1f3"}));
}

}  // namespace
