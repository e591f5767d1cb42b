// Memory for the large tables the search reads at random places (the
// transposition table, the pawn tables).
#pragma once

#include <cstddef>

// Zero-filled memory of at least `bytes`, aligned on a cache line; from 1 MB
// on, mapped from the system on 2 MB boundaries with large pages asked for,
// so that the address translations of the whole table stay cached (on 4 KB
// pages most random reads of a large table would first walk the page
// tables). Null when out of memory. Release it with freeTableMemory and the
// same `bytes`.
void* allocateTableMemory(size_t bytes);
void freeTableMemory(void* block, size_t bytes);
