// Static evaluation: endgame knowledge, KPK bitbase, material, pawn structure,
// pieces and king safety, and the colour symmetry of the whole score.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "eval/evalcommon.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/psqt.h"
#include "eval/strength.h"

namespace {

const int FULL_WINDOW = 32000;

// The first four fields of a FEN or EPD line.
std::vector<std::string> fenFields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (fields.size() < 4 && in >> field) fields.push_back(field);
    return fields;
}

std::string joinFields(const std::vector<std::string>& f) {
    return f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " 0 1";
}

char swapCase(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c;
}

// The same position seen from the other side: ranks reversed, colours, side to
// move, castling rights and the en-passant square swapped.
std::string mirroredFen(const std::string& line) {
    std::vector<std::string> f = fenFields(line);
    std::vector<std::string> ranks;
    std::string rank;
    for (char c : f[0]) {
        if (c == '/') {
            ranks.push_back(rank);
            rank.clear();
        } else {
            rank += swapCase(c);
        }
    }
    ranks.push_back(rank);
    std::string placement;
    for (size_t i = ranks.size(); i-- > 0;) {
        placement += ranks[i];
        if (i) placement += '/';
    }
    std::string castling;
    for (char c : f[2]) castling += swapCase(c);
    std::string ep = f[3];
    if (ep.size() == 2) ep[1] = ep[1] == '3' ? '6' : '3';
    return joinFields({placement, f[1] == "w" ? "b" : "w", castling, ep});
}

std::vector<std::string> readLines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(VASKOR_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The evaluator under test, kept for the whole run like a search's: its pawn
// table is allocated once.
Evaluator& evaluator() {
    static Evaluator shared;
    return shared;
}

class EvalFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initBoardTables();
        initEvalTables();
        evaluator().pawns.allocate();
    }

    void SetUp() override {
        savedLimited = evaluator().strength.limited;
        savedElo = evaluator().strength.targetElo;
        evaluator().strength.limited = false;
        evaluator().strength.targetElo = 2600;
    }
    void TearDown() override {
        evaluator().strength.limited = savedLimited;
        evaluator().strength.targetElo = savedElo;
    }

    // Sets `pos` from a FEN; a bare four-field record gets its clock fields.
    const Position& load(const std::string& fen) {
        std::istringstream in(fen);
        std::string field;
        int fields = 0;
        while (in >> field) fields++;
        const std::string text = fields == 4 ? fen + " 0 1" : fen;
        EXPECT_TRUE(readFEN(*pos, text.c_str())) << text;
        return *pos;
    }

    int eval(const std::string& fen, int alpha = -FULL_WINDOW, int beta = FULL_WINDOW, int lazy = 1) {
        return evaluator().evaluate(load(fen), alpha, beta, lazy);
    }

    std::unique_ptr<Position> pos{new Position()};
    bool savedLimited = false;
    uint32_t savedElo = 2600;
};

// ---------------------------------------------------------------------------
// Driver: material, tempo, recognisers, lazy cutoff, blend and blur.

class EvalDriverTest : public EvalFixture {};

