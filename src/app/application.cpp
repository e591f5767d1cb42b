#include "app/application.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/linereader.h"
#include "core/platform.h"
#include "core/version.h"
#include "protocol/report_text.h"
#include "protocol/session.h"
#include "tools/buildbook.h"
#include "tools/dispatch.h"
#include "tools/perft_tools.h"

namespace {

// "Built on Mon dd yyyy at hh:mm:ss" from the compiler's date, whose day is
// padded with a blank for days below 10.
void printBuildLine() {
    char month[4] = {0};
    int day = 0, year = 0;
    sscanf(__DATE__, "%3s %d %d", month, &day, &year);
    printf("Built on %s %d %d at %s\n", month, day, year, __TIME__);
}

void printUsage() {
    printf("%s %s (%s) by %s\n", version::ENGINE_NAME, version::NUMBER, version::PLATFORM,
           version::AUTHOR);
    printBuildLine();
#if defined(VASKOR_HW_POPCNT)
    printf("Popcount instruction enable\n");
#endif
    printf("\n");
    printf("Vaskor -testsuite <filename.epd> <time>\n");
    printf("Vaskor -perftsuite <filename.epd> <depth>\n");
    printf("Vaskor -perft <depth>\n");
    printf("Vaskor -perft <depth> -fen \"<fen-string>\"\n");
    printf("Vaskor -perftd <depth>\n");
    printf("Vaskor -perftd <depth> -fen \"<fen-string>\"\n");
    printf("Vaskor -divide <depth>\n");
    printf("Vaskor -divide <depth> -fen \"<fen-string>\"\n");
    printf("Vaskor -buildbook <file.pgn> <file.bin> <depth> <count>\n");
    printf("Vaskor -bench\n");
}

typedef int (*PerftToolFunction)(Engine&, const char*, const char*);

// "-perft <depth>" or "-perft <depth> -fen <fen>"; -1 when the arguments do not fit.
int runPerftTool(Engine& engine, int argc, char** argv, PerftToolFunction tool) {
    if (argc == 3) return tool(engine, argv[2], nullptr);
    if (argc == 5 && strcmp(argv[3], "-fen") == 0) return tool(engine, argv[2], argv[4]);
    return -1;
}

}  // namespace

int Application::run(int argc, char** argv) {
#if defined(VASKOR_HW_POPCNT)
    if (!processorHasPopcount()) {
        printf("Hardware popcount not supported : use %s\n", version::PLAIN_64_PROGRAM);
        return 0;
    }
#endif
    if (argc > 1) {
        // The book builder goes on into the interactive mode when it is done.
        if (argc == 6 && strcmp(argv[1], "-buildbook") == 0) {
            buildBookTool(engine, argv[2], argv[3], argv[4], argv[5]);
        } else {
            int status = runTool(argc, argv);
            if (status >= 0) return status;
        }
    }
    return runInteractive();
}

// Runs the tool named by the arguments; -1 when none applies.
int Application::runTool(int argc, char** argv) {
    const char* name = argv[1];
    if (strcmp(name, "-help") == 0) {
        printUsage();
        return 1;
    }
    if (strcmp(name, "-perftd") == 0) return runPerftTool(engine, argc, argv, perftDetailedTool);
    if (strcmp(name, "-perft") == 0) return runPerftTool(engine, argc, argv, perftTool);
    if (strcmp(name, "-divide") == 0) return runPerftTool(engine, argc, argv, divideTool);
    if (strcmp(name, "-bench") == 0 && argc == 2) {
        engine.prepareTool();
        printBenchReport(runBench(engine));
        engine.freeTables();
        return 1;
    }
    // The form match runners and testing frameworks run: the same report,
    // then the figures again on the last line, where they read them.
    if (strcmp(name, "bench") == 0 && argc == 2) {
        engine.prepareTool();
        const BenchResult result = runBench(engine);
        printBenchReport(result);
        printf("%llu nodes %llu nps\n", (unsigned long long)result.nodes,
               (unsigned long long)result.nodesPerSecond());
        engine.freeTables();
        return 0;
    }
    return dispatchSuiteTool(engine, argc, argv);
}

int Application::runInteractive() {
    // Standard input is read from here on, by the reader's own thread.
    LineReader input(STANDARD_INPUT);
    ProtocolSession session(engine, &input);
    engine.resetBookChoice();
    setvbuf(stdout, nullptr, _IONBF, 0);
    printLine("%s %s (%s) by %s", version::ENGINE_NAME, version::NUMBER, version::PLATFORM,
              version::AUTHOR);

    while (!session.quitRequested()) {
        input.read();
        session.dispatchLine(input.line());
    }

    session.quitReset();
    engine.freeTables();
    return 1;
}
