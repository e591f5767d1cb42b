// Opening book: file layout, loading, probing, the PGN reader, SAN resolution
// and book building (checked against a plain quadratic reference builder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "book/builder.h"
#include "book/pgn.h"
#include "engine_probe.h"
#include "helpers.h"
#include "search/state.h"
#include "silent_search.h"
#include "tools/buildbook.h"

namespace {


// One engine for the whole run: its search board and its book.
SilentEngine& testEngine() {
    // Created on the first call and kept for the rest of the run, so every test shares one search
    // board and one book. SetUp and TearDown reset both around each test, because state left by
    // one test would otherwise reach the next.
    static SilentEngine* e = new SilentEngine();
    return *e;
}
// Tests move this board directly with makeMove and read its key and ply afterwards, for example to
// check that buildBook leaves it at the start position.
Game& testSearch() { return EngineProbe::game(testEngine()); }
OpeningBook& testBook() { return testEngine().book(); }

// Builds a fresh start position on its own Position rather than the shared board, so the key is
// the same whatever a test has done to the engine.
uint64_t startKey() {
    Position pos;
    setStartPosition(pos);
    return pos.key;
}

// Double pushes carry the MOVE_DOUBLE_PUSH flag, so these constants equal what SAN resolution and
// the builder produce for the same moves. A bare from/to/piece code would not compare equal.
const Move E2E4 = makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH;
const Move D2D4 = makeMoveCode(D2, D4, PAWN) | MOVE_DOUBLE_PUSH;
const Move G1F3 = makeMoveCode(G1, F3, KNIGHT);
const Move E7E5 = makeMoveCode(E7, E5, PAWN) | MOVE_DOUBLE_PUSH;

// ---- Book file bytes (bookFileBytes in helpers) ---------------------------

using RawMove = BookMoveBytes;
using RawPosition = BookPositionBytes;

// The default magic gives a valid file. The bad-magic test passes "BOOC" to get an otherwise
// identical file that must be refused.
std::string encodeBook(const std::vector<RawPosition>& positions, const char* magic = "BOOK") {
    return bookFileBytes(positions, magic);
}

// Reads the whole file as raw bytes. If the file cannot be opened, nothing is inserted and the
// result is an empty string, which the build tests rely on when no book was written.
std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The in-memory book as a flat list, for comparisons.
std::vector<RawPosition> bookContents() {
    // Copies entries in their stored order, so a comparison with sameContents also checks the
    // order of positions and of moves within each position.
    std::vector<RawPosition> out;
    for (size_t i = 0; i < testBook().count; i++) {
        const BookEntry& e = testBook().entries[i];
        RawPosition p{e.key, {}};
        for (uint32_t m = 0; m < e.moveCount; m++)
            p.moves.push_back({e.moves[m].move, e.moves[m].weight, e.moves[m].whiteWinPercent,
                               e.moves[m].blackWinPercent});
        out.push_back(p);
    }
    return out;
}

// Order-sensitive. Sizes are checked first, so the move loop never indexes past the shorter list,
// and all four fields of every move must match.
bool sameContents(const std::vector<RawPosition>& a, const std::vector<RawPosition>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].key != b[i].key || a[i].moves.size() != b[i].moves.size()) return false;
        for (size_t m = 0; m < a[i].moves.size(); m++) {
            const RawMove& x = a[i].moves[m];
            const RawMove& y = b[i].moves[m];
            if (x.move != y.move || x.weight != y.weight || x.whiteWinPercent != y.whiteWinPercent || x.blackWinPercent != y.blackWinPercent) return false;
        }
    }
    return true;
}

class BookTest : public ::testing::Test {
protected:
    // Board tables are built once for the suite, before any FEN, key or move generation is used.
    static void SetUpTestSuite() { initBoardTables(); }
    void SetUp() override {
        // Empties the book first and then sets enabled and plyLimit explicitly. With plyLimit 0,
        // probing an empty book returns nothing even at ply 0; a successful load sets the limit to
        // 20.
        testBook().empty();
        Game& s = testSearch();
        testBook().enabled = true;
        testBook().plyLimit = 0;
        // The board and ply are shared through the single engine, so each test starts from the
        // start position at ply 0 whatever the previous test played.
        setStartPosition(s.pos);
        s.ply = 0;
    }
    // Leaves the shared engine's book empty for whatever suite runs next.
    void TearDown() override { testBook().empty(); }

    // Returns the full path of the file inside this test's temporary directory. Writing the same
    // name again replaces the earlier contents, which the cut and weight loops rely on.
    std::string writeBookFile(const std::string& name, const std::string& bytes) {
        return dir.writeFile(name, bytes);
    }

    TempDir dir;
};

// ---- Loading ----------------------------------------------------------------