TEST_F(EvalDriverTest, StartPositionIsTheTempoForEitherSide) {
    EXPECT_EQ(eval("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 5);
    EXPECT_EQ(eval("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 5);
}

TEST_F(EvalDriverTest, BareKingsAndLoneMinorsAreDrawn) {
    const char* fens[] = {
        "8/8/8/4k3/8/8/8/4K3",  "8/8/8/4k3/8/8/2N5/4K3", "8/8/8/4k3/8/8/2B5/4K3",
        "8/8/2n5/4k3/8/8/8/4K3", "8/8/2b5/4k3/8/8/8/4K3",
    };
    for (const char* placement : fens)
        for (const char* side : {" w - -", " b - -"})
            EXPECT_EQ(eval(std::string(placement) + side), 0) << placement << side;
}

TEST_F(EvalDriverTest, DrawnMinorEndingsReturnZero) {
    const char* fens[] = {
        "8/8/8/4k3/8/8/1NN5/4K3 w - -", "8/8/8/4k3/8/8/1nn5/4K3 b - -",  // two knights
        "8/5n2/8/4k3/8/8/2N5/4K3 w - -", "8/5b2/8/4k3/8/8/2N5/4K3 b - -",
        "8/5n2/8/4k3/8/8/2B5/4K3 w - -", "8/5b2/8/4k3/8/8/2B5/4K3 b - -",
    };
    for (const char* fen : fens) EXPECT_EQ(eval(fen), 0) << fen;
}

TEST_F(EvalDriverTest, RookAndQueenDriveTheLoneKing) {
    struct Case {
        const char* fen;
        int expected;
    } cases[] = {
        {"k7/8/1K6/8/8/8/8/7R w - -", 605},   // corner 80, kings two apart 25
        {"k7/8/1K6/8/8/8/8/7R b - -", -605},
        {"K7/8/1k6/8/8/8/8/7r b - -", 605},   // Black the strong side
        {"K7/8/1k6/8/8/8/8/7r w - -", -605},
        {"8/8/8/3k4/8/8/8/K6R w - -", 515},   // centre 0, distance 4 gives 15
        {"k7/8/1K6/8/8/8/8/7Q w - -", 1080},  // queen base 975
        {"7k/8/8/8/8/8/8/K6Q b - -", -1055},  // kings seven apart: no bonus
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.fen), c.expected) << c.fen;
}

TEST_F(EvalDriverTest, KingPawnKingCasesFollowTheBitbase) {
    struct Case {
        const char* fen;
        int expected;
    } cases[] = {
        {"4k3/8/3KP3/8/8/8/8/8 w - -", 140},   // e-pawn read as the mirrored d6
        {"4k3/8/3KP3/8/8/8/8/8 b - -", 0},
        {"8/8/8/8/8/3kp3/8/4K3 b - -", 140},   // the colour mirror
        {"8/8/8/8/8/3kp3/8/4K3 w - -", 0},
        {"3k4/8/3K4/8/3P4/8/8/8 w - -", 124},  // king on the sixth in front: won either way
        {"3k4/8/3K4/8/3P4/8/8/8 b - -", -124},
        {"k7/8/1K6/P7/8/8/8/8 w - -", 0},      // rook pawn against the corner
        {"8/8/8/8/8/8/4P3/4K2k w - -", 108},   // unmoved pawn, defender far away
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.fen), c.expected) << c.fen;
}

TEST_F(EvalDriverTest, ScaleFactorsShrinkTheFullScore) {
    struct Case {
        const char* fen;
        int factor;
    } cases[] = {
        {"8/8/4k3/8/2N5/4p3/8/4K3 w - -", 8},   // knight v pawn
        {"8/8/4k3/8/2b5/4P3/8/4K3 b - -", 8},   // bishop v pawn, Black strong
        {"8/8/4k3/3n4/8/8/8/R3K3 w - -", 8},    // rook v knight
        {"8/8/4k3/3b4/8/8/8/R3K3 b - -", 8},    // rook v bishop
        {"8/8/2n1k3/3n4/8/8/5N2/4K3 w - -", 2}, // knight v two knights
        {"8/8/2n1k3/3b4/8/8/5N2/4K3 w - -", 2}, // knight v knight and bishop
        {"8/8/2n1k3/3n4/8/8/5NN1/4K3 b - -", 2},// two knights each
        {"8/8/2b1k3/8/8/8/5NN1/4K3 w - -", 2},  // two knights v bishop
        {"8/8/2b1k3/3n4/8/8/5B2/4K3 w - -", 2}, // bishop v knight and bishop
        {"8/8/2n1k3/8/8/8/4BN2/4K3 w - -", 2},  // knight and bishop v knight
        {"8/8/2b1k3/8/8/8/4BN2/4K3 b - -", 2},  // knight and bishop v bishop
        {"8/8/2b1k3/3b4/8/8/5N2/4K3 w - -", 4}, // knight v two bishops
        {"8/8/2b1k3/3b4/8/8/5B2/4K3 b - -", 4}, // bishop v two bishops
        {"8/8/2n1k3/8/8/8/4BB2/4K3 w - -", 4},  // two bishops v knight
        {"8/8/2b1k3/8/8/8/4BB2/4K3 w - -", 4},  // two bishops v bishop
        {"8/8/2n1k3/8/8/8/5NN1/4K3 w - -", 2},  // two knights v knight
        {"8/8/2n1k3/3n4/8/8/5B2/4K3 w - -", 2}, // bishop v two knights
    };
    for (const Case& c : cases) {
        load(c.fen);
        ASSERT_GE(pos->phaseClass, 2) << c.fen;
        const int scaled = evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW);
        // The same terms without the endgame knowledge.
        pos->phaseClass = 1;
        const int full = evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW);
        EXPECT_EQ(scaled, full * c.factor / 32) << c.fen;
        EXPECT_NE(full, 0) << c.fen;
    }
}

TEST_F(EvalDriverTest, UnrecognisedEndingsAreNotScaled) {
    // Rook v two knights is not a listed ending.
    load("8/8/2n1k3/3n4/8/8/8/R3K3 w - -");
    const int normal = evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW);
    pos->phaseClass = 1;
    EXPECT_EQ(normal, evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW));
}

TEST_F(EvalDriverTest, LazyCutoffReturnsTheBareMaterialDifference) {
    const std::string noWhiteQueen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1";
    EXPECT_EQ(eval(noWhiteQueen, 0, 10), -975);
    EXPECT_EQ(eval(noWhiteQueen, -650, 10), -975);  // -975 + 324 is below -650
    const int full = eval(noWhiteQueen);
    EXPECT_NE(full, -975);
    EXPECT_EQ(eval(noWhiteQueen, -651, 10), full);   // the margin is strict
    EXPECT_EQ(eval(noWhiteQueen, 0, 10, 0), full);   // lazy 0 never cuts

    const std::string blackToMove = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1";
    EXPECT_EQ(eval(blackToMove, -10, 0), 975);
    EXPECT_EQ(eval(blackToMove, -10, 650), 975);
    EXPECT_EQ(eval(blackToMove, -10, 651), eval(blackToMove));
}

TEST_F(EvalDriverTest, MaterialBonusesAndTempo) {
    // Same squares, only the side to move differs: tempo swings by 10 from
    // White's view, which is 0 from the mover's view in a symmetric position.
    const int white = eval("4k3/8/8/8/8/8/8/2B1KB2 w - -");
    const int black = eval("4k3/8/8/8/8/8/8/2B1KB2 b - -");
    EXPECT_EQ(white + black, 10);
}

