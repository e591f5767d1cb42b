// The platform layer on Windows (MinGW-w64).
#if defined(_WIN32)

#include "core/platform.h"

#include <io.h>
#include <windows.h>

#include <cstdint>
#include <malloc.h>

namespace {

// Large pages need the "Lock pages in memory" right in the process's token;
// enabling it fails quietly when the user does not hold it.
bool enableLargePages() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return enabled;
}

}  // namespace

timeval currentTime() {
    // The performance counter: steady and fine-grained, where the system
    // time moves in steps of up to 16 ms.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const int64_t ticks = int64_t(counter.QuadPart);
    const int64_t seconds = ticks / frequency;
    const int64_t micros = (ticks % frequency) * 1000000 / frequency;
    timeval now;
    now.tv_sec = long(seconds);
    now.tv_usec = long(micros);
    return now;
}

int readInput(int fd, char* buffer, int size) {
    HANDLE handle = HANDLE(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, DWORD(size), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // the writer has closed the pipe
    return int(got);
}

bool isRegularFile(int fd) {
    HANDLE handle = HANDLE(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

void* mapLargeTable(size_t bytes) {
    static const size_t largePage = enableLargePages() ? GetLargePageMinimum() : 0;
    if (largePage && bytes % largePage == 0) {
        void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (block) return block;
    }
    // Normal pages, zero-filled by the system as they are first touched.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapLargeTable(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

void* allocateAligned(size_t alignment, size_t bytes) { return _aligned_malloc(bytes, alignment); }

void freeAligned(void* block) { _aligned_free(block); }

size_t freeMemoryBytes() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return SIZE_MAX;
    // The physical memory free, and what is left of this process's address space.
    unsigned long long room = status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys
                                                                             : status.ullAvailVirtual;
    return room > SIZE_MAX ? SIZE_MAX : size_t(room);
}

#endif  // _WIN32
