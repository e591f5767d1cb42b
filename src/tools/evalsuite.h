// The evaluation suite: the static evaluation of every position of a file,
// and the number of evaluations per second.
#pragma once

class Engine;

// 0 when the file cannot be opened (nothing printed), else 1 after the summary.
int evalSuite(Engine& engine, const char* path);
