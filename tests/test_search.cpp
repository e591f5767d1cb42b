// Node and quiescence search: mates, draws, table use, ordering updates,
// strength skipping and restoring the position.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "engine_probe.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "engine/game.h"
#include "search/movepick.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "eval/strength.h"
#include "search/tt.h"
#include "silent_search.h"

namespace {

const int INF = INFINITE_SCORE;

// One engine for every node search test (it is large: kept off the stack).
SilentEngine& testEngine() {
    static SilentEngine* engine = new SilentEngine;
    return *engine;
}

class NodeSearch : public ::testing::Test {
protected:
    Worker& s = EngineProbe::mainWorker(testEngine());

    static void SetUpTestSuite() { testEngine().initTables(4); }

    void SetUp() override {
        s.eval.strength.setTargetElo(2600);
        s.control.limits.mode = LimitMode::Depth;
        s.control.clock.pondering = false;
        s.control.clock.stopReason = StopReason::None;
        s.control.clock.pollCounter = 0;
        s.control.clock.pollInterval = INT_MAX;  // no clock or input checks inside a test
        newSearch();
    }

    void TearDown() override {
        s.control.clock.pollInterval = 30000;
        s.control.clock.stopReason = StopReason::None;
        s.eval.strength.setTargetElo(2600);
    }

    // The per-search resets the driver does.
    void newSearch() {
        clearKillersAndHistory(s);
        s.table().clear();
        s.nodeCount = 0;
        s.selDepth = 0;
        s.control.clock.stopReason = StopReason::None;
    }

    void setFen(const char* fen) { ASSERT_TRUE(readFEN(s.pos, fen)) << fen; }

    // A search of the current position as a node at `ply`.
    int searchAt(int depth, int ply, int alpha = -INF, int beta = INF, bool pvNode = true) {
        return pvNode ? search<NodeType::PV>(s, depth, alpha, beta, ply)
                      : search<NodeType::NonPV>(s, depth, alpha, beta, ply);
    }

    int quiesceAt(int ply, int alpha, int beta, bool isPV) {
        return isPV ? quiesce<NodeType::PV>(s, ply, alpha, beta) : quiesce<NodeType::NonPV>(s, ply, alpha, beta);
    }

    void play(Move m) { makeMove(s.pos, m); }
};

// ---------------------------------------------------------------- mates

struct MateCase {
    const char* fen;
    int depth;  // quarter plies
    int score;
};

const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, 31999},      // back rank, mate in 1
    {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 12, 31997},       // rook roller, mate in 2
    {"2k5/8/8/8/8/8/8/R3K2R w - - 0 1", 20, 31995},       // two rooks, mate in 3
    {"r3k2r/8/8/8/8/8/8/2K5 b - - 0 1", 20, 31995},       // the same for black
};

TEST_F(NodeSearch, FindsMatesWithTheirDistance) {
    for (const MateCase& c : MateCases) {
        newSearch();
        setFen(c.fen);
        const int score = searchAt(c.depth, 0);
        EXPECT_EQ(score, c.score) << c.fen;
        EXPECT_GT(s.nodeCount, 0u);
        EXPECT_GE(s.selDepth, 1);

        // The principal variation is legal and ends in checkmate.
        const PvLine& pv = s.stack[0].pv;
        const int plies = MATE_VALUE - c.score;
        ASSERT_EQ(int(pv.count), plies) << c.fen;
        EXPECT_EQ(pv.entries[0].score, c.score);
        std::vector<Move> made;
        for (uint32_t i = 0; i < pv.count; i++) {
            const Move m = pv.entries[i].move;
            ASSERT_TRUE(isPseudoLegal(s.pos, m)) << c.fen << " pv entry " << i;
            play(m);
            ASSERT_FALSE(moverInCheck(s.pos)) << c.fen << " pv entry " << i;
            made.push_back(m);
        }
        EXPECT_TRUE(sideInCheck(s.pos)) << c.fen;
        EXPECT_EQ(countLegalMoves(s.pos), 0) << c.fen;
        for (size_t i = made.size(); i-- > 0;) unmakeMove(s.pos, made[i]);
    }
}

