// Process entry: platform text, processor check, command-line tools, and
// otherwise the interactive mode.
#include <cpuid.h>

#include <cstdio>
#include <cstring>

#include "board/perft.h"
#include "book/builder.h"
#include "core/console.h"
#include "protocol/session.h"
#include "tools/dispatch.h"

namespace {

const char* const VERSION = "1.7";

// "Built on Mon dd yyyy at hh:mm:ss" from the compiler's date, whose day is
// padded with a blank for days below 10.
void printBuildLine() {
    char month[4] = {0};
    int day = 0, year = 0;
    sscanf(__DATE__, "%3s %d %d", month, &day, &year);
    printf("Built on %s %d %d at %s\n", month, day, year, __TIME__);
}

void printUsage() {
    printf("Vaskor %s (%s) by Orlemund\n", VERSION, platformName);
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
}

#if defined(VASKOR_HW_POPCNT)
bool processorHasPopcount() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax == 0) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (ecx >> 23) & 1;
}
#endif

typedef int (*PerftToolFunction)(const char*, const char*);

// "-perft <depth>" or "-perft <depth> -fen <fen>"; -1 when the arguments do not fit.
int runPerftTool(int argc, char** argv, PerftToolFunction tool) {
    if (argc == 3) return tool(argv[2], nullptr);
    if (argc == 5 && strcmp(argv[3], "-fen") == 0) return tool(argv[2], argv[4]);
    return -1;
}

// Runs the tool named by the arguments; -1 when none applies.
int dispatchTool(int argc, char** argv) {
    const char* name = argv[1];
    if (strcmp(name, "-help") == 0) {
        printUsage();
        return 1;
    }
    if (strcmp(name, "-perftd") == 0) return runPerftTool(argc, argv, perftDetailedTool);
    if (strcmp(name, "-perft") == 0) return runPerftTool(argc, argv, perftTool);
    if (strcmp(name, "-divide") == 0) return runPerftTool(argc, argv, divideTool);
    int suite = dispatchSuiteTool(argc, argv);
    if (suite >= 0) return suite;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__i386__)
    strcpy(platformName, "32 bits");
#else
    strcpy(platformName, "64 bits");
#endif
#if defined(VASKOR_HW_POPCNT)
    if (!processorHasPopcount()) {
        printf("Hardware popcount not supported : use vaskor-%d%d-linux-64.exe\n", 1, 7);
        return 0;
    }
#endif
    if (argc > 1) {
        // The book builder goes on into the interactive mode when it is done.
        if (argc == 6 && strcmp(argv[1], "-buildbook") == 0) {
            buildBookTool(argv[2], argv[3], argv[4], argv[5]);
        } else {
            int status = dispatchTool(argc, argv);
            if (status >= 0) return status;
        }
    }
    return runInteractive();
}
