// Board tests: attack tables, FEN, keys, generation order, make/unmake,
// move text and perft.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "board/see.h"
#include "engine/game.h"
#include "engine_probe.h"
#include "search/state.h"
#include "engine_fixture.h"
#include "silent_search.h"

namespace {

class BoardTest : public EngineSuiteTest {
protected:
    // The board tests play on the engine's game.
    Game& s = EngineProbe::game(*engine);

    void SetUp() override {
        setStartPosition(s.pos);
        clearGameRecord(s);
    }

    uint64_t perft(int depth) { return perftCount(s.pos, depth); }
    PerftDetails perftDetails(int depth) { return perftDetailedCount(s.pos, depth); }
};

Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int sq : list) b |= Bitboard(1) << sq;
    return b;
}

std::vector<std::string> readLines(const std::string& path, size_t limit = SIZE_MAX) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (lines.size() < limit && std::getline(in, line))
        if (line.size() > 1) lines.push_back(line);
    return lines;
}

std::string fenOf(const Position& pos) {
    char buffer[256];
    writeFEN(pos, buffer);
    return buffer;
}

std::vector<Move> legalMoves(Position& pos) {
    MoveEntry list[MAX_MOVES];
    const int n = generateLegalMoves(pos, list);
    std::vector<Move> legal;
    for (int i = 0; i < n; i++) legal.push_back(list[i].move);
    return legal;
}

std::string longText(Move m) {
    char buffer[16];
    moveToLongAlgebraic(m, buffer);
    return buffer;
}

TEST_F(BoardTest, AttackTablesMatchKnownSets) {
    EXPECT_EQ(rookAttacks(A1, 0), (0xFFULL | 0x0101010101010101ULL) & ~1ULL);
    EXPECT_EQ(rookAttacks(A1, squares({A4, C1})), squares({A2, A3, A4, B1, C1}));
    EXPECT_EQ(popCount(bishopAttacks(D4, 0)), 13);
    EXPECT_EQ(popCount(queenAttacks(D4, 0)), 27);
    // Blockers beyond the mask and on the square itself change nothing.
    EXPECT_EQ(rookAttacks(D4, squares({D8, H4, D4})), rookAttacks(D4, 0));
    EXPECT_EQ(Between[A1][H8], squares({B2, C3, D4, E5, F6, G7}));
    EXPECT_EQ(Between[A1][C2], 0u);
    EXPECT_EQ(Between[A1][B1], 0u);
    EXPECT_EQ(LineKind[D4][G1], 4);
    EXPECT_EQ(LineKind[D4][A1], 3);
    EXPECT_EQ(LineKind[A1][H1], 2);
    EXPECT_EQ(LineKind[A1][A8], 1);
    EXPECT_EQ(LineKind[E5][E5], 0);
    EXPECT_EQ(KnightAttacks[A1], squares({B3, C2}));
    EXPECT_EQ(KingAttacks[H8], squares({G7, G8, H7}));
    EXPECT_EQ(PawnAttacks[WHITE][A2], squares({B3}));
    EXPECT_EQ(PawnAttacks[BLACK][A2], squares({B1}));
    EXPECT_EQ(PawnAttacks[WHITE][A8], 0u);
    EXPECT_EQ(PawnAttacks[BLACK][H1], 0u);
}

