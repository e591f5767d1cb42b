#include "core/table_memory.h"

#include <cstring>

#include "core/platform.h"

namespace {

const size_t CACHE_LINE_BYTES = 64;
const size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// Tables from this size on take whole large pages.
const size_t LARGE_TABLE_BYTES = size_t(1) << 20;

inline size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* allocateTableMemory(size_t bytes) {
    if (bytes >= LARGE_TABLE_BYTES) {
        const size_t size = roundUp(bytes, HUGE_PAGE_BYTES);
        return size < bytes ? nullptr : mapLargeTable(size);
    }
    const size_t size = roundUp(bytes == 0 ? 1 : bytes, CACHE_LINE_BYTES);
    void* block = allocateAligned(CACHE_LINE_BYTES, size);
    if (block) memset(block, 0, size);
    return block;
}

void freeTableMemory(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= LARGE_TABLE_BYTES)
        unmapLargeTable(block, roundUp(bytes, HUGE_PAGE_BYTES));
    else
        freeAligned(block);
}