TEST_F(NodeSearch, MateScoresCountFromTheRoot) {
    setFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");  // black is mated
    EXPECT_EQ(searchAt(8, 3), -31997);
    EXPECT_EQ(s.stack[3].pv.count, 0u);
    EXPECT_EQ(searchAt(4, 0), -32000);

    // No window above a mate at this ply: the node returns alpha at once.
    newSearch();
    setFen("4k3/pppp4/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(searchAt(8, 5, 31996, INF), 31996);
    EXPECT_EQ(searchAt(8, 5, -INF, -31996), -31995);
    EXPECT_EQ(s.nodeCount, 0u);

    newSearch();
    setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");  // mate in 1 found at ply 3
    EXPECT_EQ(searchAt(4, 3), 31996);
    ASSERT_GE(s.stack[3].pv.count, 1u);
    EXPECT_EQ(s.stack[3].pv.entries[0].move, makeMoveCode(A1, A8, ROOK));
}

TEST_F(NodeSearch, StalemateScoresZero) {
    setFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(searchAt(8, 1), 0);
}

// ---------------------------------------------------------------- draws

TEST_F(NodeSearch, InsufficientMaterial) {
    struct Case {
        const char* fen;
        bool drawn;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3BK3 b - - 0 1", true},
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", false},  // 650 in all
        {"3nk3/8/8/8/8/8/8/3NK3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},  // a pawn
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        setFen(c.fen);
        EXPECT_EQ(insufficientMaterial(s.pos), c.drawn) << c.fen;
    }

    // A knight up is still a draw at every node, before any move is made.
    setFen("4k3/8/8/8/8/8/8/3NK3 w - - 0 1");
    EXPECT_EQ(searchAt(16, 1), 0);
    EXPECT_EQ(s.nodeCount, 0u);
}

TEST_F(NodeSearch, RepetitionWithinTheReversiblePlies) {
    setStartPosition(s.pos);
    play(makeMoveCode(G1, F3, KNIGHT));
    play(makeMoveCode(G8, F6, KNIGHT));
    play(makeMoveCode(F3, G1, KNIGHT));
    play(makeMoveCode(F6, G8, KNIGHT));
    ASSERT_EQ(s.pos.halfmoveClock, 4);

    // The start position lies four plies back: (clock + 1) / 2 keys are
    // compared, so clocks below 3 do not reach it.
    const bool expected[6] = {false, false, false, true, true, true};
    for (int clock = 0; clock < 6; clock++) {
        s.pos.halfmoveClock = uint8_t(clock);
        EXPECT_EQ(isRepetition(s.pos), expected[clock]) << "clock " << clock;
    }
    s.pos.halfmoveClock = 255;  // never looks before the first key
    EXPECT_TRUE(isRepetition(s.pos));

    s.pos.halfmoveClock = 4;
    EXPECT_EQ(searchAt(16, 1), 0);
    EXPECT_EQ(s.nodeCount, 0u);

    // A new position has no earlier occurrence.
    play(makeMoveCode(B1, C3, KNIGHT));
    EXPECT_FALSE(isRepetition(s.pos));
}

TEST_F(NodeSearch, FiftyMoveRule) {
    setFen("6k1/8/8/8/8/8/8/R5K1 w - - 99 80");
    EXPECT_GT(searchAt(4, 1), 200) << "a rook up before the limit";
    newSearch();
    setFen("6k1/8/8/8/8/8/8/R5K1 w - - 100 80");
    EXPECT_EQ(searchAt(4, 1), 0);
    EXPECT_EQ(s.nodeCount, 0u);

    // Checkmate still counts as mate; a check with an escape is a draw.
    newSearch();
    setFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80");
    EXPECT_EQ(searchAt(4, 1), -31999);
    newSearch();
    setFen("R5k1/5pp1/8/8/8/8/8/6K1 b - - 100 80");
    EXPECT_EQ(searchAt(4, 1), 0);
}

// ---------------------------------------------------------------- table

TEST_F(NodeSearch, NullMoveCutIsStoredWithoutAMove) {
    // A queen against four pawns: passing still keeps the score above beta.
    const char* fen = "4k3/pppp4/8/8/8/8/8/3QK3 w - - 0 1";
    setFen(fen);
    const int score = searchAt(8, 1, -101, -100, false);
    EXPECT_GE(score, -100);
    EXPECT_EQ(s.nodeCount, 0u) << "cut by the null move before any move is made";
    TTEntry e;
    ASSERT_NE(s.table().probe(s.pos.key, e), nullptr);
    EXPECT_EQ(e.move, MOVE_NONE);
    EXPECT_EQ(ttEntryBound(e.info), Bound::Lower);
    EXPECT_EQ(ttEntryDepth(e.info), 8);
    EXPECT_EQ(ttEntryScore(e.info), score);

    // A move already known for the position survives the null-move store.
    newSearch();
    setFen(fen);
    const Move known = makeMoveCode(D1, D4, QUEEN);
    s.table().seedMove(s.pos.key, known);
    EXPECT_GE(searchAt(8, 1, -101, -100, false), -100);
    EXPECT_EQ(s.nodeCount, 0u);
    ASSERT_NE(s.table().probe(s.pos.key, e), nullptr);
    EXPECT_EQ(e.move, known);
    EXPECT_EQ(ttEntryBound(e.info), Bound::Lower);
    EXPECT_EQ(ttEntryDepth(e.info), 8);
}

TEST_F(NodeSearch, TableCutReturnsTheStoredScore) {
    setFen("4k3/pppp4/8/8/8/8/8/3QK3 w - - 0 1");
    s.table().store(s.pos.key, makeMoveCode(D1, D4, QUEEN), 123, 12, 1, Bound::Exact);
    EXPECT_EQ(searchAt(12, 1), 123);
    EXPECT_EQ(s.nodeCount, 0u);

    // Too shallow for this depth: searched, and the entry is replaced.
    newSearch();
    s.table().store(s.pos.key, makeMoveCode(D1, D4, QUEEN), 5000, 8, 1, Bound::Exact);
    EXPECT_NE(searchAt(12, 1), 5000);
    EXPECT_GT(s.nodeCount, 0u);
    TTEntry e;
    ASSERT_NE(s.table().probe(s.pos.key, e), nullptr);
    EXPECT_EQ(ttEntryDepth(e.info), 12);

    // A stored mate is read back relative to the node's ply.
    newSearch();
    s.table().store(s.pos.key, makeMoveCode(D1, D4, QUEEN), 31990, 12, 5, Bound::Exact);
    EXPECT_EQ(searchAt(12, 3), 31992);
}

// ---------------------------------------------------------------- ordering

TEST_F(NodeSearch, QuietCutoffFeedsKillersAndHistory) {
    setFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");  // no captures available
    const int score = searchAt(8, 1, -30000, -29999, true);
    EXPECT_GE(score, -29999);
    const Move killer = s.stack[1].killers[0];
    ASSERT_NE(killer, MOVE_NONE);
    EXPECT_EQ(moveCaptured(killer), 0);
    EXPECT_EQ(s.history[WHITE][movePiece(killer)][moveTo(killer)], 4) << "two plies squared";
    TTEntry e;
    ASSERT_NE(s.table().probe(s.pos.key, e), nullptr);
    EXPECT_EQ(e.move, killer);
    EXPECT_EQ(ttEntryBound(e.info), Bound::Lower);
}

TEST_F(NodeSearch, CutoffInCheckLeavesKillersAndHistoryAlone) {
    setFen("4k3/8/8/8/4r3/8/8/4K3 w - - 0 1");  // only quiet king evasions
    const int score = searchAt(8, 1, -30000, -29999, false);
    EXPECT_GE(score, -29999);
    EXPECT_EQ(s.stack[1].killers[0], MOVE_NONE);
    EXPECT_EQ(s.stack[1].killers[1], MOVE_NONE);
    for (int c = 0; c < 2; c++)
        for (int p = 0; p < 8; p++)
            for (int sq = 0; sq < 64; sq++) ASSERT_EQ(s.history[c][p][sq], 0);
    TTEntry e;
    ASSERT_NE(s.table().probe(s.pos.key, e), nullptr);
    EXPECT_EQ(movePiece(e.move), KING);
}

// ---------------------------------------------------------------- quiescence

TEST_F(NodeSearch, QuiescenceStandsPat) {
    setFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");  // nothing to capture
    const int e = s.eval.evaluate(s.pos, -INF, INF, 0);
    EXPECT_EQ(quiesceAt(1, -INF, INF, true), e);
    EXPECT_EQ(quiesceAt(1, e + 50, e + 100, true), e + 50) << "alpha when it is higher";
    EXPECT_EQ(quiesceAt(1, e - 100, e - 50, true), e) << "the stand-pat score, not beta";
    EXPECT_EQ(s.nodeCount, 0u);

    // Out of check a stalemate is not seen: the evaluation is returned.
    setFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(quiesceAt(1, -INF, INF, true), s.eval.evaluate(s.pos, -INF, INF, 0));
}

TEST_F(NodeSearch, QuiescenceSeesMateInCheck) {
    setFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(quiesceAt(2, -INF, INF, false), 2 - MATE_VALUE);
    EXPECT_EQ(s.stack[2].pv.count, 0u);
}

TEST_F(NodeSearch, QuiescenceWinsTheHangingPiece) {
    // White takes the undefended rook.
    setFen("4k3/8/8/2r5/8/8/8/2R1K3 w - - 0 1");
    const int before = s.eval.evaluate(s.pos, -INF, INF, 0);
    const int score = quiesceAt(1, -INF, INF, true);
    EXPECT_GT(score, before + 300);
    ASSERT_GE(s.stack[1].pv.count, 1u);
    EXPECT_EQ(s.stack[1].pv.entries[0].move, makeMoveCode(C1, C5, ROOK, ROOK));
}

// ---------------------------------------------------------------- position

void expectSamePosition(const Position& a, const Position& b) {
    EXPECT_EQ(a.occupied, b.occupied);
    EXPECT_EQ(memcmp(a.colourPieces, b.colourPieces, sizeof a.colourPieces), 0);
    EXPECT_EQ(memcmp(a.pieces, b.pieces, sizeof a.pieces), 0);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.pawnKey, b.pawnKey);
    EXPECT_EQ(a.material[0], b.material[0]);
    EXPECT_EQ(a.material[1], b.material[1]);
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.xside, b.xside);
    EXPECT_EQ(a.phaseClass, b.phaseClass);
    EXPECT_EQ(a.phase[0], b.phase[0]);
    EXPECT_EQ(a.phase[1], b.phase[1]);
    EXPECT_EQ(a.materialSignature, b.materialSignature);
    EXPECT_EQ(a.castling, b.castling);
    EXPECT_EQ(a.epFile, b.epFile);
    EXPECT_EQ(a.halfmoveClock, b.halfmoveClock);
    EXPECT_EQ(a.kingSquare[0], b.kingSquare[0]);
    EXPECT_EQ(a.kingSquare[1], b.kingSquare[1]);
    EXPECT_EQ(memcmp(a.board, b.board, sizeof a.board), 0);
    ASSERT_EQ(a.undoCount, b.undoCount);
    ASSERT_EQ(a.historyCount, b.historyCount);
    for (int i = 0; i < a.undoCount; i++) {
        EXPECT_EQ(a.undo[i].key, b.undo[i].key) << i;
        EXPECT_EQ(a.undo[i].move, b.undo[i].move) << i;
        EXPECT_EQ(a.undo[i].castling, b.undo[i].castling) << i;
        EXPECT_EQ(a.undo[i].epFile, b.undo[i].epFile) << i;
        EXPECT_EQ(a.undo[i].halfmoveClock, b.undo[i].halfmoveClock) << i;
    }
    for (int i = 0; i < a.historyCount; i++) EXPECT_EQ(a.historyKeys[i], b.historyKeys[i]) << i;
}

