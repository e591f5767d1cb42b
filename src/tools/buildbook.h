// The "-buildbook" command-line tool.
#pragma once

#include "engine/engine.h"

// Tables with a 32 MB hash, a new game, then the book built into the engine's
// book and written, with the depth and count read as decimal numbers.
int buildBookTool(Engine& engine, const char* pgnPath, const char* bookPath, const char* depthText,
                  const char* countText);
