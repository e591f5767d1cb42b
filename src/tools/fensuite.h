// The FEN check suite and the set-up and generation timing run ("-testsee").
#pragma once

class Engine;

// Checks every line for a well-formed FEN record (a pawn on the first or last
// rank is refused too) and lists the invalid ones. 0 when the file cannot be
// opened (nothing printed), else 1.
int checkFenSuite(Engine& engine, const char* path);

// Sets up every position found before a "bm" and generates its moves with
// their long algebraic texts, then prints the time and the rate per line.
// 0 when the file cannot be opened (nothing printed), else 1.
int seeTest(Engine& engine, const char* path);
