// Chess960: castling on the board (generation, make/unmake, keys, rights),
// Shredder-FEN and X-FEN, the perft counts of the Chess960 suite, and the
// castling text of both protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "engine_probe.h"
#include "helpers.h"
#include "protocol/session.h"
#include "engine/game.h"
#include "engine_fixture.h"
#include "silent_search.h"

namespace {

// Checks Chess960 support at three levels: board functions called directly, protocol lines handled
// by the engine object inside this process, and the built programs run with piped input. The board
// tests share the game behind EngineProbe and judge results by comparing Position bytes up to
// undoCount, which leaves the undo history out. A move is checked by snapshotting that prefix,
// playing the move, checking the FEN and consistency, taking it back and comparing. The protocol
// fixture switches the Chess960 option off and starts a new game in TearDown, so each test starts
// from standard chess.
const char* const ONLY_CASTLING = "k4r2/8/8/8/8/4n2p/7P/6KR w H - 0 1";  // the king stays on g1

// Reads a test data file line by line and keeps only lines longer than one character, which drops
// blank lines. A file that cannot be opened gives an empty list rather than an error, so callers
// that need the content check its size.
std::vector<std::string> suiteLines(const char* name) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(VASKOR_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 1) lines.push_back(line);
    return lines;
}

// writeFEN fills a 256-byte stack buffer, and style picks whether the castling field uses file
// letters or K/Q. The text is copied into the returned string before the buffer goes away.
std::string fenOf(const Position& pos, FenStyle style) {
    char buffer[256];
    writeFEN(pos, buffer, style);
    return buffer;
}

// Two positions count as equal when every byte before undoCount matches, padding included. The
// fields from undoCount on are excluded, so two positions reached by different move histories can
// still compare equal.
bool samePosition(const Position& a, const Position& b) {
    return memcmp(&a, &b, offsetof(Position, undoCount)) == 0;
}

// Board-level fixture: s refers to the Game held by the suite's engine, and setUp960 loads a FEN
// under Chess960 castling rules, asserting that the FEN is accepted and naming it on failure.
class Chess960Board : public EngineSuiteTest {
protected:
    Game& s = EngineProbe::game(*engine);

    void setUp960(const std::string& fen) {
        ASSERT_TRUE(setPositionFromFEN(s, fen.c_str(), CastlingRules::Chess960)) << fen;
    }
};