TEST_F(BookTest, LoadSetsSettingsAndMergesRecords) {
    // Disabled beforehand so the assertions show that a successful load turns the book on and sets
    // the ply limit to 20.
    testBook().enabled = false;
    std::string path = writeBookFile("b.bin", encodeBook({{5, {{E2E4, 3, 40, 30}, {D2D4, 1, 20, 10}}},
                                                          {9, {{G1F3, 7, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_TRUE(testBook().enabled);
    EXPECT_EQ(testBook().plyLimit, 20u);
    EXPECT_TRUE(sameContents(bookContents(), {{5, {{E2E4, 3, 40, 30}, {D2D4, 1, 20, 10}}}, {9, {{G1F3, 7, 0, 0}}}}));
}

TEST_F(BookTest, DuplicateKeysMergeKeepingFirstWeightAndSixteenMoves) {
    std::vector<RawMove> many;
    // Moves 100..119 with weights 1..20. Only 15 of them fit beside E2E4 in the 16-slot entry, so
    // codes 100..114 are kept and 115..119 are lost.
    for (uint32_t i = 0; i < 20; i++) many.push_back({100 + i, i + 1, 0, 0});
    // A second record for key 5 repeats a move with a new weight and brings 20 more moves.
    std::string path = writeBookFile("b.bin", encodeBook({{5, {{E2E4, 3, 1, 2}}}, {7, {{D2D4, 2, 0, 0}}},
                                                          {5, {{E2E4, 99, 9, 9}}}, {5, many}}));
    // The repeated E2E4 in the third record is ignored rather than updated, so weight 3 and the
    // white percent 1 from the first record survive.
    ASSERT_TRUE(testBook().load(path.c_str()));
    ASSERT_EQ(testBook().count, 2u);
    const BookEntry& first = testBook().entries[0];
    EXPECT_EQ(first.key, 5u);
    ASSERT_EQ(first.moveCount, 16u);
    EXPECT_EQ(first.moves[0].move, E2E4);
    EXPECT_EQ(first.moves[0].weight, 3u);
    EXPECT_EQ(first.moves[0].whiteWinPercent, 1);
    EXPECT_EQ(first.moves[15].move, 114u);  // moves 115.. were dropped
    EXPECT_EQ(testBook().entries[1].key, 7u);
}

TEST_F(BookTest, MissingFileAndBadMagicFailWithEmptyBook) {
    Game& s = testSearch();
    std::string good = writeBookFile("good.bin", encodeBook({{startKey(), {{E2E4, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(good.c_str()));
    ASSERT_EQ(testBook().count, 1u);

    // The bad-magic file is loaded right after a good one. The assertions show the failed load
    // also empties the book, while the enabled flag stays on.
    std::string bad = writeBookFile("bad.bin", encodeBook({{startKey(), {{E2E4, 1, 0, 0}}}}, "BOOC"));
    EXPECT_FALSE(testBook().load(bad.c_str()));
    EXPECT_EQ(testBook().count, 0u);
    EXPECT_TRUE(testBook().enabled);
    EXPECT_EQ(testBook().probe(s.pos, 0), MOVE_NONE);

    ASSERT_TRUE(testBook().load(good.c_str()));
    // A missing file, like a bad magic, leaves zero entries even though the good file had just
    // been loaded.
    EXPECT_FALSE(testBook().load((dir.path() + "/missing.bin").c_str()));
    EXPECT_EQ(testBook().count, 0u);

    // Two bytes cannot even hold the four-byte magic.
    std::string tiny = writeBookFile("tiny.bin", "BO");
    EXPECT_FALSE(testBook().load(tiny.c_str()));
}

TEST_F(BookTest, LoadingTwiceGivesTheSameContents) {
    // Two positions, the second with two moves, so a load that appended instead of replacing would
    // show four entries.
    std::string path = writeBookFile("b.bin", encodeBook({{3, {{E2E4, 2, 1, 1}}}, {8, {{D2D4, 1, 0, 0}, {G1F3, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    std::vector<RawPosition> once = bookContents();
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_TRUE(sameContents(once, bookContents()));
    EXPECT_EQ(testBook().count, 2u);
}

// Every cut of a valid file loads exactly the move records that are complete,
// and stops at the end of the file.
TEST_F(BookTest, TruncatedFileKeepsWhatWasReadCompletely) {
    std::vector<RawPosition> full = {{11, {{E2E4, 5, 1, 2}, {D2D4, 4, 3, 4}}}, {12, {{G1F3, 3, 0, 0}}},
                                     {13, {{E7E5, 2, 0, 0}, {E2E4, 1, 0, 0}, {D2D4, 1, 0, 0}}}};
    std::string bytes = encodeBook(full);
    // Every length from zero up to the full file is tried, including the exact record boundaries.
    for (size_t cut = 0; cut <= bytes.size(); cut++) {
        std::string path = writeBookFile("cut.bin", bytes.substr(0, cut));
        bool loaded = testBook().load(path.c_str());
        // Four bytes hold the magic, which is enough for load to report success. A cut between 4
        // and 11 bytes then yields an empty book, since the expected list below stays empty for
        // those cuts.
        EXPECT_EQ(loaded, cut >= 4) << cut;

        // Expected: the records whose 10 bytes lie within the cut.
        std::vector<RawPosition> expected;
        // The layout is a 12-byte header, then per position a 12-byte header (key and move count),
        // then 10 bytes per move. For cut 34, position 11 ends its header at 24, its first move
        // fits at 34, and the second move at 44 does not, so only E2E4 of key 11 is expected.
        size_t offset = 12;
        for (const RawPosition& p : full) {
            if (offset + 12 > cut) break;
            offset += 12;
            RawPosition kept{p.key, {}};
            for (const RawMove& m : p.moves) {
                if (offset + 10 > cut) break;
                offset += 10;
                kept.moves.push_back(m);
            }
            // A position whose header fits but none of whose moves do is not expected in the book
            // at all.
            if (!kept.moves.empty()) expected.push_back(kept);
            // A partly read position means the file ended inside it, so no later position can be
            // expected.
            if (kept.moves.size() < p.moves.size()) break;
        }
        EXPECT_TRUE(sameContents(bookContents(), expected)) << "cut at " << cut;
    }
}

TEST_F(BookTest, HugeCountsInAShortFileStopAtTheEnd) {
    // One position with two moves gives a 44-byte file. Bytes 8..11 are the position count and
    // bytes 20..23 are this position's move count.
    std::string bytes = encodeBook({{21, {{E2E4, 1, 0, 0}, {D2D4, 1, 0, 0}}}});
    // Claim 4 billion positions, and 4 billion moves in the one position.
    std::string path = writeBookFile("h1.bin", bytes.substr(0, 8) + std::string("\xff\xff\xff\xff", 4) + bytes.substr(12));
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_TRUE(sameContents(bookContents(), {{21, {{E2E4, 1, 0, 0}, {D2D4, 1, 0, 0}}}}));

    // Here the move count of key 21 claims about four billion moves, yet only the two present are
    // kept.
    std::string manyMoves = bytes.substr(0, 20) + std::string("\xff\xff\xff\xff", 4) + bytes.substr(24);
    path = writeBookFile("h2.bin", manyMoves);
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_TRUE(sameContents(bookContents(), {{21, {{E2E4, 1, 0, 0}, {D2D4, 1, 0, 0}}}}));
}

TEST_F(BookTest, ClearBookEmptiesAndDisables) {
    Game& s = testSearch();
    std::string path = writeBookFile("b.bin", encodeBook({{startKey(), {{E2E4, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    // clear differs from the empty used in SetUp in that it is shown to turn enabled off as well
    // as remove every entry.
    testBook().clear();
    EXPECT_FALSE(testBook().enabled);
    EXPECT_EQ(testBook().count, 0u);
    EXPECT_EQ(testBook().probe(s.pos, 0), MOVE_NONE);
}

// ---- Probing ----------------------------------------------------------------

TEST_F(BookTest, ProbeFindsOnlyBookPositionsBelowThePlyLimit) {
    Game& s = testSearch();
    EXPECT_EQ(testBook().probe(s.pos, 0), MOVE_NONE);  // nothing loaded: ply limit 0

    // Keys on both sides of the start position's key, so the search has to look.
    uint64_t key = startKey();
    // Three keys with the start key in the middle. A lookup that only checked the first or last
    // entry would miss E2E4.
    std::string path = writeBookFile("b.bin", encodeBook({{key - 7, {{D2D4, 1, 0, 0}}}, {key, {{E2E4, 1, 0, 0}}},
                                                          {key + 3, {{G1F3, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_EQ(testBook().probe(s.pos, 0), E2E4);
    // With the loaded limit of 20, plies 0..19 are answered and ply 20 is the first refused. The
    // 0xFFFFFFFF case shows a huge ply is refused too, not wrapped into range.
    EXPECT_EQ(testBook().probe(s.pos, 19), E2E4);
    EXPECT_EQ(testBook().probe(s.pos, 20), MOVE_NONE);
    EXPECT_EQ(testBook().probe(s.pos, 0xFFFFFFFFu), MOVE_NONE);

    Position other = s.pos;
    // After e4 the position's key is not among the three stored keys, so probing it gives nothing.
    makeMove(other, E2E4);
    EXPECT_EQ(testBook().probe(other, 1), MOVE_NONE);

    // Disabling alone hides the loaded entries, without emptying them.
    testBook().enabled = false;
    EXPECT_EQ(testBook().probe(s.pos, 0), MOVE_NONE);
}

TEST_F(BookTest, ProbeFindsKeysAboveTheSignedRange) {
    Game& s = testSearch();
    Position pos = s.pos;
    // The key is overwritten directly rather than reached by moves, so the board's pieces and the
    // key no longer agree. Only the key matters to the lookup.
    pos.key = 0xF000000000000000ull;  // negative as a signed number
    // Sorted as unsigned numbers, 0xF000… is the largest key and sits last. A lookup that compared
    // keys as signed values would place it first and fail to find it.
    std::string path = writeBookFile("b.bin", encodeBook({{1, {{D2D4, 1, 0, 0}}}, {0x7000000000000000ull, {{G1F3, 1, 0, 0}}},
                                                          {0xF000000000000000ull, {{E2E4, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    EXPECT_EQ(testBook().probe(pos, 0), E2E4);
}

TEST_F(BookTest, WeightsThreeToOneChooseTheFirstAboutThreeTimesInFour) {
    Game& s = testSearch();
    std::string path = writeBookFile("b.bin", encodeBook({{startKey(), {{E2E4, 3, 0, 0}, {D2D4, 1, 0, 0}}}}));
    ASSERT_TRUE(testBook().load(path.c_str()));
    // A fixed seed for the C library generator, set before the 8000 draws.
    srand(12345);
    int first = 0, second = 0;
    // Weights 3 and 1 give an expected 3/4 share, 6000 of 8000. The bounds accept 5600 to 6400,
    // and every draw must be one of the two moves.
    const int probes = 8000;
    for (int i = 0; i < probes; i++) {
        Move m = testBook().probe(s.pos, 0);
        if (m == E2E4) first++;
        if (m == D2D4) second++;
    }
    EXPECT_EQ(first + second, probes);
    EXPECT_GT(first, probes * 70 / 100);
    EXPECT_LT(first, probes * 80 / 100);
}

TEST_F(BookTest, ZeroWeightsNeverDivideByZero) {
    Game& s = testSearch();
    struct Case {
        std::vector<RawMove> moves;
        Move expected;  // the only possible choice
    } cases[] = {
        {{{E2E4, 0, 0, 0}}, E2E4},
        {{{E2E4, 0, 0, 0}, {D2D4, 0, 0, 0}}, E2E4},
        {{{E2E4, 0, 0, 0}, {D2D4, 5, 0, 0}}, D2D4},
        {{{E2E4, 5, 0, 0}, {D2D4, 0, 0, 0}}, E2E4},
        {{{E2E4, 0xFFFFFFFFu, 0, 0}, {D2D4, 1, 0, 0}, {G1F3, 0, 0, 0}}, MOVE_NONE},  // no wrap to zero
    };
    // Each case rewrites z.bin and reloads it, and every load replaces the previous book, so cases
    // do not mix.
    for (const Case& c : cases) {
        std::string path = writeBookFile("z.bin", encodeBook({{startKey(), c.moves}}));
        ASSERT_TRUE(testBook().load(path.c_str()));
        for (int i = 0; i < 200; i++) {
            Move m = testBook().probe(s.pos, 0);
            // A MOVE_NONE in the table does not mean no move. It marks the case where either
            // weighted move may come, while the zero-weight G1F3 must never be chosen.
            if (c.expected != MOVE_NONE) {
                EXPECT_EQ(m, c.expected);
            } else {
                EXPECT_TRUE(m == E2E4 || m == D2D4);
            }
        }
    }
}

// ---- Ordering and writing -----------------------------------------------------

// The exchange order of equal weights: weights 1a 2b 1c 2d 1e come out as
// b d c a e (a plain stable sort would give b d a c e).
TEST_F(BookTest, SortKeepsTheExchangeOrderOfEqualWeights) {
    const uint32_t weights[] = {1, 2, 1, 2, 1};
    // Five moves under key 42 plus keys 7 and 0xFFFFFFFFFFFFFFF0 added out of order, so sort has
    // to reorder both the positions and the moves of one entry.
    for (uint32_t i = 0; i < 5; i++) testBook().add(42, 1000 + i, weights[i], 0, 0);
    testBook().add(7, 1, 1, 0, 0);
    testBook().add(0xFFFFFFFFFFFFFFF0ull, 2, 1, 0, 0);
    // Keys end up ascending as unsigned numbers, which puts 0xFFFFFFFFFFFFFFF0 last.
    testBook().sort();
    ASSERT_EQ(testBook().count, 3u);
    EXPECT_EQ(testBook().entries[0].key, 7u);
    EXPECT_EQ(testBook().entries[1].key, 42u);
    EXPECT_EQ(testBook().entries[2].key, 0xFFFFFFFFFFFFFFF0ull);
    const BookEntry& e = testBook().entries[1];
    // Exchange order traced on weights 1a 2b 1c 2d 1e. The first slot takes 2b (a moves to b's
    // place), giving 2b 1a 1c 2d 1e. The second slot takes 2d, giving 2b 2d 1c 1a 1e. The
    // remaining ties are never swapped. Move codes 1000+i stand for a..e.
    const Move expected[] = {1001, 1003, 1002, 1000, 1004};
    for (int i = 0; i < 5; i++) EXPECT_EQ(e.moves[i].move, expected[i]) << i;

    // The key index follows the new order: merging into an existing key finds it.
    testBook().add(42, 1003, 50, 0, 0);
    testBook().add(7, 9, 1, 0, 0);
    EXPECT_EQ(testBook().count, 3u);
    EXPECT_EQ(testBook().entries[0].moveCount, 2u);
    EXPECT_EQ(testBook().entries[1].moveCount, 5u);
}

// ---- PGN reader ---------------------------------------------------------------

struct CollectedGames {
    std::vector<std::vector<std::string>> moves;
    std::vector<BookLine> records;
};

// Callback for readPgnGames. Each move text is copied into a std::string, and the record is kept
// whole so the tests can read its result counts.
void collectGame(const BookLine& record, void* context) {
    CollectedGames& games = *static_cast<CollectedGames*>(context);
    std::vector<std::string> moves;
    for (uint32_t i = 0; i < record.moveCount; i++) moves.push_back(record.moveText[i]);
    games.moves.push_back(moves);
    games.records.push_back(record);
}

// One game with three tags, a blank line, the movetext and a trailing blank line. The Result tag
// carries the result that the counts come from, whatever the movetext ends with.
std::string game(const std::string& result, const std::string& moveText) {
    return "[Event \"Test\"]\n[Site \"Here\"]\n[Result \"" + result + "\"]\n\n" + moveText + "\n\n";
}

using Moves = std::vector<std::string>;

class BookPgnTest : public BookTest {
protected:
    CollectedGames read(const std::string& pgn, int depth) {
        CollectedGames games;
        std::string path = dir.writeFile("games.pgn", pgn);
        // readPgnGames returns 1 for a file it could read. Every call through this helper is
        // expected to succeed.
        EXPECT_EQ(readPgnGames(path.c_str(), depth, collectGame, &games), 1);
        return games;
    }
};

TEST_F(BookPgnTest, MoveTextForms) {
    struct Case {
        const char* moveText;
        int depth;
        Moves expected;
    } cases[] = {
        {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0", 4, {"e4", "e5", "Nf3", "Nc6"}},
        {"1.e4 e5 2.Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 1... e5 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 {best by test} e5 (1... c5 2. Nf3) 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 {a {nested} comment} e5 (1... c5 (1... e6 2. d4) 2. Nf3) 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 {a comment\nover two lines} e5\n(1... c5\n2. Nf3) 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        // An annotation before Black's move: read after a move number, dropped without one.
        {"1. e4 $1 1... e5 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 $1 e5 2. Nf3 Nc6 3. Bb5 1-0", 3, {"e4", "Nf3", "Bb5"}},
        {"1. e4 e5 $2 2. Nf3 1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. e4 e5\r\n2. Nf3 Nc6\r\n1-0", 3, {"e4", "e5", "Nf3"}},
        {"1. Nf3 Nf6 2. Rg1 Rg8 3. Rh1 Rh8 4. Nxe5xd6xf8+! 1-0", 7, {"Nf3", "Nf6", "Rg1", "Rg8", "Rh1", "Rh8", "Nxe5xd6xf8"}},
    };
    for (const Case& c : cases) {
        // The Result tag is always "1-0" here. Only the collected move texts are compared, cut at
        // each case's depth.
        CollectedGames games = read(game("1-0", c.moveText), c.depth);
        ASSERT_EQ(games.moves.size(), 1u) << c.moveText;
        EXPECT_EQ(games.moves[0], c.expected) << c.moveText;
    }
}

TEST_F(BookPgnTest, ShortGamesAddNothingAndTheNextGameStartsAfresh) {
    // With depth 4, the first game (3 plies) and the "*" game (1 ply) are too short and are not
    // reported. Only the d4 and Nf3 games reach the callback.
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 1-0") + game("0-1", "1. d4 d5 2. c4 e6 3. Nc3 0-1") +
                      game("*", "1. c4 *") + game("1/2-1/2", "1. Nf3 d5 2. g3 c6 1/2-1/2");
    CollectedGames games = read(pgn, 4);
    ASSERT_EQ(games.moves.size(), 2u);
    EXPECT_EQ(games.moves[0], (Moves{"d4", "d5", "c4", "e6"}));
    EXPECT_EQ(games.moves[1], (Moves{"Nf3", "d5", "g3", "c6"}));
    // The first reported record is the 0-1 game, so it counts one black win and nothing else.
    EXPECT_EQ(games.records[0].blackWins, 1u);
    EXPECT_EQ(games.records[0].whiteWins + games.records[0].draws, 0u);
    EXPECT_EQ(games.records[1].draws, 1u);
}

// After the depth is reached the rest of the game, comments and variations
// included, is skipped up to the next tag line.
TEST_F(BookPgnTest, RestOfAGameIsSkippedAfterTheDepth) {
    // The comment contains an unmatched "(" and the variation spans a line break. With depth 2 all
    // of it must be passed over, or the parenthesis would swallow the next game.
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 {a comment (with a paren} Nc6 (2... d6\n3. d4) 3. Bb5 1-0") +
                      game("0-1", "1. d4 Nf6 0-1");
    CollectedGames games = read(pgn, 2);
    ASSERT_EQ(games.moves.size(), 2u);
    EXPECT_EQ(games.moves[0], (Moves{"e4", "e5"}));
    EXPECT_EQ(games.moves[1], (Moves{"d4", "Nf6"}));
    EXPECT_EQ(games.records[1].blackWins, 1u);
    EXPECT_EQ(games.records[1].whiteWins, 0u);
}

TEST_F(BookPgnTest, ResultTagsCountAndOtherTagsDoNot) {
    // "1-0" appears in the Event and Opening tags of the first game, but only its Result tag, a
    // draw, is counted.
    std::string pgn = "[Event \"Result 1-0 test\"]\n[Opening \"1-0\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 1/2-1/2\n\n" +
                      game("*", "1. e4 e5 *") + game("1-0", "1. e4 e5 1-0") + game("0-1", "1. e4 e5 0-1");
    CollectedGames games = read(pgn, 2);
    ASSERT_EQ(games.records.size(), 4u);
    // Rows follow the four games. The "*" game is still reported with all counts zero.
    const uint32_t expected[4][3] = {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};  // white, black, draws
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(games.records[i].whiteWins, expected[i][0]) << i;
        EXPECT_EQ(games.records[i].blackWins, expected[i][1]) << i;
        EXPECT_EQ(games.records[i].draws, expected[i][2]) << i;
    }
}

TEST_F(BookPgnTest, MissingFileAndTooDeepAreRefused) {
    CollectedGames games;
    EXPECT_EQ(readPgnGames((dir.path() + "/none.pgn").c_str(), 4, collectGame, &games), 0);
    std::string path = dir.writeFile("g.pgn", game("1-0", "1. e4 e5 1-0"));
    // 33 plies is refused outright. Depth 0 is accepted but reports no game, so nothing is
    // collected.
    EXPECT_EQ(readPgnGames(path.c_str(), 33, collectGame, &games), 0);
    EXPECT_EQ(readPgnGames(path.c_str(), 0, collectGame, &games), 1);
    EXPECT_TRUE(games.moves.empty());
}

// Each game adds every prefix of its moves up to the depth. Equal prefixes merge their game and
// result counts, and new prefixes are appended in the order first met.
TEST_F(BookPgnTest, LineTableMergesPrefixesInOrderOfFirstAppearance) {
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 1-0") + game("0-1", "1. e4 c5 2. Nf3 0-1") +
                      game("1/2-1/2", "1. e4 e5 2. Nc3 1/2-1/2") + game("1-0", "1. d4 d5 2. c4 1-0");
    std::string path = dir.writeFile("g.pgn", pgn);
    BookLineTable table;
    ASSERT_EQ(readPgnLines(path.c_str(), 3, table), 1);
    struct Expected {
        Moves moves;
        uint32_t games, white, black, draws;
    } expected[] = {
        {{"e4"}, 3, 1, 1, 1},           {{"e4", "e5"}, 2, 1, 0, 1},        {{"e4", "e5", "Nf3"}, 1, 1, 0, 0},
        {{"e4", "c5"}, 1, 0, 1, 0},     {{"e4", "c5", "Nf3"}, 1, 0, 1, 0}, {{"e4", "e5", "Nc3"}, 1, 0, 0, 1},
        {{"d4"}, 1, 1, 0, 0},           {{"d4", "d5"}, 1, 1, 0, 0},        {{"d4", "d5", "c4"}, 1, 1, 0, 0},
    };
    ASSERT_EQ(table.count, sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < table.count; i++) {
        const BookLine& line = table.lines[i];
        Moves moves;
        for (uint32_t m = 0; m < line.moveCount; m++) moves.push_back(line.moveText[m]);
        EXPECT_EQ(moves, expected[i].moves) << i;
        EXPECT_EQ(line.gameCount, expected[i].games) << i;
        EXPECT_EQ(line.whiteWins, expected[i].white) << i;
        EXPECT_EQ(line.blackWins, expected[i].black) << i;
        EXPECT_EQ(line.draws, expected[i].draws) << i;
    }
}

// ---- SAN resolution -------------------------------------------------------------

class BookSanTest : public BookTest {
protected:
    // Plays the text in the position of the FEN; returns the move (or none).
    Move play(const char* fen, const char* text, uint64_t* keyAfter = nullptr) {
        Position& pos = testSearch().pos;
        EXPECT_TRUE(readFEN(pos, fen)) << fen;
        uint64_t before = pos.key;
        MoveEntry list[MAX_MOVES];
        int count = generateMoves(pos, list, sideInCheck(pos));
        Move m = playSanMove(pos, list, count, text);
        if (m == MOVE_NONE) {
            EXPECT_EQ(pos.key, before) << "position changed by " << text;
        }
        if (keyAfter) *keyAfter = pos.key;
        return m;
    }
};

TEST_F(BookSanTest, ResolvesPiecesDisambiguationPromotionAndCastling) {
    // Knights on b1, g1 and g5. Both g1 and g5 reach f3 and h3, while only b1 reaches d2.
    const char* knights = "4k3/8/8/6N1/8/8/8/1N2K1N1 w - - 0 1";  // knights b1, g1, g5
    const char* promo = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* blackCastle = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    struct Case {
        const char* fen;
        const char* text;
        Move expected;
    } cases[] = {
        {knights, "N1f3", makeMoveCode(G1, F3, KNIGHT)},
        {knights, "N5f3", makeMoveCode(G5, F3, KNIGHT)},
        {knights, "Nf3", makeMoveCode(G1, F3, KNIGHT)},  // the first that fits
        {knights, "Nbd2", makeMoveCode(B1, D2, KNIGHT)},
        {knights, "Nbxd2+", makeMoveCode(B1, D2, KNIGHT)},
        {knights, "Ngh3", makeMoveCode(G1, H3, KNIGHT)},
        {knights, "N5h3!?", makeMoveCode(G5, H3, KNIGHT)},
        {promo, "e8=Q", makeMoveCode(E7, E8, PAWN, 0, QUEEN)},
        {promo, "exd8=N+", makeMoveCode(E7, D8, PAWN, ROOK, KNIGHT)},
        {promo, "e8=K", MOVE_NONE},
        {promo, "e8=X", MOVE_NONE},
        {promo, "e8", MOVE_NONE},  // a promotion must name its piece
        {castle, "O-O", WHITE_SHORT_CASTLE},
        {castle, "O-O-O", WHITE_LONG_CASTLE},
        {blackCastle, "O-O", BLACK_SHORT_CASTLE},
        {blackCastle, "O-O-O", BLACK_LONG_CASTLE},
        {castle, "O-O+", MOVE_NONE},
        {castle, "0-0", MOVE_NONE},
        {knights, "Zf3", MOVE_NONE},
        {knights, "N", MOVE_NONE},
        {knights, "Nf9", MOVE_NONE},
        {knights, "", MOVE_NONE},
        {knights, "Nc4", MOVE_NONE},  // no knight reaches c4
        {knights, "Qd1", MOVE_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.fen, c.text), c.expected) << c.fen << " " << c.text;
}

TEST_F(BookSanTest, EnPassantWrittenAsAPlainCapture) {
    // d6 is empty, yet the resolved move records a captured pawn and the en-passant flag, as
    // generated for the d6 target in the FEN.
    Move m = play("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6");
    EXPECT_EQ(m, makeMoveCode(E5, D6, PAWN, PAWN) | MOVE_EN_PASSANT);
}

// SAN names a legal move: with one of two knights pinned, "Nd2" is the other.
// A text that fits only an illegal move is not played.
TEST_F(BookSanTest, PinnedPiecesAreSkippedAndIllegalMovesNotMade) {
    // Knights b1 (pinned by the rook on a1, listed first) and e4 both reach c3.
    const char* fen = "4k3/8/8/8/4N3/8/8/rN2K3 w - - 0 1";
    EXPECT_EQ(play(fen, "Nc3"), makeMoveCode(E4, C3, KNIGHT));
    EXPECT_EQ(play(fen, "Na3"), MOVE_NONE);  // only the pinned knight reaches a3
    // The king may not step into the rook's file.
    EXPECT_EQ(play("4r1k1/8/8/8/8/8/8/3K4 w - - 0 1", "Ke2"), MOVE_NONE);
}

// ---- Building ---------------------------------------------------------------------

class BookBuildTest : public BookTest {
protected:
    // The old book file is removed first so a failed write cannot leave earlier bytes to be read
    // back. The shared book is emptied because buildBook builds into it.
    int build(const std::string& pgn, int depth, int minCount, std::string* bytes = nullptr) {
        std::string pgnPath = dir.writeFile("games.pgn", pgn);
        std::string bookPath = dir.path() + "/book.bin";
        remove(bookPath.c_str());
        testBook().empty();
        int result = buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), depth, minCount);
        if (bytes) *bytes = readFileBytes(bookPath);
        return result;
    }
};

TEST_F(BookBuildTest, ThreeGamesAtDepthOneGiveTheFileLayout) {
    std::string pgn = game("1-0", "1. e4 e5 1-0") + game("0-1", "1. e4 c5 0-1") + game("1/2-1/2", "1. d4 d5 1/2-1/2");
    std::string bytes;
    // Weights are game counts. e4 comes from one white win and one black win, so 1*100/2 gives 50
    // and 50, while d4's single draw gives 0 and 0.
    ASSERT_EQ(build(pgn, 1, 1, &bytes), 1);
    // 50 % white and black wins after e4, none after d4.
    EXPECT_EQ(bytes, bookFileBytes({{startKey(), {{E2E4, 2, 50, 50}, {D2D4, 1, 0, 0}}}}));
    // 12 bytes of file header, 12 for the one position, and 10 each for its two moves.
    EXPECT_EQ(bytes.size(), 12u + 12u + 20u);

    // The built book stays in memory, sorted, and the board is back at the start.
    Game& s = testSearch();
    EXPECT_EQ(testBook().count, 1u);
    // buildBook replays lines on the shared board, and these checks show it ends back at the start
    // position at ply 0.
    EXPECT_EQ(s.pos.key, startKey());
    EXPECT_EQ(s.ply, 0u);
}

TEST_F(BookBuildTest, CountTwoLeavesOutLinesOfASingleGame) {
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 Nc6 1-0") + game("1-0", "1. e4 e5 2. Nf3 Nf6 1-0") +
                      game("0-1", "1. e4 c5 2. Nf3 d6 0-1") + game("0-1", "1. d4 d5 2. c4 e6 0-1");
    ASSERT_EQ(build(pgn, 4, 2), 1);
    // Lines of two or more games: e4 (3), e4 e5 (2), e4 e5 Nf3 (2).
    Position pos;
    setStartPosition(pos);
    std::vector<RawPosition> expected;
    // e4 has 3 games, 2 won by white and 1 by black. Truncating division gives 200/3 = 66 and
    // 100/3 = 33. The e4 c5 and d4 lines have one game each and are left out.
    expected.push_back({pos.key, {{E2E4, 3, 66, 33}}});
    makeMove(pos, E2E4);
    expected.push_back({pos.key, {{E7E5, 2, 100, 0}}});
    makeMove(pos, E7E5);
    expected.push_back({pos.key, {{G1F3, 2, 100, 0}}});
    // The in-memory book is stored by ascending key, so the expected list is put in that order
    // before comparing.
    std::sort(expected.begin(), expected.end(), [](const RawPosition& a, const RawPosition& b) { return a.key < b.key; });
    EXPECT_TRUE(sameContents(bookContents(), expected));
}

// Linear search over the stored entries, used where the tests must not depend on entry order or on
// probe's ply limit.
const BookEntry* findEntry(uint64_t key) {
    for (size_t i = 0; i < testBook().count; i++)
        if (testBook().entries[i].key == key) return &testBook().entries[i];
    return nullptr;
}

// A position reached by two move orders keeps the weight of the first line that
// reaches it, even when a later line has more games.
TEST_F(BookBuildTest, FirstLineMetDecidesTheWeight) {
    // Knight moves only, so that both orders reach the same key (a double push
    // as the last move would leave an en-passant file in it).
    std::string pgn = game("1-0", "1. Nf3 Nf6 2. Nc3 Nc6 3. e4 1-0") + game("1-0", "1. Nc3 Nc6 2. Nf3 Nf6 3. e4 1-0") +
                      game("1-0", "1. Nc3 Nc6 2. Nf3 Nf6 3. e4 1-0");
    // Lines are added in table order. The one-game Nf3 Nf6 Nc3 Nc6 e4 line reaches the shared
    // position first and stores e4 with weight 1. The two-game Nc3 line then repeats the same move
    // and is ignored.
    ASSERT_EQ(build(pgn, 5, 1), 1);
    const Move B1C3 = makeMoveCode(B1, C3, KNIGHT);
    Position pos;
    setStartPosition(pos);
    makeMove(pos, B1C3);
    makeMove(pos, makeMoveCode(B8, C6, KNIGHT));
    makeMove(pos, G1F3);
    makeMove(pos, makeMoveCode(G8, F6, KNIGHT));
    const BookEntry* transposed = findEntry(pos.key);
    ASSERT_NE(transposed, nullptr);
    ASSERT_EQ(transposed->moveCount, 1u);
    EXPECT_EQ(transposed->moves[0].move, E2E4);
    EXPECT_EQ(transposed->moves[0].weight, 1u);

    // The start position: Nc3 (2 games) is written before Nf3 (1 game), which came first.
    const BookEntry* start = findEntry(startKey());
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->moveCount, 2u);
    // Moves are reordered by weight after building, so the two-game Nc3 comes ahead of Nf3 even
    // though Nf3 was added first.
    EXPECT_EQ(start->moves[0].move, B1C3);
    EXPECT_EQ(start->moves[0].weight, 2u);
    EXPECT_EQ(start->moves[1].move, G1F3);
    EXPECT_EQ(start->moves[1].weight, 1u);
}

TEST_F(BookBuildTest, UnresolvableTextEndsThatLine) {
    // "Zz9" is no move; Qxd4 is not in the move list; Ne4 would move a pinned
    // knight. Each line stops there, and nothing after it is added.
    std::string pgn = game("1-0", "1. e4 e5 2. Zz9 Nc6 3. Bb5 a6 1-0") +
                      game("1-0", "1. c4 Qxc4 2. Nf3 Nc6 3. g3 g6 1-0") +
                      game("1-0", "1. d4 e6 2. Nc3 Bb4 3. Ne4 Nf6 1-0");
    // Traced: game one adds e4 and e5 and stops at Zz9. Game two adds c4 and stops at the black
    // queen capture. Game three adds d4, e6, Nc3 and Bb4 and stops at Ne4, because Bb4 pins the c3
    // knight. That gives five positions holding seven moves.
    ASSERT_EQ(build(pgn, 6, 1), 1);
    size_t moves = 0;
    for (const RawPosition& p : bookContents()) moves += p.moves.size();
    // The start position holds e4, c4 and d4; then e5, e6, Nc3 and Bb4.
    EXPECT_EQ(testBook().count, 5u);
    EXPECT_EQ(moves, 7u);
    Position pos;
    setStartPosition(pos);
    makeMove(pos, D2D4);
    makeMove(pos, makeMoveCode(E7, E6, PAWN));
    makeMove(pos, makeMoveCode(B1, C3, KNIGHT));
    EXPECT_NE(findEntry(pos.key), nullptr);
    makeMove(pos, makeMoveCode(F8, B4, BISHOP));
    // The position after Bb4 has no entry, because the line stopped at the move that would have
    // been stored there.
    EXPECT_EQ(findEntry(pos.key), nullptr);
}

// Castling written with a check sign is not read as castling.
TEST_F(BookBuildTest, CastlingWithACheckSignEndsTheLine) {
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O+ Nf6 1-0") +
                      game("1-0", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 1-0");
    ASSERT_EQ(build(pgn, 8, 1), 1);
    size_t moves = 0;
    for (const RawPosition& p : bookContents()) moves += p.moves.size();
    // The first game stops at "O-O+", so only the second game supplies the castling move and the
    // Nf6 after it.
    EXPECT_EQ(moves, 8u);  // six common moves, O-O and Nf6 from the second game
}

// A file that opens for reading counts as existing.
bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

TEST_F(BookBuildTest, DepthAboveThirtyTwoIsRefused) {
    std::string pgnPath = dir.writeFile("g.pgn", game("1-0", "1. e4 e5 1-0"));
    std::string bookPath = dir.path() + "/deep.bin";
    testing::internal::CaptureStdout();
    int result = buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), 33, 1);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    // The refusal message names the rejected depth, and no book file is created.
    EXPECT_NE(output.find("33"), std::string::npos) << output;
    EXPECT_FALSE(fileExists(bookPath));
    // 32 itself is fine.
    EXPECT_EQ(buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), 32, 1), 1);
}

TEST_F(BookBuildTest, MissingPgnAndUnwritableBook) {
    std::string bookPath = dir.path() + "/b.bin";
    EXPECT_EQ(buildBook(testBook(), (dir.path() + "/none.pgn").c_str(), bookPath.c_str(), 4, 1), 0);
    EXPECT_FALSE(fileExists(bookPath));

    std::string pgnPath = dir.writeFile("g.pgn", game("1-0", "1. e4 e5 1-0"));
    // The output directory does not exist, yet the result is 1. The assertion below shows the book
    // was still built in memory: the start position with e4 and the position after e4 with e5.
    EXPECT_EQ(buildBook(testBook(), pgnPath.c_str(), (dir.path() + "/no/such/dir/b.bin").c_str(), 2, 1), 1);
    EXPECT_EQ(testBook().count, 2u);  // built in memory all the same
}

// The command-line tool reads depth and count as decimal text.
TEST_F(BookBuildTest, CommandLineToolReadsItsNumbers) {
    std::string pgn = game("1-0", "1. e4 e5 1-0") + game("1-0", "1. e4 c5 1-0") + game("0-1", "1. d4 d5 0-1");
    std::string pgnPath = dir.writeFile("g.pgn", pgn);
    std::string bookPath = dir.path() + "/tool.bin";
    // A separate engine owned by the test, so the tool's book can be checked apart from the shared
    // one.
    std::unique_ptr<SilentEngine> engine(new SilentEngine());
    // Depth "1" and count "2": e4 has two white wins, giving 100 and 0, and d4's single game falls
    // below the count.
    ASSERT_EQ(buildBookTool(*engine, pgnPath.c_str(), bookPath.c_str(), "1", "2"), 1);
    EXPECT_EQ(readFileBytes(bookPath), bookFileBytes({{startKey(), {{E2E4, 2, 100, 0}}}}));
    EXPECT_EQ(engine->book().count, 1u);  // the tool builds into the engine's book
    engine->book().empty();
    // A missing PGN makes the tool return 0.
    EXPECT_EQ(buildBookTool(*engine, (dir.path() + "/none.pgn").c_str(), bookPath.c_str(), "1", "2"), 0);
}

// A built book loads back and plays its moves.
TEST_F(BookBuildTest, BuiltBookLoadsAndProbes) {
    std::string pgn = game("1-0", "1. e4 e5 2. Nf3 1-0") + game("1-0", "1. e4 e5 2. Nf3 1-0");
    std::string pgnPath = dir.writeFile("g.pgn", pgn);
    std::string bookPath = dir.path() + "/b.bin";
    Game& s = testSearch();
    ASSERT_EQ(buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), 3, 2), 1);
    // The reload replaces the book built in memory with the file's contents, so the probes below
    // test what was written to disk.
    ASSERT_TRUE(testBook().load(bookPath.c_str()));
    EXPECT_EQ(testBook().probe(s.pos, 0), E2E4);
    makeMove(s.pos, E2E4);
    EXPECT_EQ(testBook().probe(s.pos, 1), E7E5);
    makeMove(s.pos, E7E5);
    EXPECT_EQ(testBook().probe(s.pos, 2), G1F3);
    makeMove(s.pos, G1F3);
    // Both games end after Nf3, so the position after it has no entry.
    EXPECT_EQ(testBook().probe(s.pos, 3), MOVE_NONE);
}

// ---- The fast builder against a plain quadratic one ---------------------------------

// Reference: lines merged by scanning the table, moves merged by scanning the
// book, both orders by pairwise exchanges, the file written field by field.
struct ReferenceLine {
    std::vector<std::string> moves;
    uint32_t gameCount, blackWins, whiteWins, draws;
};

// Adds every prefix of the game as its own line by scanning the whole table for an equal move
// list. New lines are appended, giving the same first-appearance order as the fast line table.
void referenceAddGame(const BookLine& record, void* context) {
    auto& table = *static_cast<std::vector<ReferenceLine>*>(context);
    for (uint32_t length = 1; length <= record.moveCount; length++) {
        std::vector<std::string> moves(record.moveText, record.moveText + length);
        bool merged = false;
        for (ReferenceLine& line : table) {
            if (line.moves == moves) {
                line.gameCount++;
                line.blackWins += record.blackWins;
                line.whiteWins += record.whiteWins;
                line.draws += record.draws;
                merged = true;
                break;
            }
        }
        // Initialiser order follows the struct: gameCount, then blackWins, then whiteWins, then
        // draws.
        if (!merged) table.push_back({moves, 1, record.blackWins, record.whiteWins, record.draws});
    }
}

// The first move stored for a key wins. A repeat of the same move is ignored whatever its weight,
// and moves past the sixteenth are dropped. New keys are appended in the order first met.
void referenceBookAdd(std::vector<BookEntry>& book, uint64_t key, Move move, uint32_t weight, uint8_t white,
                      uint8_t black) {
    BookEntry* entry = nullptr;
    for (BookEntry& e : book)
        if (e.key == key) {
            entry = &e;
            break;
        }
    if (!entry) {
        book.push_back(BookEntry{});
        book.back().key = key;
        entry = &book.back();
    }
    for (uint32_t i = 0; i < entry->moveCount; i++)
        if (entry->moves[i].move == move) return;
    if (entry->moveCount < 16) entry->moves[entry->moveCount++] = BookMove{move, weight, white, black};
}

std::string referenceBuild(const std::string& pgnPath, int depth, int minCount) {
    std::vector<ReferenceLine> table;
    EXPECT_EQ(readPgnGames(pgnPath.c_str(), depth, referenceAddGame, &table), 1);
    std::vector<BookEntry> book;
    Position& pos = testSearch().pos;
    for (const ReferenceLine& line : table) {
        // Lines met in fewer than minCount games are skipped. Percentages use truncating integer
        // division of wins by the line's game count.
        if (line.gameCount < uint32_t(minCount)) continue;
        uint8_t white = uint8_t(line.whiteWins * 100 / line.gameCount);
        uint8_t black = uint8_t(line.blackWins * 100 / line.gameCount);
        // Each line is replayed from the start position. The key is taken before playSanMove
        // changes the board, so a move is stored under the position it is played from. The first
        // text that does not resolve ends the line.
        setStartPosition(pos);
        for (const std::string& text : line.moves) {
            MoveEntry list[MAX_MOVES];
            int count = generateMoves(pos, list, sideInCheck(pos));
            uint64_t key = pos.key;
            Move m = playSanMove(pos, list, count, text.c_str());
            if (m == MOVE_NONE) break;
            referenceBookAdd(book, key, m, line.gameCount, white, black);
        }
    }
    // Pairwise exchanges, heavier first. This is the tie order shown in the sort test, not a
    // stable sort.
    for (BookEntry& e : book)
        for (uint32_t j = 0; j < e.moveCount; j++)
            for (uint32_t k = j + 1; k < e.moveCount; k++)
                if (e.moves[k].weight > e.moves[j].weight) std::swap(e.moves[j], e.moves[k]);
    // Keys are ascending as unsigned numbers. Keys in this book are unique, so the exchange order
    // affects nothing here.
    for (size_t n = 0; n < book.size(); n++)
        for (size_t h = n + 1; h < book.size(); h++)
            if (book[h].key < book[n].key) std::swap(book[n], book[h]);
    std::vector<BookPositionBytes> positions;
    for (const BookEntry& e : book) {
        positions.push_back({e.key, {}});
        for (uint32_t i = 0; i < e.moveCount; i++)
            positions.back().moves.push_back(
                {e.moves[i].move, e.moves[i].weight, e.moves[i].whiteWinPercent, e.moves[i].blackWinPercent});
    }
    return bookFileBytes(positions);
}

// The first `games` games of the shared collection.
std::string firstGames(int games) {
    // Reads the shared game collection. If it is missing, the result is empty and the size check
    // in the comparison test fails.
    std::ifstream in(std::string(VASKOR_DATA_DIR) + "/games.pgn");
    std::string line, out;
    int seen = 0;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test. Reaching the (games+1)th "[Event " line stops
        // before that game, so exactly the first `games` games are copied.
        if (line.rfind("[Event ", 0) == 0 && ++seen > games) break;
        out += line + "\n";
    }
    return out;
}

TEST_F(BookBuildTest, FastBuildIsByteIdenticalToTheQuadraticReference) {
    std::string pgnPath = dir.writeFile("first.pgn", firstGames(300));
    struct Setting {
        int depth, minCount;
    } settings[] = {{12, 2}, {12, 1}, {20, 1}, {6, 3}};
    for (const Setting& setting : settings) {
        std::string expected = referenceBuild(pgnPath, setting.depth, setting.minCount);
        std::string bookPath = dir.path() + "/fast.bin";
        testBook().empty();
        ASSERT_EQ(buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), setting.depth, setting.minCount), 1);
        std::string actual = readFileBytes(bookPath);
        // Requires a real book from the reference, so the byte comparison is not between two
        // nearly empty files.
        EXPECT_GT(expected.size(), 100u);
        EXPECT_TRUE(actual == expected) << "depth " << setting.depth << " count " << setting.minCount << ": "
                                        << actual.size() << " bytes against " << expected.size();
    }
}

// The reference must actually meet tied weights in one position, or the
// comparison above would not exercise the exchange order.
TEST_F(BookBuildTest, ReferenceDataHasTiedWeights) {
    std::string pgnPath = dir.writeFile("first.pgn", firstGames(300));
    std::string bookPath = dir.path() + "/fast.bin";
    ASSERT_EQ(buildBook(testBook(), pgnPath.c_str(), bookPath.c_str(), 12, 1), 1);
    int tiesAfterHeavier = 0;
    for (size_t i = 0; i < testBook().count; i++) {
        const BookEntry& e = testBook().entries[i];
        // Starts at index 2, so each compared pair lies below the first move. A tie counts only
        // when the first move is strictly heavier, which is where exchange order and a stable sort
        // can differ, as in the sort test's example.
        for (uint32_t m = 2; m < e.moveCount; m++)
            if (e.moves[m].weight == e.moves[m - 1].weight && e.moves[0].weight > e.moves[m].weight) tiesAfterHeavier++;
    }
    EXPECT_GT(tiesAfterHeavier, 5);
}

}  // namespace
