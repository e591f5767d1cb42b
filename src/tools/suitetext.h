// Line reading and rate arithmetic shared by the suite tools.
#pragma once

#include <cstdio>

// Room for one suite line: 255 characters and the terminating NUL.
const int SUITE_LINE_SIZE = 256;

// Reads the next line (at most 255 characters, the line break kept).
// False at end of file.
bool readSuiteLine(FILE* file, char* line);

// Lines of length 0 or 1 (an empty line, a lone line break) carry nothing.
bool isBlankSuiteLine(const char* line);

// Replaces every byte whose value as a signed char is 31 or less (control
// characters, the line break, bytes of 128 and above) by a space.
void blankControlCharacters(char* line);

// count * scale / elapsed, computed wide and truncated through single
// precision; an elapsed time of 0 counts as 16 ms, and the result saturates
// at the int range instead of overflowing.
int suiteRate(double count, double scale, double elapsedUs);