const char* const MiddleGameFen =
    "r3k2r/pp1n1ppp/2pbpn2/q2p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQkq d6 0 10";

TEST_F(NodeSearch, SearchRestoresThePosition) {
    static Position before;
    for (int movesFirst : {0, 2}) {
        setFen(MiddleGameFen);  // castling rights and an en-passant file
        if (movesFirst) {
            play(makeMoveCode(E1, G1, KING) | MOVE_CASTLE);
            play(makeMoveCode(E8, G8, KING) | MOVE_CASTLE);
        }
        before = s.pos;
        for (int depth : {4, 12, 20}) {
            for (bool pvNode : {true, false}) {
                newSearch();
                searchAt(depth, 1, -INF, INF, pvNode);
                expectSamePosition(s.pos, before);
                EXPECT_TRUE(positionIsConsistent(s.pos));
            }
        }
        quiesceAt(1, -INF, INF, false);
        expectSamePosition(s.pos, before);
    }
}

TEST_F(NodeSearch, StoppedSearchRestoresThePosition) {
    setFen(MiddleGameFen);
    static Position before;
    before = s.pos;
    for (uint64_t limit : {1ull, 37ull, 500ull, 5000ull}) {
        newSearch();
        s.control.limits.mode = LimitMode::Nodes;
        s.control.clock.nodeLimit = limit;  // as the search's start sets it from the limits
        searchAt(40, 1);
        EXPECT_EQ(s.control.clock.stopReason, StopReason::Limit) << "node limit " << limit;
        expectSamePosition(s.pos, before);
        const uint64_t nodes = s.nodeCount;
        EXPECT_EQ(searchAt(40, 1), 0) << "a set stop reason ends the node at once";
        EXPECT_EQ(s.nodeCount, nodes);
    }
    s.control.limits.mode = LimitMode::Depth;
    s.control.clock.nodeLimit = NO_NODE_LIMIT;
}

