#include "core/table_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

const size_t CACHE_LINE_BYTES = 64;
const size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// Tables from this size on take whole large pages.
const size_t LARGE_TABLE_BYTES = size_t(1) << 20;

inline size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A private mapping (zero-filled by the system, page by page as it is first
// touched) trimmed to start and end on 2 MB boundaries.
void* mapAligned(size_t size) {
    const size_t span = size + HUGE_PAGE_BYTES;
    if (span < size) return nullptr;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (first + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    const size_t head = size_t(start - first);
    if (head) munmap(raw, head);
    if (span - head > size) munmap(reinterpret_cast<void*>(start + size), span - head - size);
    void* block = reinterpret_cast<void*>(start);
    madvise(block, size, MADV_HUGEPAGE);  // a request; the table works the same without
    return block;
}

}  // namespace

void* allocateTableMemory(size_t bytes) {
    if (bytes >= LARGE_TABLE_BYTES) {
        const size_t size = roundUp(bytes, HUGE_PAGE_BYTES);
        return size < bytes ? nullptr : mapAligned(size);
    }
    const size_t size = roundUp(bytes == 0 ? 1 : bytes, CACHE_LINE_BYTES);
    void* block = aligned_alloc(CACHE_LINE_BYTES, size);
    if (block) memset(block, 0, size);
    return block;
}

void freeTableMemory(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= LARGE_TABLE_BYTES)
        munmap(block, roundUp(bytes, HUGE_PAGE_BYTES));
    else
        free(block);
}