TEST_F(EvalDriverTest, PhaseAboveTwentyFourIsNotLimited) {
    EXPECT_EQ(blendPhases(100, 10, 24), 100);
    EXPECT_EQ(blendPhases(100, 10, 0), 10);
    EXPECT_EQ(blendPhases(100, 10, 32), (3200 - 80) / 24);
    EXPECT_EQ(blendPhases(-7, 0, 1), 0);  // truncates toward zero
    load("rnbqkbnr/pppppppp/3q4/8/8/3Q4/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(pos->phase[WHITE] + pos->phase[BLACK], 32);
}

// The strength noise of "1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 w - - 1 26" and of
// the same board with Black to move (in centipawns, for the side to move),
// recorded once from this engine's keys: literal values, so that a change of
// the noise rule or of the keys shows here instead of being restated.
const int STRENGTH_NOISE_WHITE_TO_MOVE = 54;
const int STRENGTH_NOISE_BLACK_TO_MOVE = -95;

// Scores read back from the cache equal scores computed afresh: every
// position of the file twice, the second time in another order, with many
// positions sharing a cache slot; and a limited strength neither reads nor
// fills the cache.
TEST_F(EvalDriverTest, RememberedScoresEqualFreshOnes) {
    const std::vector<std::string> fens = readLines("positions.fen");
    ASSERT_GT(fens.size(), size_t(SCORE_CACHE_SIZE));
    for (int round = 0; round < 2; round++) {
        for (size_t n = 0; n < fens.size(); n++) {
            const size_t i = round == 0 ? n : fens.size() - 1 - n;
            const Position& p = load(fens[i]);
            auto fresh = std::make_unique<Evaluator>();
            ASSERT_EQ(evaluator().evaluate(p, -FULL_WINDOW, FULL_WINDOW, 0),
                      fresh->evaluate(p, -FULL_WINDOW, FULL_WINDOW, 0))
                << fens[i];
        }
    }
    const std::string fen = fens[0];
    ASSERT_EQ(fen, "1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 w - - 1 26");
    const int plain = eval(fen);
    evaluator().strength.limited = true;
    evaluator().strength.targetElo = 1000;
    const int noise = STRENGTH_NOISE_WHITE_TO_MOVE;
    EXPECT_EQ(eval(fen), pos->side == WHITE ? noise : -noise);
    evaluator().strength.limited = false;
    EXPECT_EQ(eval(fen), plain);
}

TEST_F(EvalDriverTest, StrengthBlurAtLowestAndHighestTarget) {
    const std::string fen = "1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 w - - 1 26";
    const int plain = eval(fen);
    const int noise = STRENGTH_NOISE_WHITE_TO_MOVE;

    evaluator().strength.limited = true;
    evaluator().strength.targetElo = 1000;
    EXPECT_EQ(eval(fen), noise);
    load("1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 b - - 1 26");
    EXPECT_EQ(evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW), -STRENGTH_NOISE_BLACK_TO_MOVE);

    evaluator().strength.targetElo = 2600;
    EXPECT_EQ(eval(fen), plain);

    // Between the two the score goes from the plain one (-10) to the noise (54).
    const struct {
        uint32_t elo;
        int score;
    } blends[] = {{2599, -9}, {2200, 6}, {1800, 22}, {1001, 54}};
    for (const auto& b : blends) {
        evaluator().strength.targetElo = b.elo;
        EXPECT_EQ(eval(fen), b.score) << "at " << b.elo;
    }

    // The early exits return unblended scores.
    evaluator().strength.targetElo = 1000;
    EXPECT_EQ(eval("k7/8/1K6/8/8/8/8/7R w - -"), 605);
    EXPECT_EQ(eval("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 0, 10), -975);
}

// ---------------------------------------------------------------------------
// KPK bitbase against a plain solver written square by square.

class KpkReference {
public:
    KpkReference() : won(2 * 64 * 64 * 64, 0) { solve(); }

    // White (the pawn side) wins; whiteToMove selects the half.
    bool wins(bool whiteToMove, int wk, int bk, int pawn) const { return won[index(whiteToMove, wk, bk, pawn)]; }

    static bool legal(bool whiteToMove, int wk, int bk, int pawn) {
        if (pawn < 8 || pawn > 55) return false;
        if (wk == bk || wk == pawn || bk == pawn || adjacent(wk, bk)) return false;
        return !(whiteToMove && pawnAttacks(pawn, bk));
    }

private:
    static int index(bool whiteToMove, int wk, int bk, int pawn) {
        return ((int(whiteToMove) * 64 + wk) * 64 + bk) * 64 + pawn;
    }
    static bool adjacent(int a, int b) {
        return a != b && std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1;
    }
    static bool pawnAttacks(int pawn, int sq) { return sq / 8 == pawn / 8 + 1 && std::abs(sq % 8 - pawn % 8) == 1; }
    static bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

    bool whiteWinsNow(int wk, int bk, int pawn) const {
        const int up = pawn + 8;
        if (up != wk && up != bk) {
            if (pawn / 8 == 6) {
                if (!adjacent(bk, up) || adjacent(wk, up)) return true;
            } else {
                if (won[index(false, wk, bk, up)]) return true;
                if (pawn / 8 == 1 && up + 8 != wk && up + 8 != bk && won[index(false, wk, bk, up + 8)]) return true;
            }
        }
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++) {
                if (!df && !dr) continue;
                if (!onBoard(wk % 8 + df, wk / 8 + dr)) continue;
                const int to = wk + dr * 8 + df;
                if (to == pawn || to == bk || adjacent(to, bk)) continue;
                if (won[index(false, to, bk, pawn)]) return true;
            }
        return false;
    }

    bool blackLosesNow(int wk, int bk, int pawn) const {
        int moves = 0;
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++) {
                if (!df && !dr) continue;
                if (!onBoard(bk % 8 + df, bk / 8 + dr)) continue;
                const int to = bk + dr * 8 + df;
                if (to == wk || adjacent(to, wk) || pawnAttacks(pawn, to)) continue;
                if (to == pawn) return false;  // takes the undefended pawn
                moves++;
                if (!won[index(true, wk, to, pawn)]) return false;
            }
        return moves > 0 || pawnAttacks(pawn, bk);
    }

    void solve() {
        bool changed = true;
        while (changed) {
            changed = false;
            for (int stm = 0; stm < 2; stm++)
                for (int pawn = 8; pawn < 56; pawn++)
                    for (int wk = 0; wk < 64; wk++)
                        for (int bk = 0; bk < 64; bk++) {
                            if (!legal(stm, wk, bk, pawn) || won[index(stm, wk, bk, pawn)]) continue;
                            if (stm ? whiteWinsNow(wk, bk, pawn) : blackLosesNow(wk, bk, pawn)) {
                                won[index(stm, wk, bk, pawn)] = 1;
                                changed = true;
                            }
                        }
        }
    }

    std::vector<uint8_t> won;
};

