// Strength limitation: move skipping and evaluation blur.
#pragma once

#include <cstdint>

extern int strengthLimited;
extern uint32_t targetElo;

// Clamps to 1000..2600 (values above 2600, and negatives read as unsigned,
// give 2600) and switches the limit on below 2600.
void setTargetElo(uint32_t elo);

// Skip threshold for the current target (0 when no move may be skipped).
int strengthSkipThreshold();
