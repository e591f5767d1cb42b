// Static exchange evaluation.
#include <gtest/gtest.h>

#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/see.h"

namespace {

struct SeeCase {
    const char* name;
    const char* fen;
    Move move;
    int expected;
};

const SeeCase Cases[] = {
    {"pawn takes undefended queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1",
     makeMoveCode(E4, D5, PAWN, QUEEN), 975},
    {"knight takes defended pawn, x-rays on both sides",
     "1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1",
     makeMoveCode(D3, E5, KNIGHT, PAWN), -225},
    {"rook takes the same pawn", "1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1",
     makeMoveCode(E2, E5, ROOK, PAWN), -400},
    {"rook battery behind the capturing rook", "3k4/8/3r4/3r4/3R4/3R4/3Q4/4K3 w - - 0 1",
     makeMoveCode(D4, D5, ROOK, ROOK), 500},
    {"king recaptures when nothing is behind", "4k3/4r3/8/8/8/8/8/4RK2 w - - 0 1",
     makeMoveCode(E1, E7, ROOK, ROOK), 0},
    {"king may not recapture into a second rook", "4k3/4r3/8/8/8/8/4R3/4RK2 w - - 0 1",
     makeMoveCode(E2, E7, ROOK, ROOK), 500},
    {"promotion push into a rook's attack", "4k3/8/8/8/8/8/1p6/2R1K3 b - - 0 1",
     makeMoveCode(B2, B1, PAWN, NO_PIECE, QUEEN), -100},
    {"promotion capturing the rook", "4k3/8/8/8/8/8/1p6/2R1K3 b - - 0 1",
     makeMoveCode(B2, C1, PAWN, ROOK, QUEEN), 500},
    {"queen steps where a pawn takes it", "4k3/8/8/3p4/Q7/8/8/4K3 w - - 0 1",
     makeMoveCode(A4, C4, QUEEN), -975},
    {"quiet move to a safe square", "4k3/8/8/3p4/Q7/8/8/4K3 w - - 0 1",
     makeMoveCode(A4, A7, QUEEN), 0},
    {"en passant without recapture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
     makeMoveCode(E5, D6, PAWN, PAWN) | MOVE_EN_PASSANT, 100},
    {"en passant answered by the king", "8/2k5/8/3pP3/8/8/8/4K3 w - d6 0 1",
     makeMoveCode(E5, D6, PAWN, PAWN) | MOVE_EN_PASSANT, 0},
    {"bishop x-ray behind a queen on the diagonal", "4k3/8/5p2/4p3/3Q4/2B5/8/4K3 w - - 0 1",
     makeMoveCode(D4, E5, QUEEN, PAWN), -775},
    {"cheapest recapturer first", "k7/4q3/3p4/4p3/8/3N4/8/K3R3 w - - 0 1",
     makeMoveCode(D3, E5, KNIGHT, PAWN), -225},
    {"black to move, defended knight", "4k3/8/8/3b4/4N3/5P2/8/4K3 b - - 0 1",
     makeMoveCode(D5, E4, BISHOP, KNIGHT), 0},
    {"queen next to the king, undefended", "4k3/8/8/8/8/8/3q4/4K2R b - - 0 1",
     makeMoveCode(D2, D1, QUEEN), -975},
    {"queen next to the king, rook behind it", "3rk3/8/8/8/8/8/3q4/4K2R b - - 0 1",
     makeMoveCode(D2, D1, QUEEN), 0},
};

void PrintTo(const SeeCase& c, std::ostream* os) { *os << c.name; }

class StaticExchange : public ::testing::TestWithParam<SeeCase> {
protected:
    static void SetUpTestSuite() { initBoardTables(); }
};

TEST_P(StaticExchange, ScoresTheExchange) {
    const SeeCase& c = GetParam();
    static Position pos;
    ASSERT_TRUE(readFEN(pos, c.fen)) << c.fen;
    static Position before;
    before = pos;
    EXPECT_EQ(see(pos, c.move), c.expected) << c.name;
    EXPECT_EQ(seeNotNegative(pos, c.move), c.expected >= 0) << c.name;
    EXPECT_EQ(memcmp(&before, &pos, sizeof pos), 0) << "see changed the position";
}

INSTANTIATE_TEST_SUITE_P(Cases, StaticExchange, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<SeeCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(StaticExchangeValues, PieceValues) {
    const int expected[8] = {0, 100, 325, 325, 500, 975, 5000, 0};
    for (int t = 0; t < 8; t++) EXPECT_EQ(SeeValue[t], expected[t]) << t;
}

}  // namespace