class EvalKpkTest : public EvalFixture {
protected:
    static void SetUpTestSuite() {
        EvalFixture::SetUpTestSuite();
        reference = new KpkReference();
    }
    static void TearDownTestSuite() {
        delete reference;
        reference = nullptr;
    }
    static KpkReference* reference;
};
KpkReference* EvalKpkTest::reference = nullptr;

TEST_F(EvalKpkTest, BitbaseAgreesWithThePlainSolverEverywhere) {
    int checked = 0, wins = 0, mismatches = 0;
    for (int stm = 0; stm < 2; stm++)
        for (int rank = 1; rank <= 6; rank++)
            for (int file = 0; file < 4; file++)
                for (int wk = 0; wk < 64; wk++)
                    for (int bk = 0; bk < 64; bk++) {
                        const int pawn = rank * 8 + file;
                        if (!KpkReference::legal(stm, wk, bk, pawn)) continue;
                        const bool expected = reference->wins(stm, wk, bk, pawn);
                        checked++;
                        wins += expected;
                        if (kpkProbe(wk, bk, pawn, stm) != expected && ++mismatches <= 10)
                            ADD_FAILURE() << "stm " << stm << " wk " << wk << " bk " << bk << " pawn " << pawn;
                    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 80000);
    // Most legal positions are wins, but far from all.
    EXPECT_GT(wins, checked / 2);
    EXPECT_LT(wins, checked);
}

TEST_F(EvalKpkTest, EvaluateMirrorsEveryPositionOntoTheTable) {
    // Every legal position with the pawn on any file, for either colour as the
    // pawn side, built directly from bitboards.
    int mismatches = 0;
    Position& p = *pos;
    for (int stm = 0; stm < 2; stm++)
        for (int pawn = 8; pawn < 56; pawn++)
            for (int wk = 0; wk < 64; wk++)
                for (int bk = 0; bk < 64; bk++) {
                    if (!KpkReference::legal(stm, wk, bk, pawn)) continue;
                    const int expected = reference->wins(stm, wk, bk, pawn) ? 100 + 8 * (pawn / 8) : 0;
                    for (int pawnSide = BLACK; pawnSide <= WHITE; pawnSide++) {
                        const int flip = pawnSide == WHITE ? 0 : 56;
                        std::memset(p.pieces, 0, sizeof p.pieces);
                        p.pieces[pawnSide][PAWN] = SquareBit[pawn ^ flip];
                        p.pieces[pawnSide][KING] = SquareBit[wk ^ flip];
                        p.pieces[pawnSide ^ 1][KING] = SquareBit[bk ^ flip];
                        p.side = stm ? pawnSide : pawnSide ^ 1;
                        p.castling = p.epFile = p.halfmoveClock = 0;
                        rebuildDerivedFields(p);
                        const int got = evaluator().evaluate(p, -FULL_WINDOW, FULL_WINDOW);
                        const int want = stm ? expected : -expected;
                        if (got != want && ++mismatches <= 10)
                            ADD_FAILURE() << "pawn side " << pawnSide << " stm " << stm << " wk " << wk << " bk " << bk
                                          << " pawn " << pawn << ": " << got << " != " << want;
                    }
                }
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Pawn structure and the pawn hash table.

class EvalPawnTest : public EvalFixture {
protected:
    PawnHashEntry structure(const std::string& fen) {
        PawnHashEntry e{};
        computePawnStructure(load(fen), e);
        return e;
    }
};

TEST_F(EvalPawnTest, StructureCases) {
    struct Case {
        const char* fen;
        int mg, eg;
        Bitboard whitePassed, blackPassed;
    } cases[] = {
        // a2 doubled behind a3 and so not passed; b2 keeps both from being isolated.
        {"4k3/8/8/8/8/P7/PP6/4K3 w - -", -2 - 10, -10, SquareBit[A3] | SquareBit[B2], 0},
        // Tripled a-file pays twice.
        {"4k3/8/8/8/P7/P7/PP6/4K3 w - -", -4 - 2 - 20, -20, SquareBit[A4] | SquareBit[B2], 0},
        // Lone isolated e4, passed.
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", 20 - 20, -20, SquareBit[E4], 0},
        // e3 backward (d4 ahead, e4 hit by d5); d5 isolated; nobody passed.
        {"4k3/8/8/3p4/3P4/4P3/8/4K3 w - -", (10 + 20 - 10) - (20 - 20), (-10) - (-20), 0, 0},
        // The colour mirror of the case above.
        {"4k3/8/4p3/3p4/3P4/8/8/4K3 w - -", (20 - 20) - (10 + 20 - 10), (-20) - (-10), 0, 0},
        // A pawn ahead on an adjacent file stops a passer either way (e4 and f6);
        // the isolated a2 is still passed.
        {"4k3/8/5p2/8/4P3/8/P7/4K3 w - -", (20 - 20 + 0 - 20) - (-1 - 20), (-20 - 20) - (-20),
         SquareBit[A2], 0},
    };
    for (const Case& c : cases) {
        PawnHashEntry e = structure(c.fen);
        EXPECT_EQ(e.mg, c.mg) << c.fen;
        EXPECT_EQ(e.eg, c.eg) << c.fen;
        EXPECT_EQ(e.passedPawns[WHITE], c.whitePassed) << c.fen;
        EXPECT_EQ(e.passedPawns[BLACK], c.blackPassed) << c.fen;
    }
}

TEST_F(EvalPawnTest, AttackSetsAndNoPawns) {
    PawnHashEntry e = structure("4k3/6p1/8/8/8/8/P3P3/4K3 w - -");
    EXPECT_EQ(e.pawnAttackSet[WHITE], SquareBit[B3] | SquareBit[D3] | SquareBit[F3]);
    EXPECT_EQ(e.pawnAttackSet[BLACK], SquareBit[F6] | SquareBit[H6]);
    e = structure("4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_EQ(pos->pawnKey, 0u);
    EXPECT_EQ(e.pawnAttackSet[WHITE] | e.pawnAttackSet[BLACK] | e.passedPawns[WHITE] | e.passedPawns[BLACK], 0u);
    EXPECT_EQ(e.mg, 0);
}

TEST_F(EvalPawnTest, PassedPawnTerms) {
    struct Case {
        const char* fen;
        int mg, eg;
    } cases[] = {
        // e4 (rank 4): 10 and 21, kings e8 4 away and e1 3 away: +2.
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", 10, 21 + 4 - 3 + 1},
        // e7 blocked by a knight and defended from d6 keeps its full 95/191;
        // d6 itself earns 45/90. King terms -3 and -1.
        {"4n1k1/4P3/3P4/8/8/8/8/K7 w - -", 95 + 45, 191 - 3 + 90 - 1},
        // Blocked by a rook on d7 only: half of 45 (rounded down) and of 90 taken
        // off; kings 3 and 5 away.
        {"6k1/3r4/3P4/8/8/8/8/K7 w - -", 45 - 22, 90 - 45 + 3 - 5 + 1},
        // Black passer on d3 (rank 6 from its side) counts against White.
        {"k7/8/8/8/8/3p4/8/7K w - -", -45, -(90 + 4 - 5 + 1)},
    };
    for (const Case& c : cases) {
        PawnHashEntry e = structure(c.fen);
        int mg = 0, eg = 0;
        scorePassedPawns(*pos, e, mg, eg);
        EXPECT_EQ(mg, c.mg) << c.fen;
        EXPECT_EQ(eg, c.eg) << c.fen;
    }
}

// The table's entries start at the slot of the probed pawn key minus its index.
const PawnHashEntry* tableStart(const PawnHashEntry& probed, uint64_t pawnKey) {
    return &probed - uint32_t(pawnKey) % PAWN_HASH_COUNT;
}

TEST_F(EvalPawnTest, TableSharesOneEntryPerPawnStructure) {
    PawnHashTable& table = evaluator().pawns;
    ASSERT_TRUE(table.present());
    EXPECT_EQ(PAWN_HASH_COUNT, 43690u);

    PawnHashEntry scratch;
    load("4k3/8/8/8/4P3/8/8/4K3 w - -");
    const uint64_t pawnKey = pos->pawnKey;
    const PawnHashEntry* first = &table.probe(*pos, scratch);
    EXPECT_NE(first, &scratch) << "a present table keeps the entry";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tableStart(*first, pawnKey)) % 64, 0u);
    EXPECT_EQ(first->key, pawnKey);
    int mgA = 0, egA = 0;
    scorePassedPawns(*pos, *first, mgA, egA);

    load("8/8/3k4/8/4P3/8/8/N3K3 w - -");  // same pawn, other pieces
    EXPECT_EQ(pos->pawnKey, pawnKey);
    const PawnHashEntry* second = &table.probe(*pos, scratch);
    EXPECT_EQ(first, second);
    int mgB = 0, egB = 0;
    scorePassedPawns(*pos, *second, mgB, egB);
    EXPECT_EQ(mgA, mgB);
    EXPECT_NE(egA, egB);  // king distances differ
}

