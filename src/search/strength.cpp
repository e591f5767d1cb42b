// Strength limitation settings and the move-skipping threshold.
#include "search/strength.h"

int strengthLimited = 0;
uint32_t targetElo = 2600;

namespace {
const uint32_t MIN_ELO = 1000;
const uint32_t MAX_ELO = 2600;
}  // namespace

void setTargetElo(uint32_t elo) {
    if (elo > MAX_ELO) elo = MAX_ELO;
    if (elo < MIN_ELO) elo = MIN_ELO;
    targetElo = elo;
    strengthLimited = elo < MAX_ELO ? 1 : 0;
}

int strengthSkipThreshold() {
    // Single precision with every step rounded to float (volatile keeps the
    // x87 of the 32-bit build from carrying extra bits), so all builds agree:
    // 10000 at 1000 Elo falling to 100 at 2584 and 0 from 2585.
    volatile float above = float(targetElo - MIN_ELO) * 0.000625f;
    volatile float share = 1.0f - above;
    volatile float percent = share * 100.0f;
    return int(percent) * 100;
}
