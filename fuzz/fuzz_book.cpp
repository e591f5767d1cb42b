// The book loader on arbitrary bytes. A file is taken only with the magic,
// the loaded book keeps at most 16 moves per position and one entry per key,
// a probe only returns a stored move, and a search never plays a book move
// that is not legal. Written back and loaded again, the book keeps its size.
#include <cstring>
#include <string>

#include "board/movetext.h"
#include "../tests/engine_probe.h"
#include "book/book.h"
#include "common.h"
#include "search/driver.h"

using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetEngine(ProtocolMode::Undecided);
    fuzz::searchNodeCap = 400;
    Game& s = EngineProbe::game(fuzz::engine());
    OpeningBook& openingBook = fuzz::engine().book();
    fuzz::writeScratchFile("fuzz.bin", data, size);
    bool loaded = openingBook.load("fuzz.bin");
    require(loaded == (size >= 4 && memcmp(data, "BOOK", 4) == 0), "book accepted without its magic");
    require(openingBook.enabled && openingBook.plyLimit == 20, "book settings after loading");
    for (size_t i = 0; i < openingBook.count; i++) {
        const BookEntry& e = openingBook.entries[i];
        require(e.moveCount <= uint32_t(BOOK_MAX_MOVES), "more than 16 moves in an entry");
        for (size_t j = i + 1; j < openingBook.count && j < i + 64; j++)
            require(openingBook.entries[j].key != e.key, "two entries with one key");
    }
    size_t count = openingBook.count;

    // A short game from the book: every move played must be legal.
    SearchLimits limits;
    limits.mode = LimitMode::Depth;
    limits.depth = 1;
    for (int ply = 0; ply < 8; ply++) {
        std::vector<Move> legal = fuzz::legalMoves(s.pos);
        Move probed = openingBook.probe(s.pos, s.ply);
        if (probed != MOVE_NONE) {
            bool stored = false;
            for (size_t i = 0; i < openingBook.count && !stored; i++)
                if (openingBook.entries[i].key == s.pos.key)
                    for (uint32_t k = 0; k < openingBook.entries[i].moveCount; k++)
                        stored |= openingBook.entries[i].moves[k].move == probed;
            require(stored, "probe returned a move that is not stored for the position");
        }
        if (legal.empty()) break;
        uint32_t plyBefore = s.ply;
        fuzz::engine().go(limits, false, fuzz::session());
        require(!fuzz::engine().searching(), "search still running");
        if (s.ply == plyBefore) break;
        Move played = s.moves[s.ply - 1].move;
        bool isLegal = false;
        for (Move m : legal) isLegal |= m == played;
        require(isLegal, "a search played an illegal (book) move");
        fuzz::checkPosition(s);
    }

    // Sorted, written and loaded again.
    openingBook.sort();
    for (size_t i = 1; i < openingBook.count; i++)
        require(openingBook.entries[i - 1].key < openingBook.entries[i].key, "book not in key order");
    FILE* file = fopen("rewritten.bin", "wb");
    require(file != nullptr, "rewritten book");
    require(openingBook.write(file), "book write failed");
    fclose(file);
    require(openingBook.load("rewritten.bin"), "rewritten book refused");
    require(openingBook.count == count, "rewritten book has another size");
    openingBook.clear();
    return 0;
}