TEST_F(NodeSearch, SearchIsDeterministic) {
    setFen(MiddleGameFen);
    const int first = searchAt(16, 1);
    const uint64_t nodes = s.nodeCount;
    const Move best = s.stack[1].pv.entries[0].move;
    newSearch();
    EXPECT_EQ(searchAt(16, 1), first);
    EXPECT_EQ(s.nodeCount, nodes);
    EXPECT_EQ(s.stack[1].pv.entries[0].move, best);
}

// ---------------------------------------------------------------- strength

TEST(StrengthSettings, EloClampsAndSwitch) {
    struct Case {
        uint32_t requested;
        uint32_t stored;
        bool limited;
    };
    const Case cases[] = {{2600, 2600, 0}, {2599, 2599, 1}, {5000, 2600, 0},
                          {uint32_t(-5), 2600, 0}, {999, 1000, 1}, {0, 1000, 1},
                          {1000, 1000, 1}, {1800, 1800, 1}};
    StrengthLimit strength;
    for (const Case& c : cases) {
        strength.setTargetElo(c.requested);
        EXPECT_EQ(strength.targetElo, c.stored) << c.requested;
        EXPECT_EQ(strength.limited, c.limited) << c.requested;
    }
}

TEST(StrengthSettings, SkipThreshold) {
    struct Case {
        uint32_t elo;
        int threshold;
    };
    const Case cases[] = {{1000, 10000}, {1500, 6800}, {1800, 5000}, {2000, 3700},
                          {2580, 100},   {2584, 100},  {2585, 0},    {2599, 0},
                          {2600, 0}};
    StrengthLimit strength;
    for (const Case& c : cases) {
        strength.setTargetElo(c.elo);
        EXPECT_EQ(strength.skipThreshold(), c.threshold) << c.elo;
    }
}

