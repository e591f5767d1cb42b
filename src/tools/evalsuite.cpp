#include "tools/evalsuite.h"

#include <cstdio>

#include "board/fen.h"
#include "eval/evaluate.h"
#include "search/game.h"
#include "core/console.h"
#include "tools/suitetext.h"

int evalSuite(Search& s, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    timeval start = currentTime();
    unsigned lineCount = 0;
    char line[SUITE_LINE_SIZE];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        blankControlCharacters(line);
        s.tt->clear();
        if (setPositionFromFEN(s, line)) printf("%s ; eval %d\n", line, s.eval.evaluate(s.pos, -32000, 32000));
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
