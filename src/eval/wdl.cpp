#include "eval/wdl.h"

#include <cmath>

namespace {

// The model, fitted to the engine's own games by scripts/fit-wdl.sh:
// win = 1 / (1 + exp((a - s) / b)), loss the same for -s, draw the rest, where
// a (the score at which a win is as likely as a draw) and b (the spread) are
// quadratics in the material x = pawns / 58, pawns held to 17..78.
// Fitted on 2026-12-13 to 4000 games from tests/data/positions.fen at 2000
// nodes per move.
struct WdlModel {
    double a[3];
    double b[3];
};
const WdlModel WDL_MODEL = {{354.988, -516.925, 234.246}, {143.707, -14.319, 24.017}};
const int WDL_MATERIAL_LOW = 17;
const int WDL_MATERIAL_HIGH = 78;
const double WDL_MATERIAL_UNIT = 58.0;

// Win chance in per mille for a score, rounded.
int winPerMille(int score, double a, double b) {
    return int(std::lround(1000.0 / (1.0 + std::exp((a - double(score)) / b))));
}

}  // namespace

WdlRates wdlFromScore(int score, int materialPawns) {
    if (score >= MATE_BOUND) return WdlRates{1000, 0, 0};
    if (score <= -MATE_BOUND) return WdlRates{0, 0, 1000};
    if (materialPawns < WDL_MATERIAL_LOW) materialPawns = WDL_MATERIAL_LOW;
    if (materialPawns > WDL_MATERIAL_HIGH) materialPawns = WDL_MATERIAL_HIGH;
    const double x = materialPawns / WDL_MATERIAL_UNIT;
    const double a = WDL_MODEL.a[0] + (WDL_MODEL.a[1] + WDL_MODEL.a[2] * x) * x;
    const double b = WDL_MODEL.b[0] + (WDL_MODEL.b[1] + WDL_MODEL.b[2] * x) * x;
    int win = winPerMille(score, a, b);
    int loss = winPerMille(-score, a, b);
    // With a >= 0 the two chances never sum past 1, but both may round up:
    // the larger gives way, which keeps a score and its negation mirrored.
    if (win + loss > 1000) {
        if (win > loss)
            win = 1000 - loss;
        else
            loss = 1000 - win;
    }
    return WdlRates{win, 1000 - win - loss, loss};
}

int wdlMaterial(const Position& pos) { return (pos.material[WHITE] + pos.material[BLACK]) / 100; }