TEST_F(EvalPawnTest, AllocationIsZeroFilledAndReplacesThePreviousTable) {
    PawnHashTable& table = evaluator().pawns;
    ASSERT_TRUE(table.allocate());
    ASSERT_TRUE(table.present());
    load("4k3/8/8/8/4P3/8/8/4K3 w - -");
    PawnHashEntry scratch;
    const PawnHashEntry& probed = table.probe(*pos, scratch);
    ASSERT_NE(&probed, &scratch);
    // Only the slot just filled holds anything.
    const PawnHashEntry* entries = tableStart(probed, pos->pawnKey);
    for (uint32_t i = 0; i < PAWN_HASH_COUNT; i++) {
        if (&entries[i] == &probed) continue;
        ASSERT_EQ(entries[i].key, 0u) << i;
        ASSERT_EQ(entries[i].mg, 0) << i;
    }
    // A position whose pawn key maps to the slot of a stale entry still
    // recomputes: the whole key must match. The stale entry is planted by hand.
    PawnHashEntry& slot = const_cast<PawnHashEntry&>(probed);
    slot.key = pos->pawnKey ^ (uint64_t(1) << 40);
    slot.mg = 999;
    EXPECT_EQ(table.probe(*pos, scratch).mg, 0);
    EXPECT_EQ(slot.key, pos->pawnKey);
}

TEST_F(EvalPawnTest, WithoutATableTheStructureIsComputedEachTime) {
    std::vector<std::string> lines = readLines("positions.fen");
    ASSERT_GE(lines.size(), 200u);
    std::vector<int> withTable;
    for (size_t i = 0; i < 200; i++) withTable.push_back(eval(lines[i]));
    evaluator().pawns.release();
    EXPECT_FALSE(evaluator().pawns.present());
    for (size_t i = 0; i < 200; i++) EXPECT_EQ(eval(lines[i]), withTable[i]) << lines[i];
    EXPECT_FALSE(evaluator().pawns.present());
    // A fresh evaluator has no table either and scores the same.
    std::unique_ptr<Evaluator> fresh(new Evaluator());
    EXPECT_FALSE(fresh->pawns.present());
    EXPECT_EQ(fresh->evaluate(load(lines[0]), -FULL_WINDOW, FULL_WINDOW), withTable[0]);
    ASSERT_TRUE(evaluator().pawns.allocate());
}

// ---------------------------------------------------------------------------
// Pieces, fixed patterns and king safety.

