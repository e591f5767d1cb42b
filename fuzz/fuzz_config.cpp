// The configuration file: arbitrary contents as vaskor.ini in the working
// directory, read for every key the program uses and for a key taken from
// the input. The value must fit its 256-byte buffer and agree with a plain
// model of the lookup; a key that is not found leaves the buffer untouched.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "core/config.h"
#include "eval/strength.h"
#include "search/tt.h"

using fuzz::require;

namespace {

// The lookup spelled out: lines of at most 255 bytes (longer ones in
// pieces), each cut at its first byte that is at most 31 as a signed char;
// only headers named exactly "Engine" open the section; the first key line
// there whose text before "=" is the key gives the value.
bool modelLookup(const std::string& contents, const std::string& key, std::string* value) {
    bool inEngine = false;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = pos;
        while (end < contents.size() && end - pos < 255 && contents[end] != '\n') end++;
        if (end < contents.size() && contents[end] == '\n' && end - pos < 255) end++;
        std::string line = contents.substr(pos, end - pos);
        pos = end;
        // fgets stops at NUL only in the sense that the text ends there.
        line = line.substr(0, strnlen(line.c_str(), line.size()));
        for (size_t i = 0; i < line.size(); i++)
            if (static_cast<signed char>(line[i]) <= 31) {
                line.resize(i);
                break;
            }
        if (line.empty()) continue;
        if (line[0] == '[') {
            if (line.size() >= 2 && line.substr(1, line.size() - 2) == "Engine") inEngine = true;
            continue;
        }
        if (!inEngine) continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos || line.compare(0, equals, key) != 0 || equals != key.size()) continue;
        *value = line.substr(equals + 1, 254);
        return true;
    }
    return false;
}

void checkKey(const std::string& contents, const std::string& key) {
    char* out = static_cast<char*>(malloc(256));
    memset(out, 'Z', 256);
    int found = readConfigValue(key.c_str(), out);
    std::string expected;
    bool modelFound = modelLookup(contents, key, &expected);
    require(found == (modelFound ? 1 : 0), "key found where the lookup says otherwise");
    if (found) {
        require(memchr(out, 0, 256) != nullptr, "value not terminated inside its buffer");
        require(expected == out, "value differs from the lookup");
    } else {
        for (int i = 0; i < 256; i++) require(out[i] == 'Z', "a missing key changed the buffer");
    }
    free(out);

    int number = -12345;
    int foundInt = readConfigInt(key.c_str(), &number);
    require(foundInt == found, "readConfigInt and readConfigValue disagree");
    if (!foundInt) require(number == -12345, "a missing key changed the number");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeScratchFile("vaskor.ini", data, size);
    std::string contents(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"Hash", "Book", "BookFile", "UseStrength", "StrengthELO"}) checkKey(contents, key);
    // A key named by the input: the text before the first "=" of its last line.
    size_t lastLine = contents.rfind('\n', contents.size() ? contents.size() - 1 : 0);
    std::string tail = lastLine == std::string::npos ? contents : contents.substr(lastLine + 1);
    std::string key = tail.substr(0, tail.find('='));
    key = key.substr(0, strnlen(key.c_str(), key.size()));
    checkKey(contents, key);

    // The values as the program takes them.
    int hash = 32, elo = 2600;
    readConfigInt("Hash", &hash);
    uint32_t mb = ttTableMegabytes(uint32_t(hash));
    require(mb >= 1 && mb <= TT_MAX_MB && (mb & (mb - 1)) == 0, "hash size outside the table sizes");
    readConfigInt("StrengthELO", &elo);
    StrengthLimit strength;
    strength.setTargetElo(uint32_t(elo));
    require(strength.targetElo >= 1000 && strength.targetElo <= 2600, "strength outside 1000..2600");
    remove("vaskor.ini");
    return 0;
}
