// The command-line tools "-perft", "-perftd" and "-divide".
#pragma once

#include "engine/engine.h"

// `fen` may be null (the start position).
int perftTool(Engine& engine, const char* depthText, const char* fen);
int perftDetailedTool(Engine& engine, const char* depthText, const char* fen);
int divideTool(Engine& engine, const char* depthText, const char* fen);
