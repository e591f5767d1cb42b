// Strength limitation: a target rating below full strength makes the search
// skip some moves and blurs the evaluation, the same way at every visit of a
// position so that limited play stays reproducible.
#pragma once

#include <cstdint>

struct StrengthLimit {
    static const uint32_t MIN_ELO = 1000;
    static const uint32_t MAX_ELO = 2600;

    bool limited = false;
    uint32_t targetElo = MAX_ELO;

    // Clamps to 1000..2600 (values above 2600, and negatives read as unsigned,
    // give 2600) and switches the limit on below 2600.
    void setTargetElo(uint32_t elo);

    // Skip threshold for the current target (0 when no move may be skipped).
    int skipThreshold() const;
};
