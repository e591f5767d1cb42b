// Opening book: the in-memory entries, loading a book file, choosing a book move
// and writing the file back out.
#include "book/book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>


OpeningBook::~OpeningBook() {
    free(entries);
    free(keySlots);
}

namespace {

const uint32_t BOOK_FILE_VERSION = 0x00010001;
const size_t MOVE_RECORD_BYTES = 10;

void reportOutOfMemory() { fputs("Book : out of memory\n", stderr); }

// Zobrist keys are already well mixed; the multiply spreads the high bits into
// the low ones so that any mask works.
inline size_t keySlotOf(uint64_t key, size_t mask) {
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 32)) & mask;
}

void insertKeySlot(uint32_t* slots, size_t slotCount, uint64_t key, uint32_t entryIndex) {
    size_t mask = slotCount - 1;
    size_t slot = keySlotOf(key, mask);
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = entryIndex + 1;
}

bool rebuildKeyIndex(OpeningBook& book, size_t slotCount) {
    uint32_t* slots = static_cast<uint32_t*>(calloc(slotCount, sizeof(uint32_t)));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < book.count; i++)
        insertKeySlot(slots, slotCount, book.entries[i].key, uint32_t(i));
    free(book.keySlots);
    book.keySlots = slots;
    book.keySlotCount = slotCount;
    return true;
}

