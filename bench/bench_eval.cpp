// Evaluation speed over the position set, with the pawn hash table warm.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"

namespace {

// evaluate reads only the board part of a Position, in front of the undo
// stack; keeping just that part per position keeps the set in cache-friendly
// memory instead of 40 KB per position.
const size_t BOARD_BYTES = offsetof(Position, undoCount);

struct PositionSet {
    std::vector<unsigned char> boards;  // BOARD_BYTES per position
    size_t count = 0;
    std::unique_ptr<Position> work{new Position()};
    Evaluator evaluator;  // with its pawn table, as a search has

    PositionSet() {
        initBoardTables();
        initEvalTables();
        evaluator.pawns.allocate();
        std::ifstream in(std::string(VASKOR_DATA_DIR) + "/positions.fen");
        std::string line;
        while (std::getline(in, line)) {
            if (!readFEN(*work, line.c_str())) continue;
            const unsigned char* raw = reinterpret_cast<const unsigned char*>(work.get());
            boards.insert(boards.end(), raw, raw + BOARD_BYTES);
            count++;
        }
    }

    // Each load gives the position a key never used before: the evaluation
    // does not read the key (at full strength), but its score cache would
    // answer the set's second pass, and the figure is meant for the
    // evaluation itself.
    const Position& load(size_t i) {
        std::memcpy(static_cast<void*>(work.get()), &boards[i * BOARD_BYTES], BOARD_BYTES);
        work->key ^= ++loads * 0x9E3779B97F4A7C15ull;
        return *work;
    }
    uint64_t loads = 0;
};

PositionSet& positionSet() {
    static PositionSet set;
    return set;
}

void warmPawnTable(PositionSet& set) {
    for (size_t i = 0; i < set.count; i++)
        benchmark::DoNotOptimize(set.evaluator.evaluate(set.load(i), -32000, 32000));
}

// Full evaluations (wide window, so the lazy cutoff never fires).
void BM_EvaluatePositions(benchmark::State& state) {
    PositionSet& set = positionSet();
    if (set.count == 0) {
        state.SkipWithError("positions.fen not found");
        return;
    }
    warmPawnTable(set);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.evaluator.evaluate(set.load(i), -32000, 32000));
        if (++i == set.count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluatePositions);

// The cost of bringing a position into the work record alone, to subtract
// from the figure above.
void BM_LoadPositionOnly(benchmark::State& state) {
    PositionSet& set = positionSet();
    if (set.count == 0) {
        state.SkipWithError("positions.fen not found");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.load(i).key);
        benchmark::ClobberMemory();
        if (++i == set.count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadPositionOnly);

// Table initialisation of the evaluation (piece-square tables, masks, KPK).
void BM_InitEvalTables(benchmark::State& state) {
    positionSet();
    for (auto _ : state) initEvalTables();
}
BENCHMARK(BM_InitEvalTables)->Unit(benchmark::kMicrosecond);

}  // namespace
