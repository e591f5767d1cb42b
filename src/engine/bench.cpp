#include "engine/bench.h"

#include "core/console.h"
#include "search/driver.h"

namespace {

// Middlegame positions from real games.
const char* const BENCH_POSITIONS[] = {
    "1k1r4/pp3p2/2p4b/3pPBq1/2nP2p1/6N1/PPQ2PP1/1K1R4 w - - 1 26",
    "rnb1kb1r/pp1ppppp/5n2/8/3Q1B2/q1N1P3/P1P2PPP/1R2KBNR w Kkq - 2 7",
    "3r1rk1/p4pbp/1p1p2p1/3B4/2Pp2b1/1P4P1/PB3P1P/R3R1K1 w - - 0 21",
    "rn1q1rk1/pbp1bppp/1p3n2/3p4/3P4/2NBPN2/PP1B1PPP/2RQ1RK1 b - - 3 10",
    "1k1rr3/1bp1bpp1/p1n4p/1p2P3/8/1NP1RNPn/PPB2P1P/R1B2K2 w - - 3 20",
    "q3r1k1/p1p2ppp/Prn1pn2/8/1p1P4/1Q2P1P1/5PNP/R1R1B1K1 b - - 2 23",
    "2b2rk1/2r3pp/2q5/p2pPp2/2nP1P2/3B1N2/Pn2N2P/2R1Q1RK w - - 5 29",
    "r2q2k1/2pb1ppp/1p1p1n2/p2P4/2PQ4/5N1P/PP3PP1/2R2BK1 w - - 0 19",
    "1r1qrb1k/ppp2p1p/4bp2/3NnN2/2p5/6P1/PPQRPPBP/3R2K1 b - - 7 17",
    "2rq1rk1/p2nbppp/4p3/4P3/Npb1PB1P/1Q4P1/PP3PB1/R2R2K1 w - - 4 21",
    "r2q1rk1/bpp2pp1/p1npbn1p/4p3/1PP5/P1NP1NP1/1B2PPBP/2RQ1RK1 b - - 4 11",
    "rnb1kb1r/1p3ppp/p3pn2/2P5/2B5/4PN2/PP3PPP/RNBq1RK1 w kq - 0 8",
    "2rqk2r/1p2bppp/p1npbn2/4p3/P1B1P3/2N2N2/1PP1QPPP/R1B2RK1 w k - 8 11",
    "rnbqk2r/pp2ppbp/6p1/1Bp5/3PP3/2P2N2/P4PPP/R1BQK2R b KQkq - 1 8",
    "rn2k1nr/ppq2ppp/4p3/3pPb2/8/2P2N2/PP3PPP/R1BQKB1R w KQkq - 2 10",
    "r1bqk2r/2p1bppp/p1np1n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 w kq - 0 8",
    "3rr1k1/1b3ppp/pp2pn2/2pP4/2P2Q2/qP1B1N1P/P4PP1/3R1RK1 b - - 0 21",
    "r1bq1rk1/pp2ppbp/2n3p1/2pn4/3P4/N1P2NP1/PBQ1PPBP/R3R1K1 b - - 5 11",
    "r2q1rk1/1pp2pp1/2npbn1p/p3p3/P1P1P2N/1PP3P1/2Q2PBP/R1B1K2R b KQ - 0 11",
    "r1bqk2r/ppp2pp1/2np1n1p/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w kq - 0 7",
    "r5k1/1pq2pp1/1p1p1nnp/pP3N2/P1P5/BQ6/5PPP/4R1K1 b - - 2 22",
    "r4rk1/bpp3p1/p1nppq1p/4p3/PPN1Pn2/2PP1N1P/R4PP1/2BQR1K1 w - - 5 15",
    "rn1qk2r/pb2bppp/1p2p3/8/1n1pP3/2N2NP1/PP3PBP/R1BQR1K1 w kq - 0 11",
    "5rk1/1p2bppb/p3pn1p/PqNpN3/1P1Q4/4P2P/1B3PP1/2R3K1 w - - 4 21",
    "r4bk1/pp5p/1np3p1/3p4/3P2P1/2Pb1P2/PPBBR3/6K1 w - - 0 28",
    "rn1qrbk1/1bp2pp1/p2p1n1p/1p2p3/3PP3/P1P2N1P/1PBN1PP1/R1BQR1K1 w - - 2 14",
    "2r1k2r/4bpp1/p2pbn1p/1p2p3/4P3/P1NRN3/1PP2PPP/R3B1K1 b k - 1 17",
    "5bk1/5pp1/p1b5/1p3q1p/1P1B4/P1P2PP1/3N3P/4Q1K1 b - - 0 28",
    "r1bq1rk1/pp3pbp/2np1np1/4p3/4PP2/1NN1B3/PPP1B1PP/R2QK2R w KQ - 0 10",
    "6k1/5p2/3p1b2/3P2pp/1p1pP2P/1R4P1/1Pr2PK1/5B2 w - - 0 29",
};


}  // namespace

BenchResult runBench(Engine& engine, int depth, SearchLines lines) {
    QuietListener quiet;  // the bench prints nothing and reads no input
    SearchLimits limits;
    limits.mode = LimitMode::Depth;
    limits.depth = depth;

    BenchResult result = {0, depth, 0, 0.0};
    timeval start = currentTime();
    for (const char* fen : BENCH_POSITIONS) {
        engine.newGame();
        if (!engine.setPosition(fen)) continue;
        engine.go(limits, false, quiet, lines);
        result.nodes += engine.searchedNodes();
        result.positions++;
    }
    result.elapsedUs = elapsedMicroseconds(start);

    engine.newGame();
    return result;
}