// Every line at every depth whose count is below 2 M (all depths: scripts/perft960-full.sh).
TEST_F(Chess960Board, PerftSuiteCountsMatch) {
    // The suite must hold exactly 100 records; a missing or truncated file fails here instead of
    // passing with nothing checked.
    std::vector<std::string> lines = suiteLines("perft960.epd");
    ASSERT_EQ(lines.size(), 100u);
    int checked = 0;
    for (const std::string& line : lines) {
        // The FEN is everything before the first ';', and the depth entries follow it.
        setUp960(line.substr(0, line.find(';')));
        // The stream starts at the first ';', so the first getline yields an empty entry, which
        // sscanf rejects and the loop skips.
        std::istringstream entries(line.substr(line.find(';')));
        std::string entry;
        while (std::getline(entries, entry, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            // An entry such as "D3 8950" parses to depth 3 with 8950 nodes expected. Entries that
            // do not parse, or whose count is 2,000,000 or more, are skipped to keep the test
            // fast.
            if (sscanf(entry.c_str(), "D%d %llu", &depth, &expected) != 2 || expected >= 2000000) continue;
            EXPECT_EQ(perftCount(s.pos, depth), expected) << line << " depth " << depth;
            checked++;
        }
    }
    // The number of depth entries actually compared is pinned, so a change in parsing or in the
    // cutoff that skips more entries fails the test.
    EXPECT_EQ(checked, 402);
}

// Standard records read the same under the Chess960 rules (the perft tools use them).
TEST_F(Chess960Board, StandardRecordsReadAlikeUnderBothRules) {
    // For each standard record, both readings must agree on acceptance. When accepted, they must
    // give identical bytes and leave the chess960 flag at zero, so reading under Chess960 rules
    // changes nothing for ordinary positions.
    for (const char* file : {"perftsuite.epd", "perft-extra.epd"}) {
        for (const std::string& line : suiteLines(file)) {
            std::string fen = line.substr(0, line.find(';'));
            Position standard, chess960;
            bool readStandard = setupPlayableFEN(standard, fen.c_str());
            ASSERT_EQ(setupPlayableFEN(chess960, fen.c_str(), CastlingRules::Chess960), readStandard) << fen;
            if (!readStandard) continue;
            EXPECT_TRUE(samePosition(standard, chess960)) << fen;
            EXPECT_EQ(chess960.chess960, 0) << fen;
        }
    }
}

// One FEN input, the castling field expected in each output style, and whether the position must
// be flagged as needing the general Chess960 castling path.
struct FenCase {
    const char* input;
    const char* shredder;  // castling field written as Shredder-FEN
    const char* xfen;      // and as X-FEN
    bool chess960;         // the castling needs the general path
};

TEST_F(Chess960Board, CastlingFieldsReadAndWrittenInBothForms) {
    const FenCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "HAha", "KQkq", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "HAha", "KQkq", false},
        {"qrnbnkbr/pppppppp/8/8/8/8/PPPPPPPP/QRNBNKBR w HBhb - 0 1", "HBhb", "KQkq", true},
        {"qrnbnkbr/pppppppp/8/8/8/8/PPPPPPPP/QRNBNKBR w KQkq - 0 1", "HBhb", "KQkq", true},  // X-FEN
        {"qrnbnkbr/pppppppp/8/8/8/8/PPPPPPPP/QRNBNKBR w Hb - 0 1", "Hb", "Kq", true},
        // An inner rook is named by its file in X-FEN; K and Q name the outermost.
        {"1r1k1r1r/8/8/8/8/8/8/1R1K1R1R w FBfb - 0 1", "FBfb", "FQfq", true},
        {"1r1k1r1r/8/8/8/8/8/8/1R1K1R1R w FQfq - 0 1", "FBfb", "FQfq", true},
        {"1r1k1r1r/8/8/8/8/8/8/1R1K1R1R w KQkq - 0 1", "HBhb", "KQkq", true},
        // Rights without a rook on the king's rank (or without a king there) are dropped.
        {"4k3/8/8/8/8/8/8/R3K3 w HAha - 0 1", "A", "Q", false},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "-", "-", false},
        {"r3k3/8/8/8/8/8/R7/4K3 w Qq - 0 1", "a", "q", false},
        // Rooks off the corners under K and Q: a Chess960 position.
        {"4k3/8/8/8/8/8/8/4K1R1 w K - 0 1", "G", "K", true},
        {"4k3/8/8/8/8/8/8/R2K4 w Q - 0 1", "A", "Q", true},
    };
    for (const FenCase& c : cases) {
        Position pos;
        ASSERT_TRUE(setupPlayableFEN(pos, c.input, CastlingRules::Chess960)) << c.input;
        // The expected strings are rebuilt from the piece placement because every input has white
        // to move and no en-passant square. Only the castling field and the two trailing counters
        // differ from the input.
        std::string placement = std::string(c.input).substr(0, std::string(c.input).find(' '));
        EXPECT_EQ(fenOf(pos, FenStyle::Shredder), placement + " w " + c.shredder + " - 0 0") << c.input;
        EXPECT_EQ(fenOf(pos, FenStyle::XFen), placement + " w " + c.xfen + " - 0 0") << c.input;
        EXPECT_EQ(pos.chess960 != 0, c.chess960) << c.input;
        // Both forms read back to the same position.
        for (FenStyle style : {FenStyle::Shredder, FenStyle::XFen}) {
            Position again;
            ASSERT_TRUE(setupPlayableFEN(again, fenOf(pos, style).c_str(), CastlingRules::Chess960));
            EXPECT_TRUE(samePosition(pos, again)) << fenOf(pos, style);
        }
    }
}

