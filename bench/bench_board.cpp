// Board benchmarks: table initialisation and perft speed.
#include <benchmark/benchmark.h>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/perft.h"
#include "eval/evaluate.h"
#include "board/position.h"
#include "search/state.h"

namespace {

// Every table built at start-up: attack tables and the evaluation tables.
void BM_TableInitialisation(benchmark::State& state) {
    for (auto _ : state) {
        initBoardTables();
        initEvalTables();
    }
}
BENCHMARK(BM_TableInitialisation)->Unit(benchmark::kMillisecond);

void BM_PerftStart(benchmark::State& state) {
    // initBoardTables runs before the timed loop, because the perft below depends on the attack
    // tables.
    initBoardTables();
    // The Worker is created on the first run only and then shared by the depth-5 and depth-6 runs.
    // It is never freed.
    static Worker* search = new Worker();
    Worker& s = *search;
    uint64_t nodes = 0;
    for (auto _ : state) {
        // The start position is set again on each iteration, so every perft begins from the same
        // board.
        setStartPosition(s.pos);
        nodes += perftCount(s.pos, int(state.range(0)));
    }
    // kIsRate divides the summed node count by the elapsed time, which gives nodes per second.
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerftStart)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_PerftKiwipete(benchmark::State& state) {
    initBoardTables();
    static Worker* search = new Worker();
    Worker& s = *search;
    uint64_t nodes = 0;
    for (auto _ : state) {
        readFEN(s.pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ");
        // A fixed depth of 4, unlike the start-position benchmark, which takes its depth from Arg.
        nodes += perftCount(s.pos, 4);
    }
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerftKiwipete)->Unit(benchmark::kMillisecond);

}  // namespace
