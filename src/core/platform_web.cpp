// The platform layer of the web build (Emscripten), beside the clock and the
// aligned memory of platform_posix.cpp. Standard input is what the page sends
// the engine's worker: its script hands each line in through vaskor_input.
// The large tables come from the heap, which the browser gives zero-filled
// only once.
#if defined(__EMSCRIPTEN__)

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/platform.h"

#include <cstdint>

#if PLATFORM_HAS_THREADS
#include <condition_variable>
#include <mutex>
#endif

namespace {

// Input that arrived and is not read yet, in a ring of fixed size: taking a
// line in the middle of a search allocates nothing. A line that does not fit
// is refused, and the script sends it again once the engine has read on.
const int INPUT_RING_BYTES = 1 << 20;

struct InputQueue {
    char ring[INPUT_RING_BYTES];
    int head = 0;      // the next byte to read
    int count = 0;     // the bytes queued
    int newlines = 0;  // the newlines among them: the whole lines queued
    bool ended = false;
#if PLATFORM_HAS_THREADS
    // The script's thread queues, the engine's reader thread takes.
    std::mutex mutex;
    std::condition_variable arrived;
#endif

    bool lineQueued() const { return newlines > 0 || ended; }

    int take(char* buffer, int size) {
        int got = count < size ? count : size;
        for (int i = 0; i < got; i++) {
            buffer[i] = ring[head];
            if (buffer[i] == '\n') newlines--;
            head = (head + 1) % INPUT_RING_BYTES;
        }
        count -= got;
        return got;
    }

    bool put(const char* text, int length) {
        if (ended) return true;  // nobody reads any more
        if (length > INPUT_RING_BYTES - count) return false;
        int tail = (head + count) % INPUT_RING_BYTES;
        for (int i = 0; i < length; i++) {
            ring[tail] = text[i];
            if (text[i] == '\n') newlines++;
            tail = (tail + 1) % INPUT_RING_BYTES;
        }
        count += length;
        return true;
    }
};

InputQueue input;

#if !PLATFORM_HAS_THREADS
// How often a search gives the browser its turn to deliver messages. Each
// turn costs a few milliseconds (a browser holds a zero timeout back that
// long), so it is not taken at every input check.
const double YIELD_INTERVAL_MS = 40.0;
double lastYieldMs = 0.0;

// Suspends the program (its stack saved by Asyncify) until the script hands
// in input and wakes it.
EM_JS(void, sleepUntilInput, (), {
    Asyncify.handleSleep(function(wakeUp) { Module["vaskorWakeUp"] = wakeUp; });
});
#endif

}  // namespace

extern "C" {

// Queues the `length` bytes of `text` as standard input. 0 when they do not
// fit now: the script keeps them and tries again.
EMSCRIPTEN_KEEPALIVE int vaskor_input(const char* text, int length) {
#if PLATFORM_HAS_THREADS
    std::lock_guard<std::mutex> lock(input.mutex);
    if (!input.put(text, length)) return 0;
    input.arrived.notify_all();
    return 1;
#else
    return input.put(text, length) ? 1 : 0;
#endif
}

// Ends standard input: what is queued is still read, then the end.
EMSCRIPTEN_KEEPALIVE void vaskor_input_end() {
#if PLATFORM_HAS_THREADS
    std::lock_guard<std::mutex> lock(input.mutex);
    input.ended = true;
    input.arrived.notify_all();
#else
    input.ended = true;
#endif
}

}  // extern "C"

int readInput(int fd, char* buffer, int size) {
    if (fd != STANDARD_INPUT) {
        ssize_t got = ::read(fd, buffer, size_t(size));
        return got < 0 ? -1 : int(got);
    }
#if PLATFORM_HAS_THREADS
    std::unique_lock<std::mutex> lock(input.mutex);
    input.arrived.wait(lock, [] { return input.count > 0 || input.ended; });
#else
    while (input.count == 0 && !input.ended) sleepUntilInput();
#endif
    return input.take(buffer, size);
}

bool isRegularFile(int fd) {
    if (fd == STANDARD_INPUT) return false;
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

#if !PLATFORM_HAS_THREADS
bool inputLineQueued(int fd) {
    if (fd != STANDARD_INPUT) return true;
    double now = emscripten_get_now();
    if (now - lastYieldMs >= YIELD_INTERVAL_MS) {
        emscripten_sleep(0);
        lastYieldMs = emscripten_get_now();
    }
    return input.lineQueued();
}

void waitForInputLine(int fd) {
    if (fd != STANDARD_INPUT) return;
    while (!input.lineQueued()) sleepUntilInput();
}
#endif

void* mapLargeTable(size_t bytes) {
    void* block = aligned_alloc(64, bytes);
    if (block) memset(block, 0, bytes);
    return block;
}

void unmapLargeTable(void* block, size_t) { free(block); }

// The browser does not say; a table it cannot grow its memory for is refused
// by the allocation, and the table is halved until it fits.
size_t freeMemoryBytes() { return SIZE_MAX; }

#endif  // __EMSCRIPTEN__