TEST_F(NodeSearch, StrengthLimitSkipsTwoMovesAfterTheFirst) {
    struct Case {
        const char* fen;
        uint64_t legalMoves;
        uint64_t searchedWhenLimited;
    };
    // Every reply is a quiet leaf, so the node count is the number of moves
    // the node searched: counted by hand from the legal moves, the first move
    // always searched and at most two skipped at the weakest setting (whose
    // threshold leaves a move unskipped only for a sixth of a percent of keys).
    const Case cases[] = {
        {"k7/p7/8/8/8/8/P7/K7 w - - 0 1", 4, 2},
        {"k7/8/8/8/8/8/8/K6q w - - 0 1", 2, 1},  // in check, two evasions
    };
    for (const Case& c : cases) {
        setFen(c.fen);
        for (uint32_t elo : {2600u, 2599u, 1000u}) {
            newSearch();
            s.eval.strength.setTargetElo(elo);
            searchAt(4, 1);
            const uint64_t expected = elo == 1000 ? c.searchedWhenLimited : c.legalMoves;
            EXPECT_EQ(s.nodeCount, expected) << c.fen << " at " << elo;
        }
    }
}

// ---------------------------------------------------------------- check below the root

// A node below the root finds its check from the move that led to it; that
// answer must be the full attack test's after every move, castling, en
// passant, promotions, discovered checks and null moves included.
TEST(InCheckBelowRoot, AgreesWithTheFullTestAfterEveryMove) {
    initBoardTables();
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1",  // en passant opens the rank
        "3k4/8/8/8/8/8/1p6/R3K3 b Q - 0 1",     // promotions, a rook seen through
        "4k3/8/8/8/8/8/8/r3K2R w K - 0 1",      // in check before any move
    };
    for (const char* fen : fens) {
        Position pos;
        ASSERT_TRUE(readFEN(pos, fen)) << fen;
        EXPECT_EQ(inCheckBelowRoot(pos), sideInCheck(pos)) << fen << " with no move recorded";
        MoveEntry first[MAX_MOVES];
        const int n = generateMoves(pos, first, sideInCheck(pos));
        for (int i = 0; i < n; i++) {
            makeMove(pos, first[i].move);
            if (!moverInCheck(pos)) {
                EXPECT_EQ(inCheckBelowRoot(pos), sideInCheck(pos)) << fen << " after " << first[i].move;
                MoveEntry second[MAX_MOVES];
                const int replies = generateMoves(pos, second, sideInCheck(pos));
                for (int j = 0; j < replies; j++) {
                    makeMove(pos, second[j].move);
                    if (!moverInCheck(pos)) {
                        EXPECT_EQ(inCheckBelowRoot(pos), sideInCheck(pos))
                            << fen << " after " << first[i].move << " " << second[j].move;
                    }
                    unmakeMove(pos, second[j].move);
                }
                if (!sideInCheck(pos)) {
                    makeNullMove(pos);
                    EXPECT_EQ(inCheckBelowRoot(pos), sideInCheck(pos)) << fen << " after a null move";
                    unmakeNullMove(pos);
                }
            }
            unmakeMove(pos, first[i].move);
        }
    }
}