TEST_F(BoardTest, StartPositionFieldsAndKeysMatchItsFen) {
    Position fromFen;
    ASSERT_TRUE(readFEN(fromFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(fromFen.key, s.pos.key);
    EXPECT_EQ(fromFen.pawnKey, s.pos.pawnKey);
    EXPECT_EQ(s.pos.materialSignature, 0x0001222800012228ULL);
    EXPECT_EQ(s.pos.key, computeKey(s.pos));
    EXPECT_EQ(fenOf(s.pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
    EXPECT_EQ(ZobristPiece[PAWN][BLACK][A1], 0x64D79B552A559D7FULL);
    EXPECT_EQ(ZobristPiece[PAWN][WHITE][A1], 0x97F3A778E242D0CFULL);
    EXPECT_EQ(ZobristPiece[KNIGHT][BLACK][A1], 0x6239A2197582A8A8ULL);
    EXPECT_EQ(ZobristCastling[15], 0x71FDDF9EF5B5DEF6ULL ^ 0xD4D61614CC333541ULL ^ 0xD08A0694CD7F72A7ULL ^
                                       0x686CFE3EA1889281ULL);
    EXPECT_EQ(ZobristCastling[0], 0u);
    EXPECT_EQ(ZobristPiece[0][WHITE][E4], 0u);
    EXPECT_EQ(ZobristPiece[7][BLACK][E4], 0u);
}

struct FenCase {
    const char* text;
    bool accepted;
    int halfmove;  // expected clock when accepted
};

TEST_F(BoardTest, FenScanAcceptsAndRejects) {
    const FenCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true, 0},       // four fields
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3", true, 0},      // four, a square last
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", false, 0},        // three
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", false, 0},       // an empty fourth
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", true, 0},      // four fields and a blank
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12", true, 0},    // clock needs its blank
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12 40", true, 12},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 300 1", true, 44},  // modulo 256
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\r", false, 0},
        {"8/8 w - - 0 1", true, 0},                                               // remaining ranks empty
        {"4/8/8/8/8/8/8/8 w - - 0 1", true, 0},                                  // short rank padded
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", false, 0},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3e 0 1", false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq  0 1", false, 0},  // empty e.p. field
        {"4k3/8/8/8/8/8/PPPPPPPP/P3K3 w - - 0 1", false, 0},                      // nine white pawns
        {"4k3/8/8/8/8/8/8/3kK3 w - - 0 1", false, 0},                             // two black kings
        {"4k3/8/8/8/8/8/8/4K3 w - - 0123456789012345678901234567890 1", false, 0},  // 31 digits
        {"", false, 0},
    };
    for (const FenCase& c : cases) {
        Position pos;
        bool ok = readFEN(pos, c.text);
        EXPECT_EQ(ok, c.accepted) << c.text;
        if (ok && c.accepted) {
            EXPECT_EQ(pos.halfmoveClock, c.halfmove) << c.text;
        }
    }
}

TEST_F(BoardTest, FenFieldsAreReadAsWritten) {
    Position pos;
    ASSERT_TRUE(readFEN(pos, "rnbqkbnr/pppp1ppp/8/8/4p3/8/PPPPPPPP/RNBQKBNR b KkQq e3 0 1"));
    EXPECT_EQ(pos.castling, 15);  // any order sets all four rights
    EXPECT_EQ(pos.epFile, 5);
    Position without = pos;
    without.epFile = 0;
    EXPECT_EQ(pos.key, computeKey(without) ^ ZobristEpFile[4]);
}

TEST_F(BoardTest, WriteFenRoundTripsThePositionFile) {
    std::vector<std::string> lines = readLines(VASKOR_DATA_DIR "/positions.fen");
    ASSERT_EQ(lines.size(), 5000u);
    for (const std::string& line : lines) {
        Position pos, again;
        ASSERT_TRUE(readFEN(pos, line.c_str())) << line;
        std::string written = fenOf(pos);
        // Same first five fields; the move number is always written as 0.
        EXPECT_EQ(written.substr(0, written.rfind(' ')), line.substr(0, line.rfind(' '))) << line;
        ASSERT_TRUE(readFEN(again, written.c_str()));
        EXPECT_EQ(again.key, pos.key);
        EXPECT_TRUE(positionIsConsistent(pos));
    }
}

TEST_F(BoardTest, PlaySetUpRefusesUnplayablePositions) {
    const char* refused[] = {
        "8/8/8/8/8/8/8/4K3 w - - 0 1",            // no black king
        "4k3/8/8/8/8/8/8/4K2R b - - 0 1",          // the side not to move... fine, but see next
        "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",         // black in check with white to move
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",          // two white kings
    };
    EXPECT_TRUE(setPositionFromFEN(s, refused[1]));
    for (const char* fen : {refused[0], refused[2], refused[3]}) {
        appendGameMove(s, WHITE_SHORT_CASTLE);
        uint32_t ply = s.ply;
        uint64_t key = s.pos.key;
        EXPECT_FALSE(setPositionFromFEN(s, fen)) << fen;
        EXPECT_EQ(s.ply, ply);
        EXPECT_EQ(s.pos.key, key);
    }
    // Rights without their king or rook and an impossible en-passant file are dropped.
    ASSERT_TRUE(setPositionFromFEN(s, "4k3/8/8/8/8/8/8/R3K3 w KQkq e6 0 1"));
    EXPECT_EQ(s.pos.castling, 2);
    EXPECT_EQ(s.pos.epFile, 0);
    EXPECT_EQ(s.ply, 0u);
}

TEST_F(BoardTest, EqualPositionsByDifferentRoutesShareKeys) {
    auto play = [&](const char* moves) {
        setStartPosition(s.pos);
        clearGameRecord(s);
        EXPECT_TRUE(applyCoordinateMoveList(s, moves)) << moves;
        return std::make_pair(s.pos.key, s.pos.pawnKey);
    };
    EXPECT_EQ(play("g1f3 g8f6 b1c3"), play("b1c3 g8f6 g1f3"));
    EXPECT_EQ(play("e2e4 e7e5 g1f3 b8c6"), play("g1f3 e7e5 e2e4 b8c6"));
    // The double push leaves its file in the key; a later transposition has none.
    EXPECT_NE(play("e2e4 e7e6 d2d4"), play("d2d4 e7e6 e2e4"));
    EXPECT_EQ(play("e2e4 e7e6 d2d4 d7d5"), play("d2d4 e7e6 e2e4 d7d5"));
    // Castling rights are part of the key.
    EXPECT_NE(play("g1f3 g8f6 h1g1 h8g8 g1h1 g8h8"), play("g1f3 g8f6"));
}

// Random legal games from many positions: every make keeps every redundant
// field equal to a fresh computation, and unmaking restores the position.
TEST_F(BoardTest, RandomMoveSequencesKeepEveryFieldConsistent) {
    std::vector<std::string> fens = readLines(VASKOR_DATA_DIR "/positions.fen", 400);
    for (const std::string& line : readLines(VASKOR_DATA_DIR "/perftsuite.epd"))
        fens.push_back(line.substr(0, line.find(';')));
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    for (const std::string& fen : fens) {
        Position& pos = s.pos;
        ASSERT_TRUE(readFEN(pos, fen.c_str())) << fen;
        static Position before;
        before = pos;
        std::vector<Move> played;
        for (int ply = 0; ply < 40; ply++) {
            std::vector<Move> legal = legalMoves(pos);
            if (legal.empty()) break;
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            Move m = legal[seed % legal.size()];
            const uint64_t hint = keyAfterMoveHint(pos, m);
            const uint8_t rightsBefore = pos.castling;
            makeMove(pos, m);
            played.push_back(m);
            ASSERT_TRUE(positionIsConsistent(pos)) << fen << " after " << longText(m);
            if (!isCastle(m) && pos.castling == rightsBefore) {
                ASSERT_EQ(hint, pos.key) << fen << " " << longText(m);
            }
            if (ply % 7 == 3) {
                makeNullMove(pos);
                ASSERT_EQ(pos.key, computeKey(pos));
                ASSERT_EQ(pos.halfmoveClock, 0);
                unmakeNullMove(pos);
            }
        }
        for (size_t i = played.size(); i-- > 0;) unmakeMove(pos, played[i]);
        ASSERT_EQ(memcmp(&pos, &before, offsetof(Position, undo)), 0) << fen;
        ASSERT_EQ(pos.historyCount, 0);
    }
}

// The move-based check tests (after makeMove, and before it for quiet
// moves) against the full ones: every pseudo-legal move of every
// position-file line, and down to the third ply
// from every perft-file line (pins, en passant, castling, promotions).
void expectCheckTestsAgree(Position& pos, int depth, const std::string& fen, uint64_t& tested) {
    MoveEntry list[MAX_MOVES];
    const bool inCheck = sideInCheck(pos);
    const int n = generateMoves(pos, list, inCheck);
    for (int i = 0; i < n; i++) {
        const Move m = list[i].move;
        // Quiet moves out of check are also tested before they are made.
        const bool quiet = !inCheck && !moveCaptured(m) && !movePromotion(m) && !isCastle(m);
        const QuietMoveTests before = quiet ? testQuietMove(pos, m) : QuietMoveTests{false, false};
        makeMove(pos, m);
        const bool illegal = moverInCheck(pos);
        ASSERT_EQ(moverInCheckAfter(pos, m, inCheck), illegal) << fen << " " << longText(m);
        if (quiet) {
            ASSERT_EQ(before.illegal, illegal) << fen << " " << longText(m);
        }
        if (!illegal) {
            ASSERT_EQ(sideInCheckAfter(pos, m), sideInCheck(pos)) << fen << " " << longText(m);
            if (quiet) {
                ASSERT_EQ(before.givesCheck, sideInCheck(pos)) << fen << " " << longText(m);
            }
            if (depth > 1) expectCheckTestsAgree(pos, depth - 1, fen, tested);
        }
        unmakeMove(pos, m);
        tested++;
    }
}

// Runs `expect(pos, depth, fen, tested)` on every position-file line with
// depth 1 and on every perft-file line with depth 3; returns the count of
// moves tested.
template <typename Expect>
uint64_t overTestPositions(Position& pos, Expect expect) {
    uint64_t tested = 0;
    for (const std::string& fen : readLines(VASKOR_DATA_DIR "/positions.fen")) {
        if (!readFEN(pos, fen.c_str())) {
            ADD_FAILURE() << fen;
            continue;
        }
        expect(pos, 1, fen, tested);
    }
    for (const char* file : {"/perftsuite.epd", "/perft-extra.epd", "/perft-doublecheck.epd"}) {
        for (const std::string& line : readLines(std::string(VASKOR_DATA_DIR) + file)) {
            const std::string fen = line.substr(0, line.find(';'));
            if (!readFEN(pos, fen.c_str())) {
                ADD_FAILURE() << fen;
                continue;
            }
            expect(pos, 3, fen, tested);
        }
    }
    return tested;
}

TEST_F(BoardTest, MoveBasedCheckTestsAgreeWithTheFullTests) {
    EXPECT_GT(overTestPositions(s.pos, expectCheckTestsAgree), 1000000u);
}

// The sign-only exchange test against the full exchange: every pseudo-legal
// move of every position-file line, and three plies deep from every perft-file
// line (x-rays, kings taking back, en passant, promotions).
void expectExchangeSignsAgree(Position& pos, int depth, const std::string& fen, uint64_t& tested) {
    MoveEntry list[MAX_MOVES];
    const int n = generateMoves(pos, list, sideInCheck(pos));
    for (int i = 0; i < n; i++) {
        const Move m = list[i].move;
        ASSERT_EQ(seeNotNegative(pos, m), see(pos, m) >= 0) << fen << " " << longText(m);
        tested++;
        if (depth > 1) {
            makeMove(pos, m);
            if (!moverInCheck(pos)) expectExchangeSignsAgree(pos, depth - 1, fen, tested);
            unmakeMove(pos, m);
        }
    }
}

TEST_F(BoardTest, ExchangeSignAgreesWithTheFullExchange) {
    EXPECT_GT(overTestPositions(s.pos, expectExchangeSignsAgree), 1000000u);
}

TEST_F(BoardTest, GenerationOrderIsFixed) {
    MoveEntry list[MAX_MOVES];
    EXPECT_EQ(generateCaptures(s.pos, list), 0);
    int n = generateQuiets(s.pos, list);
    ASSERT_EQ(n, 20);
    std::vector<std::string> texts;
    for (int i = 0; i < n; i++) texts.push_back(longText(list[i].move));
    EXPECT_EQ(texts[0], "Nb1-a3");
    EXPECT_EQ(texts[3], "Ng1-h3");
    EXPECT_EQ(texts[4], "a2-a3");
    EXPECT_EQ(texts[12], "a2-a4");
    EXPECT_EQ(texts[19], "h2-h4");

    Position pos;
    ASSERT_TRUE(readFEN(pos, "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    n = generateCaptures(pos, list);
    std::string all;
    for (int i = 0; i < n; i++) all += longText(list[i].move) + " ";
    EXPECT_EQ(all,
              "b7-b8=Q b7-b8=R b7-b8=N b7-b8=B b7xa8=Q b7xa8=R b7xa8=N b7xa8=B "
              "b7xc8=Q b7xc8=R b7xc8=N b7xc8=B ");

    // Single rook check at a distance: king moves, interpositions, then the capture.
    ASSERT_TRUE(readFEN(pos, "R3r1k1/8/8/8/8/8/3N1B2/4K3 w - - 0 1"));
    n = generateEvasions(pos, list);
    all.clear();
    for (int i = 0; i < n; i++) all += longText(list[i].move) + " ";
    EXPECT_EQ(all, "Ke1-d1 Ke1-f1 Nd2-e4 Bf2-e3 Ra8xe8 ");
    // Double check (rook and knight): king moves only, every one generated.
    ASSERT_TRUE(readFEN(pos, "4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1"));
    n = generateEvasions(pos, list);
    all.clear();
    for (int i = 0; i < n; i++) all += longText(list[i].move) + " ";
    EXPECT_EQ(all, "Ke1-d1 Ke1-f1 Ke1-d2 ");
}

TEST_F(BoardTest, PseudoLegalityOfStoredMoves) {
    Position pos;
    ASSERT_TRUE(readFEN(pos, "r3k2r/8/8/8/4q3/8/4P3/R3K2R w KQkq - 0 1"));
    Move captureRook = makeMoveCode(A1, A8, ROOK, ROOK);
    EXPECT_TRUE(isPseudoLegal(pos, captureRook));
    EXPECT_FALSE(isPseudoLegal(pos, makeMoveCode(A1, A8, ROOK, QUEEN)));  // other victim
    EXPECT_TRUE(isPseudoLegal(pos, WHITE_SHORT_CASTLE));
    EXPECT_FALSE(isPseudoLegal(pos, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH));  // e4 holds the queen
    EXPECT_FALSE(isPseudoLegal(pos, MOVE_NONE));
    ASSERT_TRUE(readFEN(pos, "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1"));
    EXPECT_FALSE(isPseudoLegal(pos, WHITE_SHORT_CASTLE));  // in check
    ASSERT_TRUE(readFEN(pos, "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1"));
    EXPECT_FALSE(isPseudoLegal(pos, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH));  // e3 is blocked
}

TEST_F(BoardTest, MoveEncodingAndText) {
    EXPECT_EQ(WHITE_SHORT_CASTLE, makeMoveCode(E1, G1, KING) | MOVE_CASTLE);
    EXPECT_EQ(BLACK_LONG_CASTLE, makeMoveCode(E8, C8, KING) | MOVE_CASTLE);
    EXPECT_NE(makeMoveCode(E4, D5, PAWN, PAWN), makeMoveCode(E4, D5, PAWN));
    char buffer[16];
    moveToCoordinate(makeMoveCode(E7, E8, PAWN, 0, KNIGHT), buffer);
    EXPECT_STREQ(buffer, "e7e8n");
    moveToCoordinate(WHITE_SHORT_CASTLE, buffer);
    EXPECT_STREQ(buffer, "e1g1");
    EXPECT_EQ(longText(BLACK_LONG_CASTLE), "O-O-O");
    EXPECT_EQ(longText(MOVE_NONE), "");
    EXPECT_EQ(longText(makeMoveCode(E5, D6, PAWN, PAWN) | MOVE_EN_PASSANT), "e5xd6e.p");
    EXPECT_EQ(longText(makeMoveCode(E7, F8, PAWN, ROOK, QUEEN)), "e7xf8=Q");
}

TEST_F(BoardTest, CoordinateParsersFollowTheirRules) {
    // Castling versus a rook move from e1.
    ASSERT_TRUE(setPositionFromFEN(s, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    ASSERT_TRUE(applyCoordinateMove(s, "e1g1"));
    EXPECT_EQ(s.moves[0].move, WHITE_SHORT_CASTLE);
    ASSERT_TRUE(setPositionFromFEN(s, "k7/8/8/8/8/8/8/4R1K1 w - - 0 1"));
    ASSERT_TRUE(applyCoordinateMove(s, "e1g1") == false);  // g1 holds the king
    ASSERT_TRUE(setPositionFromFEN(s, "k7/8/8/8/8/8/8/K3R3 w - - 0 1"));
    ASSERT_TRUE(applyCoordinateMove(s, "e1g1"));
    EXPECT_EQ(s.moves[0].move, makeMoveCode(E1, G1, ROOK));

    // En passant, and the file mismatch.
    ASSERT_TRUE(setPositionFromFEN(s, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    ASSERT_TRUE(applyCoordinateMove(s, "e5d6"));
    EXPECT_TRUE(isEnPassant(s.moves[0].move));
    EXPECT_EQ(s.pos.board[D5], NO_PIECE);

    // Promotion letters: lower case only, and required on the last rank.
    ASSERT_TRUE(setPositionFromFEN(s, "8/4P3/8/8/8/8/k7/4K3 w - - 0 1"));
    for (const char* bad : {"e7e8Q", "e7e8k", "e7e8", "e7e8q ", "e7", "e7e9q"}) {
        uint64_t key = s.pos.key;
        EXPECT_FALSE(applyCoordinateMove(s, bad)) << bad;
        EXPECT_EQ(s.pos.key, key);
        EXPECT_EQ(s.ply, 0u);
    }
    EXPECT_TRUE(applyCoordinateMove(s, "e7e8r"));
    EXPECT_EQ(s.pos.board[E8], ROOK);

    // The list form: two blanks between moves, a promotion letter, a bad move stops the list.
    setStartPosition(s.pos);
    clearGameRecord(s);
    EXPECT_TRUE(applyCoordinateMoveList(s, "e2e4  e7e5"));
    EXPECT_EQ(s.ply, 2u);
    setStartPosition(s.pos);
    clearGameRecord(s);
    char rejected[16];
    EXPECT_FALSE(applyCoordinateMoveList(s, "e2e4 e9e5", rejected));
    EXPECT_EQ(s.ply, 1u);
    EXPECT_STREQ(rejected, "e9e5");
    EXPECT_TRUE(applyCoordinateMoveList(s, ""));
    // Impossible geometry never reaches make: a knight move of a pawn.
    setStartPosition(s.pos);
    clearGameRecord(s);
    EXPECT_FALSE(applyCoordinateMoveList(s, "e2f4"));
    EXPECT_FALSE(applyCoordinateMoveList(s, "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 g1f3x"));
    EXPECT_TRUE(positionIsConsistent(s.pos));
}

// Move text read against the position alone: the legal move it names, or none.
class MoveText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initBoardTables(); }
};

TEST_F(MoveText, ReadsTheLegalMoveTheTextNames) {
    struct Case {
        const char* fen;
        const char* text;
        CastlingText castling;
        Move expected;  // MOVE_NONE: refused
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* promotes = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    const char* pinned = "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1";
    const CastlingText step = CastlingText::KingStep, takes = CastlingText::KingTakesRook,
                       sign = CastlingText::Sign;
    const Case cases[] = {
        {start, "e2e4", step, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH},
        {start, "g1f3", step, makeMoveCode(G1, F3, KNIGHT)},
        {start, "e2e4zz", step, makeMoveCode(E2, E4, PAWN) | MOVE_DOUBLE_PUSH},  // read by its squares
        {start, "e2e5", step, MOVE_NONE},                                        // no such pawn move
        {start, "e2f4", step, MOVE_NONE},                                        // impossible geometry
        {start, "e7e5", step, MOVE_NONE},                                        // the other side's pawn
        {start, "e3e4", step, MOVE_NONE},                                        // an empty square
        {start, "e2e4q", step, MOVE_NONE},                                       // a promotion letter off the last rank
        {start, "e2e", step, MOVE_NONE},
        {start, "", step, MOVE_NONE},
        {start, "i2i4", step, MOVE_NONE},
        {start, "E2E4", step, MOVE_NONE},
        {start, "O-O", sign, MOVE_NONE},  // blocked
        {castles, "e1g1", step, WHITE_SHORT_CASTLE},
        {castles, "e1c1", step, WHITE_LONG_CASTLE},
        {castles, "e1h1", step, MOVE_NONE},  // the king taking its own rook is no castling here
        {castles, "e1h1", takes, WHITE_SHORT_CASTLE},
        {castles, "e1a1", takes, WHITE_LONG_CASTLE},
        {castles, "e1g1", takes, MOVE_NONE},  // only a two-file king step under this form
        {castles, "e1h1", sign, WHITE_SHORT_CASTLE},
        {castles, "O-O", sign, WHITE_SHORT_CASTLE},
        {castles, "O-O-O", sign, WHITE_LONG_CASTLE},
        {castles, "O-O", step, MOVE_NONE},
        {castles, "O-O", takes, MOVE_NONE},
        {castles, "0-0", sign, MOVE_NONE},
        {castles, "O-O ", sign, MOVE_NONE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "O-O", sign, MOVE_NONE},  // no right
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1g1", step, MOVE_NONE},  // in check
        {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1", "O-O", sign, MOVE_NONE},  // lands in check
        {promotes, "e7e8q", step, makeMoveCode(E7, E8, PAWN, NO_PIECE, QUEEN)},
        {promotes, "e7e8n", step, makeMoveCode(E7, E8, PAWN, NO_PIECE, KNIGHT)},
        {promotes, "e7e8", step, MOVE_NONE},
        {promotes, "e7e8Q", step, MOVE_NONE},
        {promotes, "e7e8k", step, MOVE_NONE},
        {promotes, "e7e8p", step, MOVE_NONE},
        {promotes, "e7e8q ", step, MOVE_NONE},  // six characters: no promotion read
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", step,
         makeMoveCode(E5, D6, PAWN, PAWN) | MOVE_EN_PASSANT},
        // En passant that uncovers the rook on the fifth rank.
        {"4k3/8/8/r2pP2K/8/8/8/8 w - d6 0 1", "e5d6", step, MOVE_NONE},
        {pinned, "e2c3", step, MOVE_NONE},
        {pinned, "e1d1", step, makeMoveCode(E1, D1, KING)},
        {"4k3/8/8/8/5n2/8/8/4K3 w - - 0 1", "e1e2", step, MOVE_NONE},  // into the knight's attack
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", step, makeMoveCode(E1, D2, KING, QUEEN)},
        {"4k3/8/8/8/8/2q5/3q4/4K3 w - - 0 1", "e1d2", step, MOVE_NONE},  // the queen is guarded
        // Taking the checking knight with a bishop.
        {"4k3/8/8/8/8/3n4/8/2B1K3 w - - 0 1", "c1d2", step, MOVE_NONE},
        {"4k3/8/8/8/8/8/3n4/2B1K3 w - - 0 1", "c1d2", step, makeMoveCode(C1, D2, BISHOP, KNIGHT)},
    };
    Position pos;
    for (const Case& c : cases) {
        ASSERT_TRUE(setupPlayableFEN(pos, c.fen)) << c.fen;
        const uint64_t key = pos.key;
        EXPECT_EQ(readMoveText(pos, c.text, c.castling), c.expected) << c.fen << " '" << c.text << "'";
        EXPECT_EQ(pos.key, key);
    }
}

// Every pseudo-legal move of positions along short trees: its text reads back
// as the move exactly when making it keeps the mover's king safe.
TEST_F(MoveText, LegalityAgreesWithMakingTheMove) {
    struct Tree {
        const char* fen;
        CastlingRules rules;
        CastlingText castling;
    };
    const Tree trees[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", CastlingRules::Standard,
         CastlingText::KingStep},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", CastlingRules::Standard, CastlingText::KingStep},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", CastlingRules::Standard,
         CastlingText::Sign},
        {"1r2k3/8/8/8/8/8/8/rR1K4 w B - 0 1", CastlingRules::Chess960, CastlingText::KingTakesRook},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", CastlingRules::Chess960,
         CastlingText::KingTakesRook},
    };
    int checked = 0;
    for (const Tree& t : trees) {
        Position pos;
        ASSERT_TRUE(setupPlayableFEN(pos, t.fen, t.rules)) << t.fen;
        std::function<void(int)> walk = [&](int depth) {
            MoveEntry list[MAX_MOVES];
            const int count = generateMoves(pos, list, sideInCheck(pos));
            for (int i = 0; i < count; i++) {
                const Move m = list[i].move;
                char text[8];
                moveToText(pos, m, t.castling, text);
                const Move read = readMoveText(pos, text, t.castling);
                makeMove(pos, m);
                const bool legal = !moverInCheck(pos);
                if (legal && depth > 1) walk(depth - 1);
                unmakeMove(pos, m);
                ASSERT_EQ(read, legal ? m : MOVE_NONE) << t.fen << " " << text;
                checked++;
            }
        };
        walk(3);
    }
    EXPECT_GT(checked, 10000);
}

TEST_F(BoardTest, GameRecordAppendsTakesBackAndForgetsItsOldestMoves) {
    ASSERT_TRUE(applyCoordinateMoveList(s, "g1f3 g8f6"));
    takeBackGameMove(s);
    EXPECT_EQ(s.ply, 1u);
    EXPECT_EQ(s.moves[0].move, makeMoveCode(G1, F3, KNIGHT));
    // Knights shuffling for 1100 plies: the record keeps the latest moves, the
    // stacks stay in bounds, and repetitions are still seen.
    setStartPosition(s.pos);
    clearGameRecord(s);
    const char* cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int ply = 0; ply < 1100; ply++) {
        ASSERT_TRUE(applyCoordinateMove(s, cycle[ply % 4])) << ply;
        ASSERT_LE(s.ply, uint32_t(MAX_GAME_MOVES));
        ASSERT_EQ(s.pos.undoCount, int(s.ply));
        ASSERT_EQ(s.pos.historyCount, int(s.ply));
    }
    EXPECT_TRUE(positionIsConsistent(s.pos));
    EXPECT_EQ(s.pos.historyKeys[s.pos.historyCount - 4], s.pos.key);
    // The latest moves can still be taken back, in order.
    for (int i = 0; i < 8; i++) takeBackGameMove(s);
    EXPECT_TRUE(positionIsConsistent(s.pos));
    Position start;
    setStartPosition(start);
    EXPECT_EQ(s.pos.key, start.key);  // 1092 plies = 273 full cycles
}

// Positions from a FEN may carry up to nine queens, rooks, bishops and
// knights per side; when the moves might not fit, generation keeps what fits.
TEST_F(BoardTest, GenerationNeverWritesPastTheRoomItIsGiven) {
    Position pos;
    ASSERT_TRUE(readFEN(pos, "Q1Q1Q1Q1/8/Q1Q1Q1Q1/8/QR1R1R1R/8/R1R1R1R1/K6k w - - 0 1"));
    MoveEntry all[MAX_MOVES];
    int total = generateMoves(pos, all, false);
    ASSERT_GT(total, 100);
    for (int room : {0, 1, 50, 100}) {
        MoveEntry list[MAX_MOVES];
        for (MoveEntry& e : list) e.move = 0xDEADBEEF;
        int n = generateMoves(pos, list, false, room);
        EXPECT_EQ(n, room);
        EXPECT_EQ(list[room].move, 0xDEADBEEFu) << room;
        for (int i = 0; i < n; i++) EXPECT_EQ(list[i].move, all[i].move);
    }
    MoveEntry list[16];
    EXPECT_EQ(generateQuiets(pos, list, 10), 10);
}

TEST_F(BoardTest, PerftEdgeCases) {
    EXPECT_EQ(perft(1), 20u);
    EXPECT_EQ(perft(0), 20u);  // depth 0 counts like 1
    EXPECT_EQ(perft(3), 8902u);
    PerftDetails d = perftDetails(3);
    EXPECT_EQ(d.nodes, 8902u);
    EXPECT_EQ(d.captures, 34u);
    EXPECT_EQ(d.enPassants, 0u);
    EXPECT_EQ(d.checks, 12u);
    EXPECT_EQ(d.mates, 0u);
    EXPECT_EQ(d.promotions, 0u);
    ASSERT_TRUE(readFEN(s.pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - "));
    EXPECT_EQ(perft(2), 2039u);
    d = perftDetails(3);
    EXPECT_EQ(d.nodes, 97862u);
    EXPECT_EQ(d.captures, 17102u);
    EXPECT_EQ(d.enPassants, 45u);
    EXPECT_EQ(d.checks, 993u);
    EXPECT_EQ(d.mates, 1u);
    ASSERT_TRUE(readFEN(s.pos, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - "));
    EXPECT_EQ(perft(3), 2812u);
    ASSERT_TRUE(readFEN(s.pos, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"));  // stalemate
    EXPECT_EQ(perft(3), 0u);
}

// Every line of the perft files, at every depth whose count stays below
// about two million nodes.
TEST_F(BoardTest, PerftFilesGiveTheirCounts) {
    for (const char* file : {"/perftsuite.epd", "/perft-extra.epd", "/perft-doublecheck.epd"}) {
        std::vector<std::string> lines = readLines(std::string(VASKOR_DATA_DIR) + file);
        ASSERT_FALSE(lines.empty()) << file;
        for (const std::string& line : lines) {
            std::string fen = line.substr(0, line.find(';'));
            ASSERT_TRUE(readFEN(s.pos, fen.c_str())) << line;
            for (size_t p = line.find(';'); p != std::string::npos; p = line.find(';', p + 1)) {
                int depth = 0;
                unsigned long long expected = 0;
                if (sscanf(line.c_str() + p, ";D%d %llu", &depth, &expected) != 2) continue;
                if (expected > 2000000ULL) continue;
                EXPECT_EQ(perft(depth), expected) << fen << " depth " << depth;
            }
        }
    }
}

// The last ply is counted without making its moves (pins, king steps, en
// passant, castling); over many real positions it must agree with the legal
// moves kept by making every move and testing the own king.
uint64_t perftByMaking(Position& pos, int depth) {
    MoveEntry legal[MAX_MOVES];
    const int n = generateLegalMoves(pos, legal);
    if (depth <= 1) return uint64_t(n);
    uint64_t count = 0;
    for (int i = 0; i < n; i++) {
        makeMove(pos, legal[i].move);
        count += perftByMaking(pos, depth - 1);
        unmakeMove(pos, legal[i].move);
    }
    return count;
}

TEST_F(BoardTest, LeafCountAgreesWithMakingEveryMove) {
    const std::vector<std::string> lines = readLines(VASKOR_DATA_DIR "/positions.fen", 1500);
    ASSERT_FALSE(lines.empty());
    for (const std::string& fen : lines) {
        ASSERT_TRUE(readFEN(s.pos, fen.c_str())) << fen;
        for (int depth = 1; depth <= 2; depth++)
            ASSERT_EQ(perft(depth), perftByMaking(s.pos, depth)) << fen << " depth " << depth;
    }
}

}  // namespace
