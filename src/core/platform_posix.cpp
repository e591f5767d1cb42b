// The platform layer on Linux and the other POSIX systems. The web build
// (Emscripten) takes the clock and aligned memory from here; its input and
// its tables are in platform_web.cpp.
#if !defined(_WIN32)

#include "core/platform.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

timeval currentTime() {
    timeval now;
    gettimeofday(&now, nullptr);
    return now;
}

#if !defined(__EMSCRIPTEN__)

namespace {

const size_t HUGE_PAGE_BYTES = size_t(2) << 20;

// The number after `key` on a line of a small text file (as /proc/meminfo
// writes them), times `unit`; false when the file or the key is missing.
bool readKeyedNumber(const char* path, const char* key, size_t unit, size_t* out) {
    FILE* file = fopen(path, "r");
    if (!file) return false;
    char line[256];
    bool found = false;
    const size_t keyLength = strlen(key);
    while (!found && fgets(line, sizeof line, file)) {
        if (strncmp(line, key, keyLength) != 0) continue;
        char* end = nullptr;
        const unsigned long long value = strtoull(line + keyLength, &end, 10);
        found = end != line + keyLength;
        if (found) *out = value > SIZE_MAX / unit ? SIZE_MAX : size_t(value) * unit;
    }
    fclose(file);
    return found;
}

// The rest of the first line that starts with `key`, without its newline.
bool readKeyedText(const char* path, const char* key, char* out, size_t size) {
    FILE* file = fopen(path, "r");
    if (!file) return false;
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof line, file)) {
        if (strncmp(line, key, strlen(key)) != 0) continue;
        line[strcspn(line, "\n")] = '\0';
        snprintf(out, size, "%s", line + strlen(key));
        found = true;
    }
    fclose(file);
    return found;
}

}  // namespace

size_t controlGroupFreeBytes(const char* folder) {
    char path[640];
    size_t limit = 0, used = 0, activeFile = 0, inactiveFile = 0;
    snprintf(path, sizeof path, "%s/memory.max", folder);
    if (!readKeyedNumber(path, "", 1, &limit)) return SIZE_MAX;  // "max" (or no file): no limit
    snprintf(path, sizeof path, "%s/memory.current", folder);
    if (!readKeyedNumber(path, "", 1, &used)) return SIZE_MAX;
    // The group's use counts the files it has read and written, which the
    // system hands back as soon as memory runs short: only the rest is taken.
    snprintf(path, sizeof path, "%s/memory.stat", folder);
    readKeyedNumber(path, "active_file ", 1, &activeFile);
    readKeyedNumber(path, "inactive_file ", 1, &inactiveFile);
    const size_t cached = activeFile + inactiveFile;
    used = used > cached ? used - cached : 0;
    return limit > used ? limit - used : 0;
}

namespace {

// The room of the control group (version 2) this process is in, the one
// /proc/self/cgroup names ("0::/path").
size_t ownControlGroupFreeBytes() {
    char group[512];
    if (!readKeyedText("/proc/self/cgroup", "0::", group, sizeof group)) return SIZE_MAX;
    char folder[600];
    snprintf(folder, sizeof folder, "/sys/fs/cgroup%s", strcmp(group, "/") == 0 ? "" : group);
    return controlGroupFreeBytes(folder);
}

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

size_t freeMemoryBytes() {
    size_t room = SIZE_MAX;
    size_t value = 0;
    if (readKeyedNumber("/proc/meminfo", "MemAvailable:", 1024, &value)) room = value;
    struct rlimit limit;
    size_t pages = 0;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        readKeyedNumber("/proc/self/statm", "", size_t(sysconf(_SC_PAGESIZE)), &pages)) {
        const size_t mapped = pages;
        const size_t cap = size_t(limit.rlim_cur);
        const size_t left = cap > mapped ? cap - mapped : 0;
        if (left < room) room = left;
    }
    const size_t groupRoom = ownControlGroupFreeBytes();
    if (groupRoom < room) room = groupRoom;
    return room;
}

#endif  // !__EMSCRIPTEN__

void* allocateAligned(size_t alignment, size_t bytes) { return aligned_alloc(alignment, bytes); }

void freeAligned(void* block) { free(block); }

#endif  // !_WIN32
