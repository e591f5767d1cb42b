#include "tools/dispatch.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "tools/evalsuite.h"
#include "tools/fensuite.h"
#include "tools/perftsuite.h"
#include "tools/selfplay.h"
#include "tools/testsuite.h"

namespace {

typedef int (*SuiteFunction)(Engine&, const char*);

// Hash, tables and a new game, the tool, then the tables freed.
int runPreparedTool(Engine& engine, const char* path, SuiteFunction tool) {
    engine.prepareTool();
    tool(engine, path);
    engine.freeTables();
    return 1;
}

}  // namespace

int dispatchSuiteTool(Engine& engine, int argc, char** argv) {
    if (argc < 2) return -1;
    const char* name = argv[1];
    if (strcmp(name, "-testsuite") == 0) {
        if (argc == 3) return runTestSuite(engine, argv[2], 5.0);
        if (argc == 4) return runTestSuite(engine, argv[2], atof(argv[3]));
        return -1;
    }
    if (strcmp(name, "-perftsuite") == 0) {
        if (argc == 3) return runPerftSuite(engine, argv[2], 1);
        if (argc == 4) return runPerftSuite(engine, argv[2], readNumber(argv[3]));
        return -1;
    }
    if (strcmp(name, "-selfplay") == 0) {
        if (argc != 6) return -1;
        const int first = readNumber(argv[3]), count = readNumber(argv[4]), nodes = readNumber(argv[5]);
        if (first < 0 || count < 1 || nodes < 1) return -1;
        engine.prepareTool();
        const int status = runSelfPlay(engine, argv[2], first, count, uint64_t(nodes));
        engine.freeTables();
        return status;
    }
    if (argc != 3) return -1;
    if (strcmp(name, "-evalsuite") == 0) return runPreparedTool(engine, argv[2], evalSuite);
    if (strcmp(name, "-checkfensuite") == 0) return runPreparedTool(engine, argv[2], checkFenSuite);
    if (strcmp(name, "-testsee") == 0) return runPreparedTool(engine, argv[2], seeTest);
    return -1;
}
