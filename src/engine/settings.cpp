#include "engine/settings.h"

#include <cstdio>

EngineSettings::EngineSettings() {
    for (int i = 0; i < OPTION_COUNT; i++) set(OPTION_TABLE[i].id, OPTION_TABLE[i].defaultValue);
    setBookFile(optionRow(OptionId::BookFile).defaultText);
}

void EngineSettings::setBookFile(const char* name) { snprintf(bookFile_, sizeof bookFile_, "%s", name); }
