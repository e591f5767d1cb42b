// The engine's settings: one value for each row of the option table, set
// through Engine::apply, read by the protocols and handed to every search.
#pragma once

#include <cstdint>

#include "engine/options.h"

// A setting's new value as a protocol read it: its number (a check is on
// when it is not 0), or the text of the string option.
struct OptionValue {
    long long number = 0;
    const char* text = "";
};

// What the protocol tells the front end after a setting, in its own words.
enum class OptionNote { None, HashSize, BookNotFound };

struct OptionResult {
    OptionNote note = OptionNote::None;
    // HashSize: the table taken (smaller than asked: the memory free holds no more).
    uint32_t takenMb = 0;
    uint32_t askedMb = 0;
};

// How many lines a search reports: as the MultiPV setting says, or one
// (xboard's game searches: its MultiPV is for analyses only).
enum class SearchLines { AsSet, One };

class EngineSettings {
public:
    static const int BOOK_FILE_SIZE = 256;

    // Every row's default.
    EngineSettings();

    long long value(OptionId id) const { return values_[int(id)]; }
    bool on(OptionId id) const { return values_[int(id)] != 0; }
    const char* bookFile() const { return bookFile_; }

    void set(OptionId id, long long value) { values_[int(id)] = value; }
    void setBookFile(const char* name);

private:
    long long values_[OPTION_ID_COUNT];
    char bookFile_[BOOK_FILE_SIZE];
};
