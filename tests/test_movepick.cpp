// Move ordering: sort, killers and history, and the staged picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/fen.h"
#include "board/move.h"
#include "board/movegen.h"
#include "engine_probe.h"
#include "search/movepick.h"
#include "search/state.h"
#include "search/tt.h"
#include "silent_search.h"

namespace {

struct Picked {
    Move move;
    int score;
};

class MovePicker : public ::testing::Test {
protected:
    static SilentEngine* engine;
    Worker& s = EngineProbe::mainWorker(*engine);
    const int ply = 3;

    static void SetUpTestSuite() {
        engine = new SilentEngine;
        engine->initTables(1);
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }

    void SetUp() override { clearKillersAndHistory(s); }

    void setFen(const char* fen) { ASSERT_TRUE(readFEN(s.pos, fen)) << fen; }

    std::vector<Picked> pickAll(Move ttMove, bool inCheck) {
        std::vector<Picked> out;
        initPicker(s, ply, ttMove, inCheck);
        int score = 0;
        for (Move m; (m = nextMove<NodeType::NonPV>(s, ply, &score)) != MOVE_NONE;) {
            out.push_back({m, score});
            if (out.size() > 2 * MAX_MOVES) break;
        }
        return out;
    }

    // Every pseudo-legal move of the position, as the generators list them.
    std::vector<Move> generated(bool inCheck) {
        static MoveEntry list[MAX_MOVES];
        std::vector<Move> moves;
        if (inCheck) {
            int n = generateEvasions(s.pos, list);
            for (int i = 0; i < n; i++) moves.push_back(list[i].move);
        } else {
            int n = generateCaptures(s.pos, list);
            for (int i = 0; i < n; i++) moves.push_back(list[i].move);
            n = generateQuiets(s.pos, list);
            for (int i = 0; i < n; i++) moves.push_back(list[i].move);
        }
        return moves;
    }

    static std::vector<Move> movesOf(const std::vector<Picked>& picked) {
        std::vector<Move> moves;
        for (const Picked& p : picked) moves.push_back(p.move);
        return moves;
    }

    // The picker hands out each generated move exactly once (plus nothing else).
    void expectEachMoveOnce(const std::vector<Picked>& picked, bool inCheck) {
        std::vector<Move> a = movesOf(picked), b = generated(inCheck);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
};

SilentEngine* MovePicker::engine = nullptr;

TEST(MoveSort, UnstableInsertionOrderOnTies) {
    MoveEntry e[3] = {{1, 3}, {2, 3}, {3, 5}};
    sortMoves(e, 3);
    EXPECT_EQ(e[0].move, 3u);
    EXPECT_EQ(e[1].move, 2u) << "the later of the equal scores comes first";
    EXPECT_EQ(e[2].move, 1u);

    MoveEntry f[4] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}};
    sortMoves(f, 4);
    const Move expected[4] = {2, 4, 3, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(f[i].move, expected[i]) << i;
}

TEST(MoveSort, DescendingByScore) {
    MoveEntry e[6] = {{1, -1}, {2, 50625}, {3, 4000}, {4, 100000}, {5, 65500}, {6, 45010}};
    sortMoves(e, 6);
    for (int i = 1; i < 6; i++) EXPECT_GE(e[i - 1].score, e[i].score);
    EXPECT_EQ(e[0].move, 4u);
    EXPECT_EQ(e[5].move, 1u);
}

// The order on ties is part of the search's behaviour: the sort must leave
// every list exactly as the plain exchange loop of its definition does.
TEST(MoveSort, SameOrderAsThePlainExchangeLoop) {
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 2000; round++) {
        const int n = int(next() % 60);
        const int distinct = 1 + int(next() % 8);  // few values: many ties
        std::vector<MoveEntry> sorted(size_t(n) + 1), reference(size_t(n) + 1);
        for (int i = 0; i < n; i++) sorted[i] = {Move(i + 1), int(next() % distinct) * 100 - 200};
        reference = sorted;
        for (int i = 1; i < n; i++)
            for (int j = 0; j < i; j++)
                if (reference[i].score > reference[j].score) std::swap(reference[i], reference[j]);
        sortMoves(sorted.data(), n);
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(sorted[i].move, reference[i].move) << "round " << round << " entry " << i;
            ASSERT_EQ(sorted[i].score, reference[i].score);
        }
    }
}

TEST_F(MovePicker, KillerUpdateShiftsOnlyNewMoves) {
    const Move a = makeMoveCode(G1, F3, KNIGHT), b = makeMoveCode(B1, C3, KNIGHT);
    updateKillersAndHistory(s, ply, a, WHITE, 8);
    EXPECT_EQ(s.stack[ply].killers[0], a);
    EXPECT_EQ(s.stack[ply].killers[1], MOVE_NONE);
    updateKillersAndHistory(s, ply, b, WHITE, 8);
    EXPECT_EQ(s.stack[ply].killers[0], b);
    EXPECT_EQ(s.stack[ply].killers[1], a);
    updateKillersAndHistory(s, ply, b, WHITE, 8);
    EXPECT_EQ(s.stack[ply].killers[0], b);
    EXPECT_EQ(s.stack[ply].killers[1], a) << "the first killer again changes nothing";
    updateKillersAndHistory(s, ply, a, WHITE, 8);
    EXPECT_EQ(s.stack[ply].killers[0], a);
    EXPECT_EQ(s.stack[ply].killers[1], b);
    EXPECT_EQ(s.stack[ply + 1].killers[0], MOVE_NONE) << "other plies untouched";
}