class EvalPieceTest : public EvalFixture {
protected:
    PieceTerms pieces(const std::string& fen, int colour) {
        load(fen);
        PawnHashEntry e{};
        computePawnStructure(*pos, e);
        return evaluatePieces(*pos, colour, e.pawnAttackSet);
    }
};

TEST_F(EvalPieceTest, FixedPatterns) {
    struct Case {
        const char* fen;
        int mg;
    } cases[] = {
        {"4k3/8/8/8/8/3N4/3P4/4K3 w - -", -20},    // d2 blocked by its own knight
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", -20},    // e2 blocked by an enemy piece
        {"4k3/4p3/4b3/8/8/8/8/4K3 w - -", 20},     // Black's e7 blocked
        {"4k3/3p4/3N4/8/8/8/8/4K3 w - -", 20},
        {"4k3/Np6/p7/8/8/8/8/4K3 w - -", -100},    // knight a7 trapped
        {"4k3/6pN/7p/8/8/8/8/4K3 w - -", -100},    // knight h7 trapped
        {"4k3/Np6/8/8/8/8/8/4K3 w - -", 0},        // a6 missing
        {"4k3/B7/1p6/8/8/8/8/4K3 w - -", -100},    // bishop a7 trapped
        {"4k3/7B/6p1/8/8/8/8/4K3 w - -", -100},
        {"4k3/8/8/8/8/P7/nP6/4K3 w - -", 100},     // Black knight a2 trapped
        {"4k3/8/8/8/8/P7/np6/4K3 w - -", 0},       // b2 pawn is Black's own
        {"4k3/8/8/8/8/1P6/b7/4K3 w - -", 100},
        {"4k3/8/8/8/8/6P1/7b/4K3 w - -", 100},
        {"4k3/8/8/8/8/8/8/5KR1 w - -", -50},       // rook shut in by the king
        {"4k3/8/8/8/8/8/8/6KR w - -", -50},
        {"4k3/8/8/8/8/8/8/RK6 w - -", -50},
        {"4k3/8/8/8/8/8/8/1RK5 w - -", -50},
        {"4k3/8/8/8/8/8/8/4K2R w - -", 0},         // e1 never counts
        {"4k3/8/8/8/8/8/8/R2K4 w - -", 0},         // nor d1
        {"rk6/8/8/8/8/8/8/4K3 w - -", 50},
        {"5kr1/8/8/8/8/8/8/4K3 w - -", 50},
    };
    for (const Case& c : cases) EXPECT_EQ(fixedPatternScore(load(c.fen)), c.mg) << c.fen;
}

TEST_F(EvalPieceTest, KnightOutpostNeedsADefenderAndNoAttacker) {
    // Nd5: square values 4/8; eight jumps, b6 hit by a7: 7 squares = 20; outpost 32.
    PieceTerms t = pieces("6k1/p7/8/3N4/4P3/8/8/6K1 w - -", WHITE);
    EXPECT_EQ(t.mg, 4 + 20 + 32);
    EXPECT_EQ(t.eg, 8 + 20 + 32);
    // A Black pawn on c6 hits d5: no outpost; all eight jumps free.
    t = pieces("6k1/8/2p5/3N4/4P3/8/8/6K1 w - -", WHITE);
    EXPECT_EQ(t.mg, 4 + 24);
    EXPECT_EQ(t.eg, 8 + 24);
    // No defender (e3 stands on a jump square instead).
    t = pieces("6k1/p7/8/3N4/8/4P3/8/6K1 w - -", WHITE);
    EXPECT_EQ(t.mg, 4 + 16);
    EXPECT_EQ(t.eg, 8 + 16);
    // The colour mirror of the first case.
    t = pieces("6k1/8/8/4p3/3n4/8/P7/6K1 b - -", BLACK);
    EXPECT_EQ(t.mg, 4 + 20 + 32);
    EXPECT_EQ(t.eg, 8 + 20 + 32);
    EXPECT_EQ(t.knightAttacks, KnightAttacks[D4]);
}

TEST_F(EvalPieceTest, RookFilesAndSeventhRank) {
    // Ra1 with the king out of the way on h3: first rank b1..h1 is 7 squares.
    PieceTerms own = pieces("7k/8/8/8/8/7K/P7/R7 w - -", WHITE);
    EXPECT_EQ(own.mg, -4 + (-8 + 4 * 7));
    PieceTerms enemy = pieces("7k/p7/8/8/8/7K/8/R7 w - -", WHITE);
    EXPECT_EQ(enemy.mg, -4 + (-8 + 4 * 13) + 10);
    PieceTerms open = pieces("7k/8/8/8/8/7K/8/R7 w - -", WHITE);
    EXPECT_EQ(open.mg, -4 + (-8 + 4 * 14) + 20);
    EXPECT_EQ(open.eg, (-8 + 4 * 14) + 20);

    // Seventh rank: the enemy king on its first rank (same lines either way).
    const int onSeventh = pieces("6k1/R7/8/8/8/8/8/6K1 w - -", WHITE).mg;
    const int notTrapping = pieces("8/R7/6k1/8/8/8/8/6K1 w - -", WHITE).mg;
    EXPECT_EQ(onSeventh - notTrapping, 20);
    // Or an enemy pawn on the seventh.
    const int pawnTarget = pieces("8/R5p1/5k2/8/8/8/8/6K1 w - -", WHITE).mg;
    const int pawnAbsent = pieces("8/R7/5kp1/8/8/8/8/6K1 w - -", WHITE).mg;
    EXPECT_EQ(pawnTarget - pawnAbsent, 20 - 4);  // g7 also cuts h7 off the rook's rank
    // Black's seventh is rank 2, against White's king on rank 1.
    EXPECT_EQ(pieces("6k1/8/8/8/8/8/r7/6K1 b - -", BLACK).mg - pieces("6k1/8/8/8/8/6K1/r7/8 b - -", BLACK).mg, 20);
}

