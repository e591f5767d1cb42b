#include "eval/strength.h"

void StrengthLimit::setTargetElo(uint32_t elo) {
    if (elo > MAX_ELO) elo = MAX_ELO;
    if (elo < MIN_ELO) elo = MIN_ELO;
    targetElo = elo;
    limited = elo < MAX_ELO;
}

int StrengthLimit::skipThreshold() const {
    // Single precision with every step rounded to float (volatile keeps the
    // x87 of the 32-bit build from carrying extra bits), so all builds agree:
    // 10000 at 1000 Elo falling to 100 at 2584 and 0 from 2585.
    volatile float above = float(targetElo - MIN_ELO) * 0.000625f;
    volatile float share = 1.0f - above;
    volatile float percent = share * 100.0f;
    return int(percent) * 100;
}