// ---------------------------------------------------------------- the root node

// The root searches the moves of its list, in their order, less the moves
// earlier MultiPV lines took; a pass over a single move says so.
TEST_F(NodeSearch, RootSearchesItsListLessTheExcludedMoves) {
    const Move rookMates = makeMoveCode(A1, A8, ROOK);
    const Move kingSteps = makeMoveCode(G1, F1, KING);
    struct Case {
        std::vector<Move> list;      // the root moves, in order
        std::vector<Move> excluded;  // taken by earlier lines
        Move best;
        bool mate;                   // the best line mates in one
        bool onlyMove;
    };
    const Case cases[] = {
        {{kingSteps, rookMates}, {}, rookMates, true, false},
        {{kingSteps, rookMates}, {rookMates}, kingSteps, false, true},
        {{kingSteps}, {}, kingSteps, false, true},
    };
    for (const Case& c : cases) {
        newSearch();
        setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
        PlyMoves& list = s.stack[0].moves;
        list.count = uint32_t(c.list.size());
        for (size_t i = 0; i < c.list.size(); i++) list.entries[i] = {c.list[i], 0};
        s.root.excludedCount = int(c.excluded.size());
        for (size_t i = 0; i < c.excluded.size(); i++) s.root.excludedMoves[i] = c.excluded[i];
        s.root.lineCount = 1 + int(c.excluded.size());

        const int score = search<NodeType::Root>(s, 4 * ONE_PLY, -INF, INF, 0);
        const PvLine& pv = s.stack[0].pv;
        ASSERT_GE(pv.count, 1u);
        EXPECT_EQ(pv.entries[0].move, c.best);
        EXPECT_EQ(score == MATE_VALUE - 1, c.mate) << score;
        EXPECT_EQ(s.root.onlyMoveSearched, c.onlyMove);
    }
    s.root.excludedCount = 0;
    s.root.lineCount = 1;
}