TEST_F(Chess960Board, FileLettersAreChess960Only) {
    FenRecord record;
    const char* shredder = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";
    // Without Chess960 rules, file letters in the castling field are rejected. The letter I, past
    // the h-file, is rejected even under Chess960 rules.
    EXPECT_FALSE(scanFEN(shredder, record));
    EXPECT_TRUE(scanFEN(shredder, record, FenCheck::Play, CastlingRules::Chess960));
    EXPECT_FALSE(scanFEN("4k3/8/8/8/8/8/8/4K2R w I - 0 1", record, FenCheck::Play, CastlingRules::Chess960));
    // The standard rules keep dropping rights whose king or rook is away from home.
    Position pos;
    // Under standard rules, the right K with the rook on g1 instead of h1 is dropped, not refused,
    // so the FEN is accepted with no castling rights at all.
    ASSERT_TRUE(setupPlayableFEN(pos, "4k3/8/8/8/8/8/8/4K1R1 w K - 0 1"));
    EXPECT_EQ(pos.castling, 0);
}

// One castling or rights scenario: a description for failure messages, the starting FEN, the move
// in king-takes-rook text, and the Shredder-FEN expected afterwards, or nullptr when the move must
// be refused.
struct MoveCase {
    const char* what;
    const char* fen;
    const char* move;   // UCI Chess960 text
    const char* after;  // Shredder-FEN after the move; nullptr: the move is refused
};

// Only the bytes before undoCount are copied into the snapshot, which is all that samePosition
// compares. The move text is read as the king capturing its own rook. A refused move must leave
// nothing to take back, so the loop moves on. An accepted move is checked against the expected FEN
// and for internal consistency, then taken back and compared with the snapshot.
void checkMoves(Game& s, const std::vector<MoveCase>& cases) {
    for (const MoveCase& c : cases) {
        ASSERT_TRUE(setPositionFromFEN(s, c.fen, CastlingRules::Chess960)) << c.what;
        Position before;
        memcpy(&before, &s.pos, offsetof(Position, undoCount));
        bool played = applyCoordinateMove(s, c.move, CastlingText::KingTakesRook);
        EXPECT_EQ(played, c.after != nullptr) << c.what;
        if (!played) continue;
        EXPECT_EQ(fenOf(s.pos, FenStyle::Shredder), c.after) << c.what;
        EXPECT_TRUE(positionIsConsistent(s.pos)) << c.what;
        takeBackGameMove(s);
        EXPECT_TRUE(samePosition(s.pos, before)) << c.what;
    }
}

