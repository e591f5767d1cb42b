#include "tools/buildbook.h"

#include <cstdlib>

#include "book/builder.h"
#include "engine/options.h"

int buildBookTool(Engine& engine, const char* pgnPath, const char* bookPath, const char* depthText,
                  const char* countText) {
    engine.initTables(DEFAULT_HASH_MB);
    engine.newGame();
    return buildBook(engine.book(), pgnPath, bookPath, int(strtol(depthText, nullptr, 10)),
                     int(strtol(countText, nullptr, 10)));
}
