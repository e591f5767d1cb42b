#include "tools/evalsuite.h"

#include <cstdio>

#include "board/fen.h"
#include "engine/engine.h"
#include "eval/evaluate.h"
#include "core/console.h"
#include "tools/suitetext.h"

int evalSuite(Engine& engine, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    timeval start = currentTime();
    unsigned lineCount = 0;
    char line[SUITE_LINE_SIZE];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        blankControlCharacters(line);
        engine.clearHash();
        if (engine.setPosition(line)) printf("%s ; eval %d\n", line, engine.evaluate());
        lineCount++;
    }
    fclose(file);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printf("\nTime : %s\n", clock);
    printf("Speed : %d eval/s\n", suiteRate(double(lineCount), 1000000.0, elapsed));
    return 1;
}