TEST_F(Chess960Board, CastlingEdgeCases) {
    // In the first case the king goes d1 to c1 and the rook b1 to d1. Once the rook leaves b1, the
    // black rook on a1 attacks c1 along the rank, so the castle is refused. Without that rook, the
    // same move gives 2KR4. The rook may land on an attacked square (f1 under the f8 rook) because
    // only the king's path and its final square must be safe.
    checkMoves(s, {
        {"a rook on b1 castling long uncovers the enemy rook on a1", "1r2k3/8/8/8/8/8/8/rR1K4 w B - 0 1", "d1b1",
         nullptr},
        {"the same without the enemy rook", "1r2k3/8/8/8/8/8/8/1R1K4 w B - 0 1", "d1b1",
         "1r2k3/8/8/8/8/8/8/2KR4 b - - 1 0"},
        {"the king already on g1", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 0"},
        {"the rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 0"},
        {"king and rook swap short", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 0"},
        {"king and rook swap long", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 0"},
        {"the rook lands on the king's square", "4k3/8/8/8/8/8/8/R4K2 w A - 0 1", "f1a1",
         "4k3/8/8/8/8/8/8/2KR4 b - - 1 0"},
        {"the rook's path is blocked", "4k3/8/8/8/8/8/8/RN2K3 w A - 0 1", "e1a1", nullptr},
        {"the king's path is blocked", "4k3/8/8/8/8/8/8/1K3N1R w H - 0 1", "b1h1", nullptr},
        {"the king crosses an attacked square", "4kr2/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", nullptr},
        {"the king is in check", "4k3/8/8/8/8/8/8/r1K4R w H - 0 1", "c1h1", nullptr},
        {"the rook may land on an attacked square", "k4r2/8/8/8/8/8/8/6KR w H - 0 1", "g1h1",
         "k4r2/8/8/8/8/8/8/5RK1 b - - 1 0"},
        {"black castles long", "rk6/8/8/8/8/8/8/4K3 b a - 0 1", "b8a8", "2kr4/8/8/8/8/8/8/4K3 w - - 1 0"},
        {"the standard geometry", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1",
         "r3k2r/8/8/8/8/8/8/R4RK1 b ha - 1 0"},
        {"a king step is no castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", nullptr},
        {"the king takes a rook without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1h1", nullptr},
    });
}

TEST_F(Chess960Board, RightsGoWithTheirRook) {
    // Each right belongs to one particular rook. Capturing or moving the b1 rook removes only B.
    // Moving a second rook on the same side keeps H, because H names the h1 rook. A king move
    // clears both rights.
    checkMoves(s, {
        {"the rook is taken on its square", "4k3/8/8/8/8/8/b7/1R2K2R b BH - 0 1", "a2b1",
         "4k3/8/8/8/8/8/8/1b2K2R w H - 0 0"},
        {"the rook moves", "4k3/8/8/8/8/8/8/1R2K2R w BH - 0 1", "b1b2", "4k3/8/8/8/8/8/1R6/4K2R b H - 1 0"},
        {"another rook on the same side moves", "4k3/8/8/8/8/8/8/4KR1R w H - 0 1", "f1f2",
         "4k3/8/8/8/8/8/5R2/4K2R b H - 1 0"},
        {"the king moves", "4k3/8/8/8/8/8/8/1R2K2R w BH - 0 1", "e1e2", "4k3/8/8/8/8/8/4K3/1R5R b - - 1 0"},
        {"a rook taken away from its square", "4k3/8/8/8/8/1R6/b7/4K2R b H - 0 1", "a2b3",
         "4k3/8/8/8/8/1b6/8/4K2R w H - 0 0"},
    });
}

// Random games from the suite's positions, castling whenever it can: the
// incremental keys equal freshly computed ones after every move, and taking
// every move back restores the start exactly.
TEST_F(Chess960Board, IncrementalKeysEqualComputedKeysInRandomGames) {
    // A fixed seed makes every run play the same games, so a failure at a given line and ply can
    // be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // Linear congruential step modulo 2^32. The shift drops the low bits, which cycle with
        // short periods in such a generator, before the result is reduced modulo a list size.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int castles = 0;
    for (const std::string& line : suiteLines("perft960.epd")) {
        for (int game = 0; game < 3; game++) {
            setUp960(line.substr(0, line.find(';')));
            Position start;
            memcpy(&start, &s.pos, offsetof(Position, undoCount));
            std::vector<Move> played;
            for (int ply = 0; ply < 120; ply++) {
                MoveEntry list[MAX_MOVES];
                // The check flag is passed so the generator can use its evasion path when the side
                // to move is in check.
                int n = generateMoves(s.pos, list, sideInCheck(s.pos));
                std::vector<Move> legal, castling;
                for (int i = 0; i < n; i++) {
                    // Every generated move must also pass the stored-move test, so the two
                    // functions cannot disagree on what is pseudo-legal.
                    ASSERT_TRUE(isPseudoLegal(s.pos, list[i].move));
                    makeMove(s.pos, list[i].move);
                    // Legality is decided by making the move and asking whether the mover's king
                    // is left attacked. Legal castles go into their own list so they can be
                    // preferred.
                    if (!moverInCheck(s.pos)) (isCastle(list[i].move) ? castling : legal).push_back(list[i].move);
                    unmakeMove(s.pos, list[i].move);
                }
                if (legal.empty() && castling.empty()) break;
                // Any legal castle is played before ordinary moves, which drives many castles
                // through make, unmake and the key updates.
                Move m = !castling.empty() ? castling[next() % castling.size()] : legal[next() % legal.size()];
                castles += isCastle(m);
                makeMove(s.pos, m);
                played.push_back(m);
                // The incrementally updated keys must equal keys recomputed from scratch after
                // every move, including the castling-rights part of the key.
                ASSERT_EQ(s.pos.key, computeKey(s.pos)) << line << " ply " << ply;
                ASSERT_EQ(s.pos.pawnKey, computePawnKey(s.pos)) << line << " ply " << ply;
                ASSERT_TRUE(positionIsConsistent(s.pos)) << line << " ply " << ply;
            }
            // Moves are undone in reverse order of play, and the result must match the snapshot
            // taken before the game.
            for (size_t i = played.size(); i-- > 0;) unmakeMove(s.pos, played[i]);
            EXPECT_TRUE(samePosition(s.pos, start)) << line;
        }
    }
    // Confirms that the games actually castled often enough for the key checks above to have
    // covered castling.
    EXPECT_GT(castles, 300);
}

// Castling moves the generator refuses are refused by the stored-move test as well.
TEST_F(Chess960Board, StoredCastlingMovesAreCheckedAgainstThePosition) {
    setUp960("1r2k3/8/8/8/8/8/8/rR1K4 w B - 0 1");
    // With only the B right, the false form returns a castle, while the true form in the second
    // position returns MOVE_NONE. The move built in the first position is reused in the second, as
    // a stored move would be.
    Move castle = castlingMove(s.pos, false);
    ASSERT_NE(castle, MOVE_NONE);
    // The generator refuses this castle because the rook leaving b1 exposes c1 to the a1 rook, so
    // the stored-move test must refuse it too.
    EXPECT_FALSE(isPseudoLegal(s.pos, castle));
    setUp960("1r2k3/8/8/8/8/8/8/1R1K4 w B - 0 1");
    EXPECT_TRUE(isPseudoLegal(s.pos, castle));
    EXPECT_EQ(castlingMove(s.pos, true), MOVE_NONE);
    // The standard encoding of e1g1 is no move in a position whose king starts elsewhere.
    EXPECT_FALSE(isPseudoLegal(s.pos, WHITE_SHORT_CASTLE));
}

// The protocols' castling text, on the engine object of this process.
class Chess960Protocol : public InProcessProtocolTest {
protected:
    // The game the lines play on.
    Game& s = EngineProbe::game(engine);

    // The Chess960 option is switched off before the base teardown, and a new game is started
    // after it, so the next test does not inherit Chess960 mode or this test's moves.
    void TearDown() override {
        session.engine.apply(OptionId::Chess960, OptionValue{0});
        InProcessProtocolTest::TearDown();
        session.engine.newGame();
    }

    // Switches the session to the given protocol, feeds one line, and returns everything printed.
    // The handler must return 1 for every line, whether the line is accepted or reported as
    // invalid.
    std::string output(ProtocolMode mode, const std::string& text) {
        session.chooseMode(mode);
        return printed([&] {
            EXPECT_EQ(handleProtocolLine(session, mode, text), 1) << text;
        });
    }
    std::string uci(const std::string& text) { return output(ProtocolMode::Uci, text); }
    std::string xboard(const std::string& text) { return output(ProtocolMode::Xboard, text); }
    // Formats a move the way the session currently writes moves, so the text depends on both the
    // protocol and the Chess960 setting.
    std::string moveText(Move m) {
        char text[16];
        session.moveText(m, text);
        return text;
    }
};

TEST_F(Chess960Protocol, UciReadsAndWritesCastlingAsTheKingTakingItsRook) {
    const std::string moves = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
    // Off: the king's two-square step, standard FEN.
    EXPECT_EQ(uci(moves + "e1g1 f8c5 e1h1"), "info string invalid move e1h1\n");
    EXPECT_EQ(uci(moves + "e1g1 f8c5"), "");
    // moves[6] is the seventh half-move, the castle that follows the six opening moves.
    EXPECT_EQ(moveText(s.moves[6].move), "e1g1");
    EXPECT_EQ(uci("printFEN"), "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 6 0\n");
    // On: the king takes its rook both ways, Shredder-FEN.
    EXPECT_EQ(uci("setoption name UCI_Chess960 value true"), "");
    EXPECT_TRUE(session.chess960());
    // With the option on, the king's two-square step is no longer castling; only the king taking
    // its own rook is.
    EXPECT_EQ(uci(moves + "e1g1"), "info string invalid move e1g1\n");
    EXPECT_EQ(uci(moves + "e1h1 f8c5 d2d3 e8h8"), "");
    EXPECT_EQ(moveText(s.moves[6].move), "e1h1");
    EXPECT_EQ(moveText(s.moves[9].move), "e8h8");
    EXPECT_EQ(uci("printFEN"), "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w - - 1 0\n");
    EXPECT_EQ(uci("position startpos"), "");
    EXPECT_EQ(uci("printFEN"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 0\n");
    // In this position the king stays on g1 and only the rook moves, to f1, which standard
    // castling text could not describe.
    EXPECT_EQ(uci(std::string("position fen ") + ONLY_CASTLING + " moves g1h1"), "");
    EXPECT_EQ(uci("printFEN"), "k4r2/8/8/8/8/4n2p/7P/5RK1 b - - 1 0\n");
    EXPECT_EQ(uci("setoption name UCI_Chess960 value false"), "");
    EXPECT_FALSE(session.chess960());
    // With the option off again, the file letter H in the castling field makes the FEN invalid,
    // and the message confirms that the previous position is kept.
    EXPECT_EQ(uci(std::string("position fen ") + ONLY_CASTLING),
              std::string("info string invalid FEN ") + ONLY_CASTLING + "; the previous position is kept\n");
}

TEST_F(Chess960Protocol, XboardReadsOOAndKingTakesRookAndWritesOO) {
    const std::string board = "setboard r3k2r/8/8/8/8/8/8/1R2K1R1 w GBkq - 0 1";
    EXPECT_EQ(xboard("variant fischerandom"), "");
    EXPECT_EQ(xboard("force"), "");
    EXPECT_EQ(xboard(board), "");
    // Rooks on b1 and g1 are the outermost on each side of the king, so X-FEN writes the rights as
    // K and Q rather than as file letters.
    EXPECT_EQ(xboard("printFEN"), "r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 0\n");
    struct {
        const char* move;
        const char* fen;     // X-FEN after it
        const char* engine;  // how the engine writes it
    } cases[] = {
        {"O-O", "r3k2r/8/8/8/8/8/8/1R3RK1 b kq - 1 0", "O-O"},
        {"O-O-O", "r3k2r/8/8/8/8/8/8/2KR2R1 b kq - 1 0", "O-O-O"},
        {"e1g1", "r3k2r/8/8/8/8/8/8/1R3RK1 b kq - 1 0", "O-O"},  // the king takes the g1 rook
        {"e1b1", "r3k2r/8/8/8/8/8/8/2KR2R1 b kq - 1 0", "O-O-O"},
        {"e8h8", nullptr, nullptr},  // not the side to move: refused, the board kept
    };
    for (const auto& c : cases) {
        // The board is set up again before each case, so every move is tried from the same
        // position.
        EXPECT_EQ(xboard(board), "");
        EXPECT_EQ(xboard(c.move), c.fen ? std::string() : std::string("Illegal move: ") + c.move + "\n");
        // An accepted move leaves one ply played. A refused move leaves none, and the only output
        // is the "Illegal move" line.
        EXPECT_EQ(s.ply, c.fen ? 1u : 0u) << c.move;
        if (!c.fen) continue;
        EXPECT_EQ(xboard("printFEN"), std::string(c.fen) + "\n") << c.move;
        // Whatever form the castle was read in, the engine writes it back in O-O form.
        EXPECT_EQ(moveText(s.moves[0].move), c.engine);
    }
    // "new" goes back to standard chess: O-O is no move there.
    EXPECT_EQ(xboard("new"), "");
    EXPECT_FALSE(session.chess960());
    EXPECT_EQ(xboard("force"), "");
    // Nothing is printed, yet the ply count stays at zero, so the line is not played as a move.
    EXPECT_EQ(xboard("O-O"), "");
    EXPECT_EQ(s.ply, 0u);
}

// The real programs: the only legal move is castling with the king staying on g1.
TEST(Chess960Program, BestMoveIsWrittenAsEachProtocolWants) {
    // Runs the built program with a UCI script. The search must report the king-takes-rook text
    // g1h1 as its best move.
    ProgramResult uci = runProgram(programPath("vaskor-17-linux-64"), {},
                                   std::string("uci\nsetoption name UCI_Chess960 value true\nposition fen ") +
                                       ONLY_CASTLING + "\ngo depth 3\nisready\nquit\n");
    ASSERT_TRUE(uci.started);
    EXPECT_NE(std::find(uci.lines.begin(), uci.lines.end(), "bestmove g1h1"), uci.lines.end());
    // The same position over xboard must produce the castle as "move O-O".
    ProgramResult xboard = runProgram(programPath("vaskor-17-linux-64"), {},
                                      std::string("xboard\nprotover 2\nnew\nvariant fischerandom\nforce\nsetboard ") +
                                          ONLY_CASTLING + "\nsd 3\ngo\nping 1\nquit\n");
    ASSERT_TRUE(xboard.started);
    EXPECT_NE(std::find(xboard.lines.begin(), xboard.lines.end(), "move O-O"), xboard.lines.end());
}

// The perft tools tell a Chess960 record by its castling field: a file
// letter, or K/Q with the king or rook off the usual squares.
TEST(Chess960Program, PerftToolsReadChess960Records) {
    struct {
        std::vector<std::string> args;
        const char* line;  // expected among the output
    } cases[] = {
        {{"-perft", "3", "-fen", "qrnbnkbr/pppppppp/8/8/8/8/PPPPPPPP/QRNBNKBR w HBhb - 0 1"}, "Nodes = 8950"},
        {{"-perft", "3", "-fen", "qrnbnkbr/pppppppp/8/8/8/8/PPPPPPPP/QRNBNKBR w KQkq - 0 1"}, "Nodes = 8950"},
        {{"-perftd", "2", "-fen", "4k3/8/8/8/8/8/8/4K1R1 w K - 0 1"}, "Nodes = 66"},
        {{"-divide", "1", "-fen", ONLY_CASTLING}, "       O-O :                1"},
    };
    for (const auto& c : cases) {
        ProgramResult r = runProgram(programPath("vaskor-17-linux-64"), c.args, "");
        ASSERT_TRUE(r.started);
        // Element 3 of each argument list is the FEN, shown to identify the failing case.
        EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), c.line), r.lines.end()) << c.args[3];
    }
}

TEST(Chess960Program, PerftSuiteScoresEveryLineAtDepth4) {
    // Runs the whole Chess960 suite at depth 4 through the popcnt build's perft-suite mode.
    ProgramResult r = runProgram(programPath("vaskor-17-linux-64-popcnt"),
                                 {"-perftsuite", std::string(VASKOR_DATA_DIR) + "/perft960.epd", "4"}, "", "",
                                 300000);
    ASSERT_TRUE(r.started);
    // The tool's summary line must report every one of the 100 records as matching.
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "score = 100 / 100"), r.lines.end());
}

}  // namespace
