#include "engine/options.h"

#include "core/config.h"
#include "core/text.h"
#include "engine/engine.h"
#include "eval/strength.h"
#include "search/helpers.h"
#include "search/state.h"
#include "search/tt.h"

namespace {

const int MAX_MOVE_OVERHEAD_MS = 5000;
// The table size front ends are offered; larger requests are still taken.
const long long OFFERED_MAX_HASH_MB = 8192;

}  // namespace

// In the order of the `uci` option lines.
const OptionRow OPTION_TABLE[] = {
    {OptionId::Hash, "Hash", UciOptionType::Spin, nullptr, XboardOptionType::None, 0, "memory", "Hash",
     DEFAULT_HASH_MB, 1, TT_MAX_MB, OFFERED_MAX_HASH_MB, false, nullptr},
    {OptionId::Threads, "Threads", UciOptionType::Spin, nullptr, XboardOptionType::None, 0, "cores", "Threads",
     MIN_THREADS, MIN_THREADS, MAX_THREADS, MAX_THREADS, false, nullptr},
    {OptionId::Ponder, "Ponder", UciOptionType::Check, nullptr, XboardOptionType::None, 0, nullptr, nullptr, 0, 0,
     1, 1, false, nullptr},
    {OptionId::OwnBook, "OwnBook", UciOptionType::Check, "OwnBook", XboardOptionType::Check, 2, nullptr, "Book", 0,
     0, 1, 1, false, nullptr},
    // Front ends send settings in the feature line's order: the file before the switch that loads it.
    {OptionId::BookFile, "Book File", UciOptionType::String, "Book File", XboardOptionType::File, 1, nullptr,
     "BookFile", 0, 0, 0, 0, false, Engine::DEFAULT_BOOK_FILE},
    {OptionId::ClearHash, "Clear Hash", UciOptionType::Button, nullptr, XboardOptionType::None, 0, nullptr, nullptr,
     0, 0, 0, 0, false, nullptr},
    {OptionId::MultiPV, "MultiPV", UciOptionType::Spin, "MultiPV", XboardOptionType::Spin, 3, nullptr, nullptr, 1, 1,
     MAX_MULTI_PV, MAX_MULTI_PV, false, nullptr},
    {OptionId::LimitStrength, "UCI_LimitStrength", UciOptionType::Check, "Limit Strength", XboardOptionType::Check, 4,
     nullptr, "UseStrength", 0, 0, 1, 1, false, nullptr},
    {OptionId::Elo, "UCI_Elo", UciOptionType::Spin, "Elo", XboardOptionType::Spin, 5, nullptr, "StrengthELO",
     StrengthLimit::MAX_ELO, StrengthLimit::MIN_ELO, StrengthLimit::MAX_ELO, StrengthLimit::MAX_ELO, true, nullptr},
    {OptionId::Chess960, "UCI_Chess960", UciOptionType::Check, nullptr, XboardOptionType::None, 0, nullptr, nullptr,
     0, 0, 1, 1, false, nullptr},
    {OptionId::MoveOverhead, "Move Overhead", UciOptionType::Spin, nullptr, XboardOptionType::None, 0, nullptr,
     nullptr, 0, 0, MAX_MOVE_OVERHEAD_MS, MAX_MOVE_OVERHEAD_MS, false, nullptr},
    {OptionId::ShowWDL, "UCI_ShowWDL", UciOptionType::Check, nullptr, XboardOptionType::None, 0, nullptr, nullptr, 0,
     0, 1, 1, false, nullptr},
};

const int OPTION_COUNT = int(sizeof OPTION_TABLE / sizeof OPTION_TABLE[0]);
static_assert(sizeof OPTION_TABLE / sizeof OPTION_TABLE[0] == OPTION_ID_COUNT, "one row for every option");

const OptionRow& optionRow(OptionId id) {
    for (const OptionRow& row : OPTION_TABLE)
        if (row.id == id) return row;
    return OPTION_TABLE[0];  // every id has its row
}

long long clampOptionValue(const OptionRow& row, long long value) {
    if (value < 0 && row.negativeIsMaximum) return row.maximum;
    return clampRange(value, row.minimum, row.maximum);
}

int configuredOptionValue(const OptionRow& row) {
    int value = int(row.defaultValue);
    if (row.configKey) readConfigInt(row.configKey, &value);
    return value;
}
