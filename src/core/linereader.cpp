#include "core/linereader.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/platform.h"

// What the reader thread and the handling thread share. It belongs to both:
// the reader may still sit in a read when the LineReader is gone, so the
// last of the two to let go frees it.
struct LineReader::Channel {
    struct Slot {
        char text[LINE_BUFFER_SIZE];
        bool goesOn;
        bool endOfInput;
    };

    int fd = -1;
    bool regularFile = false;
    int readSize = LINE_BUFFER_SIZE;
    // Up while a line (or the end of input) is queued: the poll's look.
    std::atomic<bool> lineWaiting{false};
    std::atomic<int> owners{2};

    std::mutex mutex;
    std::condition_variable lineQueued;
    std::condition_variable slotFreed;
    // Guarded by mutex: the ring of queued lines, oldest at head.
    int head = 0;
    int count = 0;
    bool reading = false;    // the reader is in (or about to enter) a read
    bool abandoned = false;  // the LineReader is gone
    Slot slots[QUEUE_SLOTS];

    // The reader thread's own: bytes read but not yet handed on.
    char pending[LINE_BUFFER_SIZE];
    int pendingStart = 0;
    int pendingEnd = 0;
    bool inputEnded = false;
    bool readFailed = false;

    void run();
    bool fillPending();
    bool readPiece(Slot& slot);
    void release() {
        if (owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

// Makes sure a byte is pending, reading when none is. False at the end of
// input and on a read error (readFailed then says which).
bool LineReader::Channel::fillPending() {
    if (pendingStart < pendingEnd) return true;
    if (inputEnded) return false;
    int got = readInput(fd, pending, readSize);
    if (got <= 0) {
        inputEnded = true;
        readFailed = got < 0;
        return false;
    }
    pendingStart = 0;
    pendingEnd = got;
    return true;
}

// One piece exactly as fgets into a LINE_BUFFER_SIZE buffer gives it: up to
// and with the newline, or LINE_BUFFER_SIZE - 1 bytes. A carriage return
// right before a newline is no part of the line (a front end that ends its
// lines the Windows way): the pair reads as the newline alone, even where a
// piece boundary would fall between the two. False at the end of input and on
// a read error (a piece cut by an error is dropped, as fgets drops it).
bool LineReader::Channel::readPiece(Slot& slot) {
    if (inputEnded) return false;
    int length = 0;
    while (length < LINE_BUFFER_SIZE - 1) {
        if (!fillPending()) {
            if (readFailed) return false;
            break;
        }
        char c = pending[pendingStart++];
        // The look past the return waits for one more byte, which any line
        // ending in it needs before it is whole anyway.
        if (c == '\r' && fillPending() && pending[pendingStart] == '\n') continue;
        if (readFailed) return false;
        slot.text[length++] = c;
        if (c == '\n') break;
    }
    if (length == 0) return false;
    slot.text[length] = 0;
    slot.goesOn = length == LINE_BUFFER_SIZE - 1 && slot.text[length - 1] != '\n';
    char* newline = strchr(slot.text, '\n');
    if (newline) *newline = 0;
    return true;
}

void LineReader::Channel::run() {
    for (;;) {
        int tail;
        {
            std::unique_lock<std::mutex> lock(mutex);
            slotFreed.wait(lock, [this] { return abandoned || count < QUEUE_SLOTS; });
            if (abandoned) break;
            tail = (head + count) % QUEUE_SLOTS;
            reading = true;
        }
        // The slot past the queued ones is the reader's until it is counted.
        Slot& slot = slots[tail];
        slot.endOfInput = !readPiece(slot);
        std::lock_guard<std::mutex> lock(mutex);
        reading = false;
        count++;
        lineWaiting.store(true, std::memory_order_relaxed);
        lineQueued.notify_one();
        if (slot.endOfInput) break;
    }
    release();
}

LineReader::LineReader(int fd, ReaderThread thread) : ownThread_(thread == ReaderThread::Own) {
#if !PLATFORM_HAS_THREADS
    polled_ = ownThread_;
    ownThread_ = false;
#endif
    channel_ = new (std::nothrow) Channel();
    if (!channel_) {
        fputs("out of memory\n", stderr);
        exit(0);
    }
    channel_->fd = fd;
    channel_->regularFile = isRegularFile(fd);
    buffer_[0] = 0;
    if (!ownThread_) {
        channel_->owners = 1;
        channel_->readSize = 1;
        return;
    }
    Channel* channel = channel_;
    reader_ = std::thread([channel] { channel->run(); });
}

LineReader::~LineReader() {
    if (!ownThread_) {
        channel_->release();
        return;
    }
    bool reading;
    {
        std::lock_guard<std::mutex> lock(channel_->mutex);
        channel_->abandoned = true;
        reading = channel_->reading;
    }
    channel_->slotFreed.notify_one();
    // A reader blocked in a read cannot be woken: it is left to end at its
    // next line or the end of input, or with the process. A reader waiting
    // for room, or done, ends at once.
    if (reading)
        reader_.detach();
    else
        reader_.join();
    channel_->release();
}

bool LineReader::waiting() const {
    // A regular file never leaves a read waiting for input to arrive, and
    // its next line was always there to be taken (select() found such a
    // file readable at every look). So it is here, even while the reader is
    // a moment behind: read() then waits that moment. A file's lines are
    // thus taken at the same polls on every run, whatever the threads'
    // timing. The flag alone needs no lock: read() takes the lock.
#if !PLATFORM_HAS_THREADS
    if (polled_ && !closed_) return inputLineQueued(channel_->fd);
#endif
    return !ownThread_ || closed_ || channel_->regularFile ||
           channel_->lineWaiting.load(std::memory_order_relaxed);
}

void LineReader::waitForLine() {
#if !PLATFORM_HAS_THREADS
    if (polled_ && !closed_) waitForInputLine(channel_->fd);
#endif
    if (!ownThread_ || closed_) return;
    std::unique_lock<std::mutex> lock(channel_->mutex);
    channel_->lineQueued.wait(lock, [this] { return channel_->count > 0; });
}

void LineReader::read() {
    continued_ = goesOn_;
    goesOn_ = false;
    if (!closed_ && !ownThread_) {
        Channel::Slot& slot = channel_->slots[0];
        if (channel_->readPiece(slot)) {
            memcpy(buffer_, slot.text, strlen(slot.text) + 1);
            goesOn_ = slot.goesOn;
            return;
        }
        closed_ = true;
    }
    if (!closed_) {
        Channel& channel = *channel_;
        std::unique_lock<std::mutex> lock(channel.mutex);
        channel.lineQueued.wait(lock, [&channel] { return channel.count > 0; });
        Channel::Slot& slot = channel.slots[channel.head];
        if (!slot.endOfInput) {
            memcpy(buffer_, slot.text, strlen(slot.text) + 1);
            goesOn_ = slot.goesOn;
            channel.head = (channel.head + 1) % QUEUE_SLOTS;
            if (--channel.count == 0) channel.lineWaiting.store(false, std::memory_order_relaxed);
            lock.unlock();
            channel.slotFreed.notify_one();
            return;
        }
        // The end stays queued, and the flag up, for good.
        closed_ = true;
    }
    continued_ = false;
    strcpy(buffer_, "quit");
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer waits a second at exit while any other thread runs, for
// late races; the reader is meant to be still blocked in its read then, and
// the wait would only hold up every quit.
extern "C" const char* __tsan_default_options() { return "atexit_sleep_ms=0"; }
#endif
