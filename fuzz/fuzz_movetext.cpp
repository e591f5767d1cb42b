// Coordinate move parsers on positions chosen by the input. The first line
// is a FEN (or, when it is not one, picks a built-in position); each later
// line is a move list ("position ... moves" form), a single move after ">",
// "*N" plays N legal moves chosen from the line's bytes (long games),
// "<N" takes N game moves back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "../tests/engine_probe.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "common.h"
#include "engine/game.h"

using fuzz::require;

namespace {

// Built-in positions, used when the first line is not a FEN that the set-up accepts. The pick is
// the first byte modulo the table size: a line starting with 'A' (65) takes 65 % 12 = 5, the sixth
// entry. An empty first line takes the first entry.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    "8/P7/8/8/8/8/7p/K6k w - - 0 1",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
};
// Derived from the array, so adding a position changes the modulus in the pick without any other
// edit.
const int PositionCount = int(sizeof(Positions) / sizeof(Positions[0]));

// Compares only the key, the 64 board bytes and the side to move, so counters and other fields
// outside the key can differ and still match.
bool samePosition(const Position& a, const Position& b) {
    return a.key == b.key && memcmp(a.board, b.board, 64) == 0 && a.side == b.side;
}

// Plays `count` legal moves through the parser, each picked by a simple
// generator from `seed`; stops early when the side to move has none.
void playRandomMoves(Game& s, int count, uint32_t seed) {
    for (int i = 0; i < count; i++) {
        std::vector<Move> legal = fuzz::legalMoves(s.pos);
        if (legal.empty()) return;
        // Linear congruential step. Its low bits repeat with short periods, so the pick shifts off
        // the lowest 8 bits before taking the remainder.
        seed = seed * 1664525u + 1013904223u;
        Move m = legal[(seed >> 8) % legal.size()];
        char text[8];
        moveToCoordinate(m, text);
        uint32_t ply = s.ply;
        require(applyCoordinateMove(s, text), "a legal move was refused");
        require(s.moves[s.ply - 1].move == m, "the parser played another move");
        // The record normally grows by one. When it already held MAX_GAME_MOVES, the check also
        // accepts a record cut back to GAME_MOVES_KEPT plus the new move.
        require(s.ply == ply + 1 || (ply == uint32_t(MAX_GAME_MOVES) && s.ply == uint32_t(GAME_MOVES_KEPT) + 1),
                "game record did not grow by one move");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = fuzz::splitLines(data, size);
    if (lines.empty()) return 0;
    Game& s = EngineProbe::game(fuzz::engine());
    setStartPosition(s.pos);
    clearGameRecord(s);
    if (!setPositionFromFEN(s, lines[0].c_str())) {
        int pick = lines[0].empty() ? 0 : uint8_t(lines[0][0]) % PositionCount;
        require(setPositionFromFEN(s, Positions[pick]), "built-in position");
    }
    fuzz::checkPosition(s);

    static Position before;
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string& line = lines[i];
        const char* text = line.c_str();
        before = s.pos;
        // Taken before the line runs, so a refused line can be checked against it.
        uint32_t ply = s.ply;
        if (text[0] == '>') {
            // Listed before applying, because a successful apply changes the position.
            std::vector<Move> legal = fuzz::legalMoves(s.pos);
            if (applyCoordinateMove(s, text + 1)) {
                Move played = s.moves[s.ply - 1].move;
                bool isLegal = false;
                for (Move m : legal) isLegal |= m == played;
                require(isLegal, "the parser played a move that is not legal");
                char written[8];
                moveToCoordinate(played, written);
                // Only the first four characters, the from and to squares, are compared, so a
                // promotion letter in the input is not checked here.
                require(strncmp(written, text + 1, 4) == 0, "the parser played other squares");
            } else {
                require(samePosition(s.pos, before), "a refused move changed the position");
                // A full record (MAX_GAME_MOVES) is exempt from the unchanged-ply check.
                require(s.ply == ply || ply == uint32_t(MAX_GAME_MOVES), "a refused move changed the record");
            }
        } else if (text[0] == '*') {
            // atoi gives 0 for text without a leading number, so "*" alone plays nothing. The
            // count is clamped to 0..1500.
            int count = atoi(text + 1);
            if (count < 0) count = 0;
            if (count > 1500) count = 1500;
            uint32_t seed = 0;
            // The seed hashes the whole line, so "*10" and "*10x" play different moves.
            for (char c : line) seed = seed * 31 + uint8_t(c);
            playRandomMoves(s, count, seed);
        } else if (text[0] == '<') {
            int count = atoi(text + 1);
            // Zero or negative counts take nothing back, and the loop stops at the start of the
            // record.
            for (int k = 0; k < count && s.ply > 0; k++) takeBackGameMove(s);
        } else {
            // Filled with 'x' so that a missing terminator shows: the check looks for a zero byte
            // anywhere in the 16.
            char* rejected = new char[16];
            memset(rejected, 'x', 16);
            if (!applyCoordinateMoveList(s, text, rejected)) {
                require(memchr(rejected, 0, 16) != nullptr, "rejected text not terminated");
            } else if (s.ply == ply) {
                require(samePosition(s.pos, before), "an empty move list changed the position");
            }
            delete[] rejected;
        }
        fuzz::checkPosition(s, false);
    }
    fuzz::checkPosition(s);
    return 0;
}