TEST_F(EvalPieceTest, QueenSeventhAndEarlyQueen) {
    EXPECT_EQ(pieces("6k1/Q7/8/8/8/8/8/6K1 w - -", WHITE).mg - pieces("8/Q7/6k1/8/8/8/8/6K1 w - -", WHITE).mg, 10);

    struct Case {
        const char* fen;
        int colour;
        int penalty;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/Q3K3 w - -", WHITE, 20},
        {"4k3/8/8/8/8/8/8/3QK3 w - -", WHITE, 0},
        {"q3k3/8/8/8/8/8/8/4K3 w - -", BLACK, 20},
        {"3qk3/8/8/8/8/8/8/4K3 w - -", BLACK, 0},
    };
    for (const Case& c : cases) {
        load(c.fen);
        const Bitboard none[2] = {0, 0};
        pos->phaseClass = 1;
        const int later = evaluatePieces(*pos, c.colour, none).mg;
        pos->phaseClass = 0;
        const int early = evaluatePieces(*pos, c.colour, none).mg;
        EXPECT_EQ(later - early, c.penalty) << c.fen;
    }
}

TEST_F(EvalPieceTest, MobilityIgnoresOwnPiecesAndSquaresHitByPawns) {
    // Bishop c1 in the start position: no square at all.
    PieceTerms t = pieces("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE);
    EXPECT_EQ(t.bishopAttacks, SquareBit[B2] | SquareBit[D2] | SquareBit[E2] | SquareBit[G2]);
    // Knights: b1 reaches a3, c3; g1 f3, h3 (4 + 4 mobility 0 each), minus
    // their square values; bishops -8 each; rooks -8 each; queen -2.
    EXPECT_EQ(t.mg, 2 * (-8 + 4 * 2) + 2 * (-24) + 2 * (-8 - 8) + 2 * (-4 - 8) + (-2));
    // Without pawns every square counts.
    t = pieces("4k3/8/8/8/3B4/8/8/4K3 w - -", WHITE);
    EXPECT_EQ(t.mg, 8 + (-8 + 4 * 13));
}

TEST_F(EvalPieceTest, KingShield) {
    struct Case {
        const char* fen;
        int colour;
        int shield;
    } cases[] = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - -", WHITE, 0},
        {"6k1/8/8/8/8/6P1/5P1P/6K1 w - -", WHITE, -10},
        {"6k1/8/8/8/8/8/5P1P/6K1 w - -", WHITE, -50},
        {"6k1/8/8/8/8/8/8/6K1 w - -", WHITE, -150},
        {"6k1/8/8/8/8/8/6K1/8 w - -", WHITE, -150},    // rank 2 still counts
        {"6k1/8/8/8/8/6K1/8/8 w - -", WHITE, 0},       // rank 3 does not
        {"7k/8/8/8/8/8/6PP/7K w - -", WHITE, 0},       // h-file king: two files only
        {"6k1/8/8/8/6P1/8/8/6K1 w - -", WHITE, -50 - 20 - 50},
        {"6k1/5ppp/8/8/8/8/8/6K1 w - -", BLACK, 0},
        {"6k1/5p1p/6p1/8/8/8/8/6K1 w - -", BLACK, -10},
        {"6k1/5p1p/8/8/8/8/6p1/6K1 w - -", BLACK, -30},  // g2 is rank 7 from Black's side
    };
    for (const Case& c : cases) EXPECT_EQ(kingShield(load(c.fen), c.colour), c.shield) << c.fen;
}

// The shield remembered in a pawn entry is the one worked out afresh, whichever
// file the king stood on before: the king walks along both back ranks of each
// colour (only its square is changed), sharing one entry per structure.
TEST_F(EvalPieceTest, KingShieldRememberedInThePawnEntry) {
    std::vector<std::string> lines = readLines("positions.fen");
    lines.resize(300);
    lines.push_back("P3k3/8/8/8/8/8/8/4K2p w - -");  // pawns on their last ranks
    for (const std::string& line : lines) {
        load(line);
        PawnHashEntry structure{};
        computePawnStructure(*pos, structure);
        for (int colour = BLACK; colour <= WHITE; colour++) {
            const int home = pos->kingSquare[colour];
            for (int sq : {0, 7, 3, 4, 8, 15, 12, 1, 6, 9, 14, 16, 2, 5}) {
                pos->kingSquare[colour] = relativeSquare(colour, sq);
                ASSERT_EQ(kingShield(*pos, colour, structure), kingShield(*pos, colour)) << line << " " << sq;
            }
            pos->kingSquare[colour] = home;
        }
    }
}

TEST_F(EvalPieceTest, KingDangerAndUncastledPenalty) {
    const PieceTerms none = {0, 0, 0, 0, 0, 0};
    // Start position: shield 0, no attacks, king on e1: -20.
    load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(evaluateKing(*pos, WHITE, none, 4075).mg, -20);
    EXPECT_EQ(evaluateKing(*pos, BLACK, none, 4075).mg, -20);
    // A bare king on g3: -20 plus its square value, whatever the cover.
    load("6k1/8/8/8/8/6K1/8/8 w - -");
    KingTerms t = evaluateKing(*pos, WHITE, none, 4075);
    EXPECT_EQ(t.mg, -20 - 32);
    EXPECT_EQ(t.eg, 0);
    // Castled on g1 behind three pawns: nothing.
    load("6k1/8/8/8/8/8/5PPP/6K1 w - -");
    EXPECT_EQ(evaluateKing(*pos, WHITE, none, 4075).mg, 32);
    // Shield -50 scaled by the enemy material.
    load("6k1/8/8/8/8/8/5P1P/6K1 w - -");
    EXPECT_EQ(evaluateKing(*pos, WHITE, none, 2000).mg, -50 * 2000 / 4075 + 32);
}

