// Fixed-depth searches over the first positions of the position set. The
// total node count is a signature of the search: every build must give the
// same number, and a UCI session ("ucinewgame", "position fen ...",
// "go depth N" per position, default options) adds up to it too.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/silent_search.h"
#include "search/driver.h"
#include "engine/game.h"
#include "search/state.h"

namespace {

const size_t POSITION_COUNT = 30;
const uint32_t HASH_MB = 32;  // the programs' default, so the counts match theirs

std::vector<std::string> loadPositions() {
    std::vector<std::string> fens;
    std::ifstream in(std::string(VASKOR_DATA_DIR) + "/positions.fen");
    std::string line;
    while (fens.size() < POSITION_COUNT && std::getline(in, line))
        if (!line.empty()) fens.push_back(line);
    return fens;
}

double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One fixed-depth search from a fresh game; returns its node count. The
// wall-clock and processor time of the search are added to the totals.
uint64_t searchPosition(SilentEngine& engine, const std::string& fen, int depth, double* seconds,
                        double* cpuSeconds) {
    engine.newGame();
    if (!engine.setPosition(fen.c_str())) return 0;
    SearchLimits limits;
    limits.mode = LimitMode::Depth;
    limits.depth = depth;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = processCpuSeconds();
    engine.go(limits, false, engine.listener);
    *cpuSeconds += processCpuSeconds() - cpuStart;
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return engine.searchedNodes();
}

void BM_SearchFixedDepth(benchmark::State& state) {
    static SilentEngine* engine = nullptr;
    if (!engine) {
        engine = new SilentEngine();
        engine->initTables(HASH_MB);
    }
    const std::vector<std::string> fens = loadPositions();
    const int depth = int(state.range(0));
    uint64_t signature = 0;
    uint64_t allNodes = 0;
    double allSeconds = 0;
    double allCpuSeconds = 0;
    for (auto _ : state) {
        double seconds = 0;
        uint64_t nodes = 0;
        for (const std::string& fen : fens)
            nodes += searchPosition(*engine, fen, depth, &seconds, &allCpuSeconds);
        state.SetIterationTime(seconds);  // the searches only, not the table clearing
        signature = nodes;
        allNodes += nodes;
        allSeconds += seconds;
    }
    state.counters["positions"] = double(fens.size());
    state.counters["nodes"] = double(signature);
    state.counters["nps"] = allSeconds > 0 ? double(allNodes) / allSeconds : 0.0;
    // On a shared machine the processor time gives the steadier speed.
    state.counters["cpu_nps"] = allCpuSeconds > 0 ? double(allNodes) / allCpuSeconds : 0.0;
    state.SetLabel("signature " + std::to_string(signature));
}

BENCHMARK(BM_SearchFixedDepth)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
