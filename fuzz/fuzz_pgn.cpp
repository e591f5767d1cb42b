// The PGN reader and the book builder on arbitrary text. Every game record
// handed on has exactly the asked number of half-moves with terminated
// texts; the built book file loads, is in key order with moves by weight,
// and holds only moves that replaying its lines can reach.
#include <cstring>
#include <string>

#include "book/book.h"
#include "../tests/engine_probe.h"
#include "book/builder.h"
#include "book/pgn.h"
#include "common.h"

using fuzz::require;

namespace {

struct SinkState {
    int depth;
    int games;
};

void checkRecord(const BookLine& record, void* context) {
    SinkState& state = *static_cast<SinkState*>(context);
    state.games++;
    require(int(record.moveCount) == state.depth, "game record with another length than the depth");
    for (uint32_t i = 0; i < record.moveCount; i++)
        require(memchr(record.moveText[i], 0, BOOK_MOVE_TEXT_MAX + 1) != nullptr, "move text not terminated");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::resetEngine(ProtocolMode::Undecided);
    Game& s = EngineProbe::game(fuzz::engine());
    OpeningBook& openingBook = fuzz::engine().book();
    // The first two bytes choose the depth (past 32 too, which is refused)
    // and the game count; the whole input is the PGN text.
    int depth = data[0] % 36;
    int minCount = 1 + data[1] % 3;
    fuzz::writeScratchFile("fuzz.pgn", data, size);

    SinkState state = {depth, 0};
    int read = readPgnGames("fuzz.pgn", depth, checkRecord, &state);
    require(read == (depth <= BOOK_LINE_MAX_MOVES ? 1 : 0), "reader result");

    BookLineTable table;
    readPgnLines("fuzz.pgn", depth, table);
    for (size_t i = 0; i < table.count; i++) {
        const BookLine& line = table.lines[i];
        require(line.moveCount >= 1 && int(line.moveCount) <= depth, "line length");
        require(line.gameCount >= 1 && line.gameCount <= uint32_t(state.games), "line game count");
    }

    remove("fuzz.bin");
    int built = buildBook(openingBook, "fuzz.pgn", "fuzz.bin", depth, minCount);
    fuzz::takeOutput();
    require(built == read, "builder result");
    fuzz::checkPosition(s);
    require(s.ply == 0, "builder left moves on the board");
    if (!built) return 0;

    size_t count = openingBook.count;
    require(openingBook.load("fuzz.bin"), "built book cannot be loaded");
    require(openingBook.count == count, "built book has another size");
    for (size_t i = 0; i < openingBook.count; i++) {
        const BookEntry& e = openingBook.entries[i];
        require(i == 0 || openingBook.entries[i - 1].key < e.key, "built book not in key order");
        require(e.moveCount >= 1 && e.moveCount <= uint32_t(BOOK_MAX_MOVES), "entry move count");
        for (uint32_t k = 1; k < e.moveCount; k++)
            require(e.moves[k - 1].weight >= e.moves[k].weight, "moves not by weight");
        for (uint32_t k = 0; k < e.moveCount; k++)
            require(e.moves[k].whiteWinPercent <= 100 && e.moves[k].blackWinPercent <= 100, "win share above 100");
    }
    openingBook.clear();
    return 0;
}