TEST_F(MovePicker, HistoryAddsSquaredPliesAndDropsOverflow) {
    const Move m = makeMoveCode(G1, F3, KNIGHT);
    int32_t& h = s.history[WHITE][KNIGHT][F3];
    updateKillersAndHistory(s, ply, m, WHITE, 4);
    EXPECT_EQ(h, 1);
    updateKillersAndHistory(s, ply, m, WHITE, 12);
    EXPECT_EQ(h, 10);
    updateKillersAndHistory(s, ply, m, WHITE, 14);  // three plies and a half: 9
    EXPECT_EQ(h, 19);
    EXPECT_EQ(s.history[BLACK][KNIGHT][F3], 0) << "indexed by the colour given";

    h = 9990;
    updateKillersAndHistory(s, ply, m, WHITE, 16);
    EXPECT_EQ(h, 9990) << "an update past 9999 is dropped, not clamped";
    h = 9983;
    updateKillersAndHistory(s, ply, m, WHITE, 16);
    EXPECT_EQ(h, 9999);

    clearKillersAndHistory(s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s.stack[ply].killers[0], MOVE_NONE);
}

// Captures are ordered by the material values.
TEST(OrderingValues, PieceValues) {
    const int expected[8] = {0, 100, 325, 325, 500, 975, 0, 0};
    for (int t = 0; t < 8; t++) EXPECT_EQ(PieceValue[t], expected[t]) << t;
}

// White: Qa4, pawn e4, Ke1. Black: Qd5 (en prise to the pawn), pawn c6
// guarded by that queen, Ke8.
const char* const CaptureFen = "4k3/8/2p5/3q4/Q3P3/8/8/4K3 w - - 0 1";
const Move PawnTakesQueen = makeMoveCode(E4, D5, PAWN, QUEEN);
const Move QueenTakesPawn = makeMoveCode(A4, C6, QUEEN, PAWN);

TEST_F(MovePicker, CaptureScoresAndLosingCapturesLast) {
    setFen(CaptureFen);
    std::vector<Picked> picked = pickAll(MOVE_NONE, false);
    ASSERT_GE(picked.size(), 3u);
    EXPECT_EQ(picked.front().move, PawnTakesQueen);
    EXPECT_EQ(picked.front().score, 65500);
    EXPECT_EQ(picked.back().move, QueenTakesPawn) << "a losing capture comes last";
    EXPECT_EQ(picked.back().score, 50625);
    expectEachMoveOnce(picked, false);

    // Undefended, the same capture is good and comes among the captures.
    setFen("4k3/8/2p5/8/Q3P3/8/8/4K3 w - - 0 1");
    picked = pickAll(MOVE_NONE, false);
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.front().move, QueenTakesPawn);
    EXPECT_EQ(picked.front().score, 50625);
    expectEachMoveOnce(picked, false);
}

TEST_F(MovePicker, StagesInOrder) {
    setFen(CaptureFen);
    const Move tableMove = makeMoveCode(E1, D2, KING);
    const Move killer = makeMoveCode(E1, F1, KING);
    const Move staleKiller = makeMoveCode(B1, C3, KNIGHT);  // no knight on b1
    s.stack[ply].killers[0] = killer;
    s.stack[ply].killers[1] = staleKiller;
    s.history[WHITE][QUEEN][B4] = 500;
    s.history[WHITE][KING][F2] = 100;
    s.history[WHITE][KING][D2] = 9000;  // the table move must not come twice

    std::vector<Picked> picked = pickAll(tableMove, false);
    ASSERT_GE(picked.size(), 7u);
    EXPECT_EQ(picked[0].move, tableMove);
    EXPECT_EQ(picked[0].score, 100000);
    EXPECT_EQ(picked[1].move, PawnTakesQueen);
    EXPECT_EQ(picked[2].move, killer);
    EXPECT_EQ(picked[2].score, 45010);
    EXPECT_EQ(picked[3].move, makeMoveCode(A4, B4, QUEEN));
    EXPECT_EQ(picked[3].score, 4500);
    EXPECT_EQ(picked[4].move, makeMoveCode(E1, F2, KING));
    EXPECT_EQ(picked[4].score, 4100);
    for (size_t i = 5; i + 1 < picked.size(); i++) EXPECT_EQ(picked[i].score, 4000) << i;
    EXPECT_EQ(picked.back().move, QueenTakesPawn);
    for (const Picked& p : picked) EXPECT_NE(p.move, staleKiller);

    // Each pseudo-legal move exactly once, the table move included.
    expectEachMoveOnce(picked, false);
}

