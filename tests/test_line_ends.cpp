// Front ends that end their lines with a return and a newline (as Windows
// programs do) drive the real program exactly as with newlines alone: the
// first line opens the protocol, commands are answered, positions and moves
// are read whole (a FEN or a move with a return after it would be refused).
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"

namespace {

const char KIWIPETE[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(LineEnds, UciSessionWithReturnNewline) {
    ProgramDriver e(Protocol::Uci, "vaskor-17-linux-64", "", "\r\n");
    ASSERT_TRUE(e.ok()) << "no uciok";
    EXPECT_TRUE(e.answers());
    e.send(std::string("position fen ") + KIWIPETE + " moves e1g1 a6e2");
    const std::string after = fenAfterMoves(KIWIPETE, {"e1g1", "a6e2"});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(e.fen(), after);
    const std::string best = e.searchMove("go depth 4");
    EXPECT_EQ(legalMoveTexts(after).count(best), 1u) << "bestmove " << best;
    e.send("quit");
    EXPECT_EQ(e.p.waitExit(REPLY_MS), 1);
}

TEST(LineEnds, XboardSessionWithReturnNewline) {
    ProgramDriver e(Protocol::Xboard, "vaskor-17-linux-64", "", "\r\n");
    ASSERT_TRUE(e.ok()) << "no feature line";
    e.sendAll({"new", "force", std::string("setboard ") + KIWIPETE, "e1g1", "a6e2"});
    const std::string after = fenAfterMoves(KIWIPETE, {"e1g1", "a6e2"});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(e.fen(), after);
    e.send("sd 4");
    const std::string reply = e.searchMove("go");
    EXPECT_EQ(legalMoveTexts(after).count(reply), 1u) << "move " << reply;
    EXPECT_TRUE(e.answers());
    e.send("quit");
    EXPECT_EQ(e.p.waitExit(REPLY_MS), 1);
}

}  // namespace