TEST_F(EvalPieceTest, AttackCountIsCappedAtThirtyOne) {
    // Every kind of Black piece bears on the bare king on g1.
    const char* fen = "1k3r2/1b6/8/8/6nq/4n3/r7/6K1 w - -";
    load(fen);
    PawnHashEntry e{};
    const PieceTerms black = evaluatePieces(*pos, BLACK, e.pawnAttackSet);
    const int weight = kingAttackWeight(*pos, WHITE, black);
    EXPECT_GT(weight, 31);
    // Queen h4: h1, h2, f2 (15); rooks: f1, f2, g2, h2 (12); bishop: g2, h1 (4);
    // knights: f1, g2, f2, h2 (8).
    EXPECT_EQ(weight, 15 + 12 + 4 + 8);
    const int blackMaterial = 975 + 1000 + 325 + 650 - 50;  // no pawns
    EXPECT_EQ(evaluateKing(*pos, WHITE, black, blackMaterial).mg, (-150 - 933) * blackMaterial / 4075 + 32);
}

// ---------------------------------------------------------------------------
// The whole score: colour symmetry and its value in some positions.

class EvalSymmetryTest : public EvalFixture {
protected:
    // Evaluates every line of a data file and its colour mirror.
    void checkFile(const std::string& name, size_t minimumLines) {
        std::vector<std::string> lines = readLines(name);
        ASSERT_GE(lines.size(), minimumLines) << name;
        std::unique_ptr<Position> mirror(new Position());
        int failures = 0;
        for (const std::string& line : lines) {
            const std::string original = joinFields(fenFields(line));
            const std::string flipped = mirroredFen(line);
            ASSERT_TRUE(readFEN(*pos, original.c_str())) << original;
            ASSERT_TRUE(readFEN(*mirror, flipped.c_str())) << flipped;
            for (int window : {FULL_WINDOW, 60}) {
                const int a = evaluator().evaluate(*pos, -window, window);
                const int b = evaluator().evaluate(*mirror, -window, window);
                if (a != b && ++failures <= 10)
                    ADD_FAILURE() << name << ": " << original << " gives " << a << ", mirror " << flipped
                                  << " gives " << b;
            }
        }
        EXPECT_EQ(failures, 0) << name;
    }
};

TEST_F(EvalSymmetryTest, PositionsFile) { checkFile("positions.fen", 5000); }

TEST_F(EvalSymmetryTest, EpdFiles) {
    checkFile("wac.epd", 300);
    checkFile("sbd.epd", 134);
    checkFile("bratko-kopec.epd", 24);
    checkFile("lct2.epd", 35);
    checkFile("perftsuite.epd", 125);
    checkFile("perft-extra.epd", 36);
    checkFile("perft-doublecheck.epd", 184);
}

TEST_F(EvalSymmetryTest, PawnsOnTheirLastRankStayOnTheBoard) {
    // The FEN reader accepts them; nothing may look past the board edge.
    const char* fens[] = {
        "P3k3/8/8/8/8/8/8/4K2p w - -",
        "r3k2P/pp6/8/8/8/8/PP6/R3K2p b - -",
        "4k2P/8/8/8/8/8/8/4K3 w - -",
    };
    for (const char* fen : fens) {
        const int a = eval(fen);
        EXPECT_EQ(a, eval(mirroredFen(fen))) << fen;
    }
}

TEST_F(EvalSymmetryTest, MirrorHelperFlipsEverything) {
    EXPECT_EQ(mirroredFen("rnbqkbnr/pppp1pp1/8/3Pp2p/3Q4/8/PPP1PPPP/RNB1KBNR w KQkq e6"),
              "rnb1kbnr/ppp1pppp/8/3q4/3pP2P/8/PPPP1PP1/RNBQKBNR b kqKQ e3 0 1");
}

// Whole scores, from the side to move's view, of positions with every term
// at work: opening and middlegame positions of the collection, queens facing
// each other in the opening, and a rook ending with passed pawns.
TEST_F(EvalSymmetryTest, WholeScoresOfSomePositions) {
    const struct {
        const char* fen;
        int score;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
        {"rnbqkbnr/pppppppp/3q4/8/8/3Q4/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
        {"1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 w - - 1 26", -10},
        {"rn1q1rk1/pbp1bppp/1p3n2/3p4/3P4/2NBPN2/PP1B1PPP/2RQ1RK1 b - - 3 10", -83},
        {"2b2rk1/2r3pp/2q5/p2pPp2/2nP1P2/3B1N2/Pn2N2P/2R1Q1RK w - - 5 29", -34},
        {"8/5pk1/R5p1/1P5p/r6P/6P1/5PK1/8 w - - 0 50", 122},
    };
    for (const auto& c : cases) {
        load(c.fen);
        EXPECT_EQ(evaluator().evaluate(*pos, -FULL_WINDOW, FULL_WINDOW, 0), c.score) << c.fen;
    }
}

TEST_F(EvalSymmetryTest, TablesAreMirroredForBlack) {
    for (int type = PAWN; type <= KING; type++)
        for (int sq = 0; sq < 64; sq++) {
            EXPECT_EQ(PieceSquareMg[BLACK][type][sq], PieceSquareMg[WHITE][type][sq ^ 56]);
            EXPECT_EQ(PieceSquareEg[BLACK][type][sq], PieceSquareEg[WHITE][type][sq ^ 56]);
        }
    EXPECT_EQ(PieceSquareMg[WHITE][KING][G1], 32);
    EXPECT_EQ(PieceSquareMg[WHITE][PAWN][D4], 20);
    EXPECT_EQ(PieceSquareMg[WHITE][BISHOP][B2], 8);
    EXPECT_EQ(PieceSquareEg[WHITE][QUEEN][D4], 16);
    EXPECT_EQ(PieceSquareEg[WHITE][PAWN][D4], 0);
    EXPECT_EQ(PieceSquareMg[WHITE][ROOK][A5], -4);
}

}  // namespace
