// The suite tools' line handling on arbitrary files: perft suite, FEN check
// suite, SEE timing run, EPD test suite (searches bounded by a node limit)
// and evaluation suite. FUZZ_SUITE selects the tool of the build target.
#include <cstring>
#include <string>

#include "common.h"
#include "../tests/engine_probe.h"
#include "tools/evalsuite.h"
#include "tools/fensuite.h"
#include "tools/perftsuite.h"
#include "tools/testsuite.h"

using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::resetEngine(ProtocolMode::Undecided);
    Game& s = EngineProbe::game(fuzz::engine());
    fuzz::writeScratchFile("suite.epd", data, size);
    fuzz::searchNodeCap = 400;
#if FUZZ_SUITE == 1
    // The entries of every line are read as the suite reads them.
    for (const std::string& line : fuzz::splitLines(data, size)) {
        std::string text = line.substr(0, 255);
        static PerftSuiteLine entries;
        readPerftSuiteEntries(text.c_str(), entries);
        require(entries.entryCount >= 0 && entries.entryCount <= PERFT_SUITE_MAX_ENTRIES, "entry count");
        for (int i = 0; i < entries.entryCount; i++)
            require(memchr(entries.entries[i], 0, 256) != nullptr, "entry not terminated");
        for (int d = 0; d < 8; d++) {
            const char* expected = expectedPerftCount(entries, d);
            require(!expected || strlen(expected) < 256, "expected count");
        }
    }
    require(perftSuite(fuzz::engine(), "suite.epd", size % 2 ? 2 : 1) == 1, "perft suite result");
#elif FUZZ_SUITE == 2
    require(checkFenSuite(fuzz::engine(), "suite.epd") == 1, "FEN check suite result");
    require(seeTest(fuzz::engine(), "suite.epd") == 1, "SEE test result");
#elif FUZZ_SUITE == 3
    SearchLimits limits;
    limits.mode = LimitMode::Nodes;
    limits.nodes = 200;
    require(testSuite(fuzz::engine(), limits, "suite.epd") == 1, "test suite result");
    require(!fuzz::engine().reportsEveryBound(), "test suite mode left on");
#elif FUZZ_SUITE == 4
    require(evalSuite(fuzz::engine(), "suite.epd") == 1, "evaluation suite result");
#else
#error "FUZZ_SUITE selects the suite tool"
#endif
    fuzz::takeOutput();
    require(!fuzz::engine().searching(), "search still running");
    fuzz::checkPosition(s);
    return 0;
}
