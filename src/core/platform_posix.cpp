// The platform layer on Linux and the other POSIX systems. The web build
// (Emscripten) takes the clock and aligned memory from here; its input and
// its tables are in platform_web.cpp.
#if !defined(_WIN32)

#include "core/platform.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

timeval currentTime() {
    timeval now;
    gettimeofday(&now, nullptr);
    return now;
}

#if !defined(__EMSCRIPTEN__)

namespace {

const size_t HUGE_PAGE_BYTES = size_t(2) << 20;

}  // namespace

int readInput(int fd, char* buffer, int size) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, size_t(size));
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? -1 : int(got);
    }
}

bool isRegularFile(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A private mapping (zero-filled by the system, page by page as it is first
// touched) trimmed to start and end on 2 MB boundaries.
void* mapLargeTable(size_t size) {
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
#if defined(MADV_HUGEPAGE)
    madvise(block, size, MADV_HUGEPAGE);  // a request; the table works the same without
#endif
    return block;
}

void unmapLargeTable(void* block, size_t bytes) { munmap(block, bytes); }

#endif  // !__EMSCRIPTEN__

void* allocateAligned(size_t alignment, size_t bytes) { return aligned_alloc(alignment, bytes); }

void freeAligned(void* block) { free(block); }

#endif  // !_WIN32
