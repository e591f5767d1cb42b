// What differs between the systems the programs run on: the wall clock, raw
// reads of the input, the memory of the large tables and the processor check.
// Everything else in the engine is written once for all of them. The bit
// primitives, which must inline, are in core/bits.h.
#pragma once

#include <sys/time.h>  // timeval; MinGW has it as well

#include <cstddef>

// The descriptor of standard input.
const int STANDARD_INPUT = 0;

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

// Whether the processor has the population-count instruction that the
// hardware-count program is built to use.
bool processorHasPopcount();
