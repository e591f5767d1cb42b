#include "core/table_memory.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

const size_t CACHE_LINE_BYTES = 64;
const size_t HUGE_PAGE_BYTES = size_t(2) << 20;

inline size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* allocateTableMemory(size_t bytes) {
    const size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : CACHE_LINE_BYTES;
    const size_t size = roundUp(bytes == 0 ? 1 : bytes, alignment);
    if (size < bytes) return nullptr;  // the rounding overflowed
    void* block = aligned_alloc(alignment, size);
    if (!block) return nullptr;
    if (alignment == HUGE_PAGE_BYTES) madvise(block, size, MADV_HUGEPAGE);  // a hint; fine if refused
    memset(block, 0, size);
    return block;
}

void freeTableMemory(void* block) { free(block); }