TEST_F(MovePicker, TableMoveIsNotHandedOutTwice) {
    setFen(CaptureFen);
    for (Move tableMove : {PawnTakesQueen, QueenTakesPawn, makeMoveCode(A4, A8, QUEEN)}) {
        std::vector<Picked> picked = pickAll(tableMove, false);
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(picked[0].move, tableMove);
        EXPECT_EQ(picked[0].score, 100000);
        expectEachMoveOnce(picked, false);
    }

    // A table move that does not fit the position is dropped.
    const Move missing = makeMoveCode(B1, C3, KNIGHT);
    std::vector<Picked> picked = pickAll(missing, false);
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked[0].move, PawnTakesQueen);
    EXPECT_EQ(s.stack[ply].moves.ttMove, MOVE_NONE);
    expectEachMoveOnce(picked, false);
}

TEST_F(MovePicker, KillerThatIsACaptureHereIsNotPlayable) {
    setFen(CaptureFen);
    // The quiet a4-c6 was a killer elsewhere; here c6 holds a pawn.
    s.stack[ply].killers[0] = makeMoveCode(A4, C6, QUEEN);
    std::vector<Picked> picked = pickAll(MOVE_NONE, false);
    for (const Picked& p : picked) EXPECT_NE(p.move, makeMoveCode(A4, C6, QUEEN));
    expectEachMoveOnce(picked, false);
}

// Losing captures wait at the top of the same entries array while the quiet
// moves are appended from below; a full list must not let the quiets run into
// them. Real positions stay far below 256 moves, so the list is crowded by
// hand here: the top is filled with stand-ins for parked captures.
TEST_F(MovePicker, QuietMovesNeverOverwriteParkedLosingCaptures) {
    setFen(CaptureFen);
    initPicker(s, ply, MOVE_NONE, false);
    int score = 0;
    ASSERT_EQ(nextMove<NodeType::NonPV>(s, ply, &score), PawnTakesQueen);
    PlyMoves& list = s.stack[ply].moves;
    ASSERT_EQ(list.count, 2u);
    ASSERT_EQ(list.badIndex, 255u);

    const uint32_t firstParked = 8;
    for (uint32_t i = firstParked; i < MAX_MOVES; i++) list.entries[i] = {0x7F0000u + i, 1};
    list.badIndex = firstParked - 1;

    std::vector<Move> rest;
    for (Move m; (m = nextMove<NodeType::NonPV>(s, ply, &score)) != MOVE_NONE;) rest.push_back(m);

    // Qxc6 is parked below them, leaving room for 7 - 2 = 5 quiet moves; then
    // every parked entry comes back unchanged, in the order they were parked.
    ASSERT_EQ(rest.size(), 5u + (MAX_MOVES - firstParked) + 1u);
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(moveCaptured(rest[i]), 0) << i;
    for (uint32_t i = 0; i < MAX_MOVES - firstParked; i++)
        ASSERT_EQ(rest[5 + i], 0x7F0000u + MAX_MOVES - 1 - i) << i;
    EXPECT_EQ(rest.back(), QueenTakesPawn);
}

// White Ke1 in check from the rook on e4; Nf2 can take it, the king can go to
// d1 or f1.
const char* const CheckFen = "4k3/8/8/8/4r3/8/3P1N2/4K3 w - - 0 1";

TEST_F(MovePicker, EvasionsCapturesThenKillersThenHistory) {
    setFen(CheckFen);
    const Move capture = makeMoveCode(F2, E4, KNIGHT, ROOK);
    const Move toF1 = makeMoveCode(E1, F1, KING), toD1 = makeMoveCode(E1, D1, KING);
    s.stack[ply].killers[0] = toF1;
    s.history[WHITE][KING][D1] = 9999;

    std::vector<Picked> picked = pickAll(MOVE_NONE, true);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].move, capture);
    EXPECT_EQ(picked[0].score, 50000 + 16 * 500 - 325);
    EXPECT_EQ(picked[1].move, toF1);
    EXPECT_EQ(picked[1].score, 45010);
    EXPECT_EQ(picked[2].move, toD1);
    EXPECT_EQ(picked[2].score, 13999);

    s.stack[ply].killers[0] = MOVE_NONE;
    s.stack[ply].killers[1] = toF1;
    picked = pickAll(toD1, true);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].move, toD1);
    EXPECT_EQ(picked[0].score, 100000);
    EXPECT_EQ(picked[1].move, capture);
    EXPECT_EQ(picked[2].move, toF1);
    EXPECT_EQ(picked[2].score, 45000);

    picked = pickAll(capture, true);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].move, capture);
    EXPECT_EQ(picked[1].move, toF1);
    EXPECT_EQ(picked[2].move, toD1);
}

TEST_F(MovePicker, CheckmateHasNoEvasions) {
    setFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(pickAll(MOVE_NONE, true).empty());
    EXPECT_EQ(s.stack[ply].moves.stage, 0u);
}

}  // namespace
