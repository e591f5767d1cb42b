// Transposition table: 16-byte entries in 64-byte clusters of four.
#pragma once

#include <cstddef>
#include "core/types.h"

struct Search;

struct TTEntry {
    uint64_t key;   // 0 marks an empty entry
    uint32_t move;
    uint32_t info;  // bits 0-1 bound, 2-10 depth, 11-15 age, 16-31 score
};

inline int ttEntryBound(uint32_t info) { return int(info & 3); }
inline int ttEntryDepth(uint32_t info) { return int((info >> 2) & 511); }
inline int ttEntryAge(uint32_t info) { return int((info >> 11) & 31); }
inline int ttEntryScore(uint32_t info) { return int(int32_t(info) >> 16); }

struct TranspositionTable {
    void* raw = nullptr;
    TTEntry* entries = nullptr;
    size_t allocatedBytes = 0;
    uint32_t entryCount = 0;
    uint32_t indexMask = 0;
    uint32_t ttAge = 0;
    ~TranspositionTable();
};

extern TranspositionTable transTable;

// Largest table the build can address, in MB.
const uint32_t TT_MAX_MB = sizeof(void*) == 4 ? 1024 : 32768;

// Table size in MB for a request: the next power of two, 1 to TT_MAX_MB.
uint32_t ttTableMegabytes(uint32_t requested);

bool ttAllocate(uint32_t megabytes);
void initTables(Search& s, uint32_t megabytes);
void ttClear();
void ttFree(Search& s);
void ttNewSearch();
TTEntry* ttProbe(uint64_t key);
void ttStore(uint64_t key, Move move, int score, int depth, int ply, int bound);
void ttSeedMove(uint64_t key, Move move);

// An entry's score seen from a node at `ply` (mate scores back to root distance).
int ttScoreFromEntry(uint32_t info, int ply);
// Marks an entry as used by the current search.
void ttRefreshAge(TTEntry* e);
