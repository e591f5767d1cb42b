#include "tools/fensuite.h"

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "engine/engine.h"
#include "core/console.h"
#include "tools/suitetext.h"

int checkFenSuite(Engine&, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    printf("Check FEN suite : '%s'\n", path);
    unsigned lineCount = 0, validCount = 0;
    char line[SUITE_LINE_SIZE];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        blankControlCharacters(line);
        FenRecord record;
        if (scanFEN(line, record, FenCheck::Strict)) validCount++;
        else printf("Invalid FEN String : '%s'\n", line);
        lineCount++;
    }
    fclose(file);
    printf("Checked %u / %u valid FEN string\n", validCount, lineCount);
    return 1;
}

int seeTest(Engine& engine, const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) return 0;
    timeval start = currentTime();
    unsigned lineCount = 0;
    char line[SUITE_LINE_SIZE];
    char position[SUITE_LINE_SIZE];
    char moveText[16];
    MoveEntry moves[MAX_MOVES];
    while (readSuiteLine(file, line)) {
        if (isBlankSuiteLine(line)) continue;
        lineCount++;
        for (const char* p = line; p[0]; p++) {
            if (p[0] != 'b' || p[1] != 'm') continue;
            size_t length = size_t(p - line);
            memcpy(position, line, length);
            position[length] = 0;
            engine.clearHash();
            if (!engine.setPosition(position)) continue;
            int count = generateMoves(engine.position(), moves, sideInCheck(engine.position()));
            for (int i = 0; i < count; i++) moveToLongAlgebraic(moves[i].move, moveText);
        }
    }
    fclose(file);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printf("Time = %s\n", clock);
    printf("Speed : %d SEE/s\n", suiteRate(double(lineCount), 1000000.0, elapsed));
    return 1;
}
