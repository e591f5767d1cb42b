// What differs between the systems the programs run on: the wall clock, raw
// reads of the input, the memory of the large tables and the processor check.
// Everything else in the engine is written once for all of them. The bit
// primitives, which must inline, are in core/bits.h.
#pragma once

#include <sys/time.h>  // timeval; MinGW has it as well

#include <cstddef>

// The descriptor of standard input.
const int STANDARD_INPUT = 0;

// Whether the program may start threads of its own: everywhere but the web
// build without shared memory, which runs in the one thread of its Web
// Worker. There the input reader has no thread of its own, and the input
// that arrives by messages is seen only while the program gives the browser
// a moment (inputLineQueued and readInput do).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define PLATFORM_HAS_THREADS 0
#else
#define PLATFORM_HAS_THREADS 1
#endif

// The wall clock, to microseconds; only differences between two readings mean
// anything.
timeval currentTime();

// Up to `size` bytes of `fd` into `buffer`, as they come, without any line-end
// translation; waits for at least one. The count read, 0 at the end of input,
// -1 on a read error.
int readInput(int fd, char* buffer, int size);
// True when `fd` is a regular file (its bytes are all there: a read never
// waits for input to arrive).
bool isRegularFile(int fd);

#if !PLATFORM_HAS_THREADS
// True when a whole line of `fd` (or its end) has arrived, so that reading
// it byte by byte never waits. Gives the browser a moment to deliver what
// was sent, now and then (not at every call: each costs milliseconds).
bool inputLineQueued(int fd);
// Waits, giving the browser its turn, until inputLineQueued(fd).
void waitForInputLine(int fd);
#endif

// Zero-filled memory of `bytes` (a multiple of 2 MB) straight from the system,
// at least cache-line aligned (on 2 MB boundaries where large pages are asked
// for as a hint), in large pages where the system grants them and in normal
// pages otherwise, silently. Null when out of memory. Release it with
// unmapLargeTable and the same `bytes`.
void* mapLargeTable(size_t bytes);
void unmapLargeTable(void* block, size_t bytes);
// Memory of `bytes` (a multiple of `alignment`) starting on a multiple of
// `alignment`, uninitialised; null when out of memory. Release it with
// freeAligned.
void* allocateAligned(size_t alignment, size_t bytes);
void freeAligned(void* block);

// The memory this process could still take now, in bytes: what the system
// has free (Linux: MemAvailable), held under the process's address-space
// limit and its control group's limit where they are set. SIZE_MAX when the
// system does not say.
size_t freeMemoryBytes();

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The memory a control group (version 2, its folder under /sys/fs/cgroup)
// leaves its processes: its limit less what it holds, the file cache it
// would hand back under pressure not counted. SIZE_MAX when it sets no limit.
size_t controlGroupFreeBytes(const char* folder);
#endif

// Whether the processor has the population-count instruction that the
// hardware-count program is built to use.
bool processorHasPopcount();