// ---------------------------------------------------------------- the driver's early stops

// Remembers the index and depth of every reported line, and lets a test act
// on the search when a line of some depth comes (with the time the driver
// measured for it, the time its stop rules compare).
struct LineRecorder : SilentListener {
    struct Report {
        int index;
        int depth;
    };
    std::vector<Report> reports;
    std::function<void(int depth, double elapsedUs)> onLine;
    void onPv(const PvReport& report) override {
        reports.push_back({report.index, report.depth});
        if (onLine) onLine(report.depth, report.elapsedUs);
    }
    int deepest() const {
        int d = 0;
        for (const Report& r : reports) d = std::max(d, r.depth);
        return d;
    }
};

// Searches under a chess clock of a million seconds, whose budget no
// iteration here comes near: only the early-stop rules end these searches.
class DriverStops : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine = new SilentEngine;
        engine->initTables(4);
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    inline static SilentEngine* engine = nullptr;
    Worker& s = EngineProbe::mainWorker(*engine);
    LineRecorder recorder;

    void SetUp() override { engine->newGame(); }
    void TearDown() override {
        engine->apply(OptionId::MultiPV, OptionValue{1});
        engine->newGame();
    }

    // Runs one search of the position; `clock` false: to `depth` instead.
    void run(const char* fen, bool clock, int depth = 0) {
        ASSERT_TRUE(engine->setPosition(fen)) << fen;
        recorder.reports.clear();
        SearchLimits limits;
        if (clock) {
            limits.mode = LimitMode::Clock;
            limits.timeLeft[WHITE] = limits.timeLeft[BLACK] = 1e9f;
            limits.increment[WHITE] = limits.increment[BLACK] = 0;
            limits.movesToGo = 0;
        } else {
            limits.mode = LimitMode::Depth;
            limits.depth = depth;
        }
        engine->go(limits, false, recorder);
        ASSERT_FALSE(engine->searching());
    }
};

std::string coordinate(Move m) {
    char text[8];
    moveToCoordinate(m, text);
    return text;
}

// Legal's mate: 1. Nf6+ gxf6 2. Bxf7#.
const char* const MATE_IN_TWO_FEN = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10";
const char* const ONLY_MOVE_FEN = "7k/8/8/8/8/8/6q1/7K w - - 0 1";  // Kxg2
const char* const OPENING_FEN = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

TEST_F(DriverStops, OnlyMoveEndsAClockSearchAfterTheFirstIteration) {
    run(ONLY_MOVE_FEN, false, 5);
    EXPECT_EQ(recorder.deepest(), 5) << "without a clock the search goes on";
    run(ONLY_MOVE_FEN, true);
    EXPECT_EQ(recorder.deepest(), 1);
    EXPECT_EQ(engine->completedDepth(), 1) << "the iteration was finished";
    EXPECT_EQ(coordinate(engine->bestMove()), "h1g2");
}

