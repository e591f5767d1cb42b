// The engine's options, declared once: the UCI option lines, the xboard
// feature line's option entries, "setoption", xboard "option NAME=VALUE",
// "memory" and "cores", and the configuration file's keys all read this
// table. A new option is one row here and its effect in Engine::apply.
#pragma once

#include <cstdint>

enum class OptionId { Hash, Threads, Ponder, OwnBook, BookFile, ClearHash, MultiPV, LimitStrength, Elo, Chess960, MoveOverhead, ShowWDL };
// From the last id; the table must have a row for each (checked where it is).
const int OPTION_ID_COUNT = int(OptionId::ShowWDL) + 1;

enum class UciOptionType { Spin, Check, String, Button };
enum class XboardOptionType { None, Spin, Check, File };

struct OptionRow {
    OptionId id;
    const char* uciName;
    UciOptionType uciType;
    // In the xboard feature line (at featurePlace, from 1), with its type; or
    // nullptr and XboardOptionType::None.
    const char* xboardName;
    XboardOptionType xboardType;
    int featurePlace;
    const char* xboardCommand;  // the xboard command that sets it ("memory"), or nullptr
    const char* configKey;      // the configuration file's key, or nullptr
    // Numbers (a check is 0 or 1): the default and the accepted range, which
    // every value is held to; the `uci` line may offer less than the range.
    long long defaultValue;
    long long minimum;
    long long maximum;
    long long offeredMaximum;
    // A negative number (read as unsigned, as the rating always was) is the maximum.
    bool negativeIsMaximum;
    const char* defaultText;  // the string option's default, else nullptr
};

extern const OptionRow OPTION_TABLE[];
extern const int OPTION_COUNT;

const OptionRow& optionRow(OptionId id);

// A number given for the option, held to its range.
long long clampOptionValue(const OptionRow& row, long long value);

// The option's number in the configuration file as written (each use holds
// it to what it takes), or its default when the file or the key is absent.
int configuredOptionValue(const OptionRow& row);

// The default transposition table size in MB.
const uint32_t DEFAULT_HASH_MB = 32;