BookEntry* findEntry(OpeningBook& book, uint64_t key) {
    if (book.keySlotCount == 0) return nullptr;
    size_t mask = book.keySlotCount - 1;
    for (size_t slot = keySlotOf(key, mask); book.keySlots[slot] != 0; slot = (slot + 1) & mask) {
        BookEntry& entry = book.entries[book.keySlots[slot] - 1];
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

// Appends an empty entry for a key not yet in the book; nullptr when memory runs out.
BookEntry* appendEntry(OpeningBook& book, uint64_t key) {
    if (book.count >= 0xFFFFFFFEu) return nullptr;
    if (book.count == book.capacity) {
        size_t newCapacity = book.capacity ? book.capacity * 2 : 256;
        void* grown = realloc(book.entries, newCapacity * sizeof(BookEntry));
        if (grown == nullptr) return nullptr;
        book.entries = static_cast<BookEntry*>(grown);
        book.capacity = newCapacity;
    }
    // Keep the index at most half full so probes stay short.
    if ((book.count + 1) * 2 > book.keySlotCount) {
        size_t slotCount = book.keySlotCount ? book.keySlotCount * 2 : 512;
        if (!rebuildKeyIndex(book, slotCount)) return nullptr;
    }
    BookEntry& entry = book.entries[book.count];
    memset(&entry, 0, sizeof(entry));
    entry.key = key;
    insertKeySlot(book.keySlots, book.keySlotCount, key, uint32_t(book.count));
    book.count++;
    return &entry;
}

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t readLe64(const uint8_t* p) { return uint64_t(readLe32(p)) | (uint64_t(readLe32(p + 4)) << 32); }

void writeLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void writeLe64(uint8_t* p, uint64_t v) {
    writeLe32(p, uint32_t(v));
    writeLe32(p + 4, uint32_t(v >> 32));
}

bool readExactly(FILE* file, uint8_t* buffer, size_t size) { return fread(buffer, 1, size, file) == size; }

// Descending weight by pairwise exchanges: position j takes the first of the
// heaviest moves behind it, and each displaced move lands where the heavier one
// stood. Equal weights therefore do not simply keep their order; with at most
// 16 moves the exchanges themselves are the cheapest way to get that order.
void orderMovesByWeight(BookEntry& entry) {
    uint32_t n = entry.moveCount;
    for (uint32_t j = 0; j < n; j++)
        for (uint32_t k = j + 1; k < n; k++)
            if (entry.moves[k].weight > entry.moves[j].weight) std::swap(entry.moves[j], entry.moves[k]);
}

}  // namespace

void OpeningBook::empty() {
    free(entries);
    free(keySlots);
    entries = nullptr;
    keySlots = nullptr;
    count = 0;
    capacity = 0;
    keySlotCount = 0;
}

void OpeningBook::add(uint64_t key, Move move, uint32_t weight, uint8_t whiteWinPercent, uint8_t blackWinPercent) {
    BookEntry* entry = findEntry(*this, key);
    if (entry == nullptr) {
        entry = appendEntry(*this, key);
        if (entry == nullptr) {
            reportOutOfMemory();
            return;
        }
    }
    for (uint32_t i = 0; i < entry->moveCount; i++)
        if (entry->moves[i].move == move) return;  // the first weight seen stays
    if (entry->moveCount >= uint32_t(BOOK_MAX_MOVES)) return;
    BookMove& slot = entry->moves[entry->moveCount++];
    slot.move = move;
    slot.weight = weight;
    slot.whiteWinPercent = whiteWinPercent;
    slot.blackWinPercent = blackWinPercent;
}

bool OpeningBook::load(const char* path) {
    enabled = true;
    plyLimit = 20;
    srand(unsigned(time(nullptr)));
    empty();

    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t header[8];
    if (!readExactly(file, header, 4) || memcmp(header, "BOOK", 4) != 0) {
        fclose(file);
        return false;
    }
    // Beyond the magic nothing is trusted: the counts only bound the loops, and a
    // file that ends early keeps the records read in full so far.
    if (readExactly(file, header, 8)) {
        uint32_t positionCount = readLe32(header + 4);  // header + 0 holds the version
        bool complete = true;
        for (uint32_t p = 0; p < positionCount && complete; p++) {
            uint8_t positionHeader[12];
            if (!readExactly(file, positionHeader, sizeof(positionHeader))) break;
            uint64_t key = readLe64(positionHeader);
            uint32_t moveCount = readLe32(positionHeader + 8);
            for (uint32_t i = 0; i < moveCount; i++) {
                uint8_t record[MOVE_RECORD_BYTES];
                if (!readExactly(file, record, sizeof(record))) {
                    complete = false;
                    break;
                }
                add(key, readLe32(record), readLe32(record + 4), record[8], record[9]);
            }
        }
    }
    fclose(file);
    return true;
}

void OpeningBook::clear() {
    empty();
    enabled = false;
}

const BookEntry* OpeningBook::find(const Position& pos, uint32_t gamePly) const {
    if (!enabled || !(gamePly < plyLimit)) return nullptr;

    size_t low = 0, high = count;
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (entries[middle].key < pos.key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == count || entries[low].key != pos.key) return nullptr;
    if (entries[low].moveCount == 0) return nullptr;
    return &entries[low];
}

Move OpeningBook::probe(const Position& pos, uint32_t gamePly) {
    const BookEntry* found = find(pos, gamePly);
    if (!found) return MOVE_NONE;
    const BookEntry& entry = *found;

    // Weighted choice in one pass: move i replaces the choice with probability
    // weight(i) / (weights so far). A zero total (leading zero weights) cannot
    // pick anything and keeps the first move; the total is 64-bit so it never
    // wraps back to zero.
    uint64_t total = 0;
    uint32_t chosen = 0;
    uint32_t moveCount = std::min<uint32_t>(entry.moveCount, BOOK_MAX_MOVES);
    for (uint32_t i = 0; i < moveCount; i++) {
        total += entry.moves[i].weight;
        uint64_t draw = uint64_t(rand());
        if (total != 0 && draw % total < entry.moves[i].weight) chosen = i;
    }
    return entry.moves[chosen].move;
}

void OpeningBook::sort() {
    for (size_t i = 0; i < count; i++) orderMovesByWeight(entries[i]);
    // Keys are unique (bookAdd merges equal keys), so ascending key order is one
    // exact order whatever the sorting method.
    std::sort(entries, entries + count,
              [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    if (keySlotCount != 0 && !rebuildKeyIndex(*this, keySlotCount)) {
        // Without a fresh index lookups by key would find the wrong entries.
        reportOutOfMemory();
        free(keySlots);
        keySlots = nullptr;
        keySlotCount = 0;
    }
}

bool OpeningBook::write(FILE* file) const {
    uint8_t header[12];
    memcpy(header, "BOOK", 4);
    writeLe32(header + 4, BOOK_FILE_VERSION);
    writeLe32(header + 8, uint32_t(count));
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header);

    uint8_t record[12 + BOOK_MAX_MOVES * MOVE_RECORD_BYTES];
    for (size_t i = 0; i < count && ok; i++) {
        const BookEntry& entry = entries[i];
        writeLe64(record, entry.key);
        writeLe32(record + 8, entry.moveCount);
        uint8_t* p = record + 12;
        for (uint32_t m = 0; m < entry.moveCount; m++, p += MOVE_RECORD_BYTES) {
            writeLe32(p, entry.moves[m].move);
            writeLe32(p + 4, entry.moves[m].weight);
            p[8] = entry.moves[m].whiteWinPercent;
            p[9] = entry.moves[m].blackWinPercent;
        }
        size_t size = size_t(p - record);
        ok = fwrite(record, 1, size, file) == size;
    }
    return ok;
}