// A mate found ends a clock search at the first iteration with a narrow
// window (the sixth) whose score is a mate.
TEST_F(DriverStops, ProvedMateEndsAClockSearch) {
    run(MATE_IN_TWO_FEN, false, 8);
    EXPECT_EQ(recorder.deepest(), 8) << "without a clock the search goes on";
    run(MATE_IN_TWO_FEN, true);
    EXPECT_EQ(recorder.deepest(), 6);
    EXPECT_EQ(engine->completedDepth(), 6);
    EXPECT_EQ(coordinate(engine->bestMove()), "d5f6");  // Nf6+
}

// No new iteration once 0.6 of the budget is gone. The budget is set when
// the fourth iteration reports, from the time the driver measured for it:
// with that time just above 0.6 of the budget the search ends there; just
// below, a fifth iteration starts (whose report then ends the search).
TEST_F(DriverStops, NoNewIterationAfterSixTenthsOfTheBudget) {
    struct Case {
        double share;  // of the budget used when the fourth iteration ends
        int deepest;
    };
    for (const Case& c : {Case{0.65, 4}, Case{0.55, 5}}) {
        recorder.onLine = [&](int depth, double elapsedUs) {
            if (depth == 4) s.control.clock.budgetUs = uint64_t(elapsedUs / c.share);
            if (depth == 5) s.control.clock.budgetUs = 0;
        };
        run(OPENING_FEN, true);
        EXPECT_EQ(recorder.deepest(), c.deepest) << "share " << c.share;
        // Either way the rule stopped the search after a whole iteration.
        EXPECT_EQ(engine->completedDepth(), c.deepest) << "share " << c.share;
    }
    recorder.onLine = nullptr;
}

// With a helper thread already in a deeper iteration, the main thread starts
// one more past 0.6 of its budget, up to 0.8. When the fourth iteration
// reports, the budget is set from its time and the main thread waits there
// until a helper has begun the fifth (so whether one is deeper does not
// depend on the threads' speeds); a fifth iteration's report ends the search.
TEST_F(DriverStops, HelperDeeperAllowsOneMoreIterationUpToEightTenths) {
    struct Case {
        int threads;
        double share;  // of the budget used when the fourth iteration ends
        int completed;
    };
    for (const Case& c : {Case{2, 0.7, 5}, Case{2, 0.85, 4}, Case{1, 0.7, 4}}) {
        engine->setThreads(c.threads);
        int helperDepth = 0;
        recorder.onLine = [&](int depth, double elapsedUs) {
            if (depth == 4) {
                s.control.clock.budgetUs = uint64_t(elapsedUs / c.share);
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (c.threads > 1 && s.threads.helpers->deepestRunning() <= 4 && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                helperDepth = s.threads.helpers->deepestRunning();
            }
            if (depth == 5) s.control.clock.budgetUs = 0;
        };
        run(OPENING_FEN, true);
        if (c.threads > 1) {
            EXPECT_GT(helperDepth, 4) << "no helper went past the fourth iteration";
        }
        EXPECT_EQ(engine->completedDepth(), c.completed) << c.threads << " threads, share " << c.share;
    }
    engine->setThreads(1);
    recorder.onLine = nullptr;
}

// Under a clock the search keeps one line, whatever MultiPV asks for.
TEST_F(DriverStops, OneLineUnderAClockEvenWithMultiPv) {
    engine->apply(OptionId::MultiPV, OptionValue{3});
    run(OPENING_FEN, false, 3);
    for (const LineRecorder::Report& r : recorder.reports) EXPECT_GE(r.index, 1) << "depth " << r.depth;
    EXPECT_EQ(recorder.reports.size(), 9u) << "three lines at each of three depths";

    recorder.onLine = [&](int depth, double) {
        if (depth == 3) s.control.clock.budgetUs = 0;  // ends the search after this iteration
    };
    run(OPENING_FEN, true);
    recorder.onLine = nullptr;
    ASSERT_EQ(recorder.reports.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(recorder.reports[i].index, 0);
        EXPECT_EQ(recorder.reports[i].depth, i + 1);
    }
}

}  // namespace
