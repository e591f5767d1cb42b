// Book building over the data folder's game collection (the "-buildbook" work
// without the table set-up): PGN reading, line merging, replay, sorting, writing.
// The repository's tests/data holds 300 games; configure with VASKOR_DATA_DIR
// naming the full collection for a long run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "board/bitboard.h"
#include "book/book.h"
#include "book/builder.h"

namespace {

void BM_BuildBook(benchmark::State& state) {
    static OpeningBook* openingBook = new OpeningBook();
    initBoardTables();
    const std::string pgn = std::string(VASKOR_DATA_DIR) + "/games.pgn";
    const std::string book = "/tmp/vaskor_bench_book.bin";
    const int depth = int(state.range(0));
    const int minCount = int(state.range(1));
    long bytes = 0;
    for (auto _ : state) {
        openingBook->empty();
        if (buildBook(*openingBook, pgn.c_str(), book.c_str(), depth, minCount) != 1) {
            state.SkipWithError("games.pgn not found");
            break;
        }
    }
    if (FILE* f = fopen(book.c_str(), "rb")) {
        fseek(f, 0, SEEK_END);
        bytes = ftell(f);
        fclose(f);
    }
    state.counters["positions"] = double(openingBook->count);
    state.counters["fileBytes"] = double(bytes);
    openingBook->empty();
    remove(book.c_str());
}

}  // namespace

BENCHMARK(BM_BuildBook)->Args({20, 2})->Args({20, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
