// The configuration file vaskor.ini: lookups, and its use by the tools and
// by both protocols at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "core/config.h"
#include "eval/evaluate.h"
#include "helpers.h"
#include "silent_search.h"

namespace {

// Time limit handed to ProgramDriver::ask while waiting for the "eval = " answer in xboardEval.
const int WAIT_MS = 30000;

// Runs the lookups of one test inside a scratch directory.
class ScopedWorkDir {
public:
    // The tests write vaskor.ini into a scratch directory and look it up only after moving there,
    // so the lookups go through the working directory. If getcwd fails, saved_ is left empty and
    // the destructor does not try to move back. changed_ records whether the move worked, and each
    // test asserts it before reading anything.
    explicit ScopedWorkDir(const std::string& dir) {
        if (!getcwd(saved_, sizeof saved_)) saved_[0] = '\0';
        changed_ = chdir(dir.c_str()) == 0;
    }
    // The destructor runs even when an ASSERT ends the test early, so a failed case does not leave
    // later tests in the scratch directory.
    ~ScopedWorkDir() {
        if (saved_[0] && chdir(saved_) != 0) perror("chdir");
    }
    bool changed() const { return changed_; }

private:
    // getcwd fails for a path of 4096 bytes or more, and then nothing is restored.
    char saved_[4096];
    bool changed_ = false;
};

// One lookup: the file text, the key asked for, whether it should be found, and the value
// expected. The value is ignored when found is false.
struct LookupCase {
    const char* name;
    const char* file;
    const char* key;
    bool found;
    const char* value;
};

// The cases pin down the parser's rules. Only keys after an exact "[Engine]" header count, and a
// later header does not end that section. The first match wins. Blanks are not trimmed, so "Hash =
// 64" never matches "Hash". A tab ends the value, and only the first '=' splits the line.
const LookupCase LOOKUPS[] = {
    {"plain", "[Engine]\nHash=64\n", "Hash", true, "64"},
    {"before the header", "Hash=64\n[Engine]\nBook=1\n", "Hash", false, ""},
    {"no header at all", "Hash=64\n", "Hash", false, ""},
    {"carriage return", "[Engine]\r\nHash=64\r\n", "Hash", true, "64"},
    {"tab cuts the line", "[Engine]\nBookFile=my.bin\tnote\n", "BookFile", true, "my.bin"},
    {"other header keeps Engine", "[Engine]\n[Other]\nHash=16\n", "Hash", true, "16"},
    {"first key wins", "[Engine]\nHash=8\nHash=128\n", "Hash", true, "8"},
    {"blanks are kept", "[Engine]\nHash = 64\n", "Hash", false, ""},
    {"blank value kept", "[Engine]\nBookFile= spaced.bin\n", "BookFile", true, " spaced.bin"},
    {"line without equals", "[Engine]\nHash\nHash=2\n", "Hash", true, "2"},
    {"header name is case-sensitive", "[engine]\nHash=64\n", "Hash", false, ""},
    {"key is case-sensitive", "[Engine]\nhash=64\n", "Hash", false, ""},
    {"empty value", "[Engine]\nBook=\n", "Book", true, ""},
    {"value with equals", "[Engine]\nBookFile=a=b\n", "BookFile", true, "a=b"},
};

class ConfigLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ConfigLookup, FindsTheEngineKey) {
    const LookupCase& c = GetParam();
    TempDir dir;
    dir.writeFile("vaskor.ini", c.file);
    ScopedWorkDir work(dir.path());
    ASSERT_TRUE(work.changed());
    char out[256];
    // The buffer is preset so that a failed lookup can be shown to leave it untouched.
    strcpy(out, "untouched");
    EXPECT_EQ(readConfigValue(c.key, out), c.found ? 1 : 0);
    EXPECT_STREQ(out, c.found ? c.value : "untouched");
}

// gtest accepts only letters, digits and underscores in test names, so "before the header" becomes
// "before_the_header".
INSTANTIATE_TEST_SUITE_P(Cases, ConfigLookup, ::testing::ValuesIn(LOOKUPS),
                         [](const ::testing::TestParamInfo<LookupCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST(Config, MissingFileFindsNothing) {
    TempDir dir;
    ScopedWorkDir work(dir.path());
    ASSERT_TRUE(work.changed());
    char out[256] = "kept";
    int number = 77;
    // With no file, both lookups return 0 and write nothing.
    EXPECT_EQ(readConfigValue("Hash", out), 0);
    EXPECT_EQ(readConfigInt("Hash", &number), 0);
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(number, 77);
}

// "Hash= 64MB" skips the blank and stops at 'M', giving 64. "Book=x" is still found (returns 1)
// but reads 0. 99999999999 is too large for an int and is clamped.
TEST(Config, NumbersReadLikeStrtol) {
    TempDir dir;
    dir.writeFile("vaskor.ini",
                  "[Engine]\nHash= 64MB\nBook=x\nStrengthELO=-5\nUseStrength=99999999999\n");
    ScopedWorkDir work(dir.path());
    ASSERT_TRUE(work.changed());
    int value = -1;
    EXPECT_EQ(readConfigInt("Hash", &value), 1);
    EXPECT_EQ(value, 64);
    EXPECT_EQ(readConfigInt("Book", &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(readConfigInt("StrengthELO", &value), 1);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(readConfigInt("UseStrength", &value), 1);
    EXPECT_EQ(value, INT_MAX);  // held at the largest number, never wrapped
}

TEST(Config, LongLinesAreReadInPieces) {
    // A line of 300 characters is handled as two lines: its second piece is a key line.
    std::string longLine = "Comment=" + std::string(247, 'x') + "Hash=32" + std::string(38, 'y');
    TempDir dir;
    dir.writeFile("vaskor.ini", "[Engine]\n" + longLine + "\n");
    ScopedWorkDir work(dir.path());
    ASSERT_TRUE(work.changed());
    char out[256];
    ASSERT_EQ(readConfigValue("Comment", out), 1);
    // 247 = 255 − 8: the first piece holds 255 characters ("Comment=" plus 247 x). The second
    // piece therefore starts with "Hash=32" and its value is "32" followed by the 38 y.
    EXPECT_EQ(strlen(out), 247u);
    ASSERT_EQ(readConfigValue("Hash", out), 1);
    EXPECT_EQ(std::string(out), "32" + std::string(38, 'y'));
}

TEST(Config, ToolsTakeTheHashSize) {
    TempDir dir;
    dir.writeFile("vaskor.ini", "[Engine]\nHash=64\nBook=1\n");
    std::unique_ptr<SilentEngine> engine(new SilentEngine);
    {
        ScopedWorkDir work(dir.path());
        ASSERT_TRUE(work.changed());
        engine->prepareTool();
    }
    EXPECT_EQ(engine->table().entryCount(), 64u * 65536u);
}

// Size of the program's address space in kB, from /proc.
long virtualSizeKb(pid_t pid) {
    // Finds the "VmSize:" line. atol skips the blanks and stops at " kB". Returns -1 when the line
    // or the file is absent.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmSize:") == 0) return atol(line.c_str() + 7);
    return -1;
}

long xboardVirtualSizeKb(const std::string& ini) {
    TempDir dir;
    // An empty text writes no file, so the program starts with its own defaults.
    if (!ini.empty()) dir.writeFile("vaskor.ini", ini);
    ProgramDriver program(Protocol::Xboard, "vaskor-17-linux-64", dir.path());
    if (!program.ok()) return -1;
    return virtualSizeKb(program.p.pid());
}

TEST(Config, XboardTakesTheHashSize) {
    long plain = xboardVirtualSizeKb("");
    long large = xboardVirtualSizeKb("[Engine]\nHash=1024\n");
    ASSERT_GT(plain, 0);
    ASSERT_GT(large, 0);
    // Hash=1024 must add more than 900 × 1024 kB of address space over the run without a file,
    // which leaves a margin for what the program maps anyway.
    EXPECT_GT(large - plain, 900L * 1024);
}

// A book whose only position is the start, with the one move f2f3: a move
// no search would choose, so playing it shows that the book was loaded.
std::string startBook() {
    static Position pos;
    setStartPosition(pos);
    // A single entry keyed by the start position's key, with the move from makeSquare(5, 1) to
    // makeSquare(5, 2).
    return bookFileBytes({{pos.key, {{makeMoveCode(makeSquare(5, 1), makeSquare(5, 2), PAWN), 10, 50, 50}}}});
}

// The move of a search to depth 3 from the start position in the directory
// ("" when none came).
std::string uciBestMove(const TempDir& dir) {
    ProgramDriver program(Protocol::Uci, "vaskor-17-linux-64", dir.path());
    if (!program.ok()) return "";
    program.send("position startpos");
    // "" also comes back when the program did not start.
    return program.searchMove("go depth 3");
}

std::string xboardMove(const TempDir& dir) {
    ProgramDriver program(Protocol::Xboard, "vaskor-17-linux-64", dir.path());
    if (!program.ok()) return "";
    // "sd 3" limits the xboard search depth to 3, matching the UCI helper's "go depth 3".
    program.send("sd 3");
    return program.searchMove("go");
}

// A searched move: legal, and not the book's f2f3.
::testing::AssertionResult isSearchedMove(const std::string& move) {
    // Built once and shared by every call.
    static const std::set<std::string> legal =
        legalMoveTexts("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    if (legal.count(move) == 0) return ::testing::AssertionFailure() << "no legal move: \"" << move << "\"";
    if (move == "f2f3") return ::testing::AssertionFailure() << "the book move";
    return ::testing::AssertionSuccess();
}

TEST(Config, UciBookWithoutBookFileIsNamedByTheBookValue) {
    TempDir dir;
    // With Book=1 and no BookFile, the Book value itself, "1", is used as the book's file name.
    dir.writeFile("vaskor.ini", "[Engine]\nHash=64\nBook=1\n");
    // No file named "1": loading fails, the book stays off, the engine searches.
    EXPECT_TRUE(isSearchedMove(uciBestMove(dir)));
    // Once a file named "1" holds the book, the same configuration plays the book move.
    dir.writeFile("1", startBook());
    EXPECT_EQ(uciBestMove(dir), "f2f3");
}

TEST(Config, XboardLoadsTheConfiguredBook) {
    TempDir dir;
    dir.writeFile("opening.bin", startBook());
    // opening.bin exists from the start but is loaded only when vaskor.ini names it with Book=1.
    EXPECT_TRUE(isSearchedMove(xboardMove(dir)));  // no configuration: no book
    dir.writeFile("vaskor.ini", "[Engine]\nBook=1\nBookFile=opening.bin\n");
    EXPECT_EQ(xboardMove(dir), "f2f3");
    // Book=0 turns the book off even though BookFile still names it.
    dir.writeFile("vaskor.ini", "[Engine]\nBook=0\nBookFile=opening.bin\n");
    EXPECT_TRUE(isSearchedMove(xboardMove(dir)));
}

std::string xboardEval(const std::string& ini) {
    TempDir dir;
    if (!ini.empty()) dir.writeFile("vaskor.ini", ini);
    ProgramDriver program(Protocol::Xboard, "vaskor-17-linux-64", dir.path());
    if (!program.ok()) return "";
    std::vector<std::string> out = program.ask("eval", "eval = ", WAIT_MS);
    // Takes the last line the program returned for the "eval" request, or "" when there was none.
    return out.empty() ? "" : out.back();
}

TEST(Config, XboardTakesTheStrengthFromTheConfiguration) {
    // The start position's evaluation at full strength and at 1000.
    const std::string full = "eval = 0.05";
    const std::string weak = "eval = 0.36";
    struct Case {
        const char* ini;
        std::string expected;
    };
    const Case cases[] = {
        {"", full},
        {"[Engine]\nStrengthELO=1000\n", full},  // without UseStrength nothing changes
        {"[Engine]\nUseStrength=0\nStrengthELO=1000\n", full},
        {"[Engine]\nUseStrength=1\nStrengthELO=1000\n", weak},
        {"[Engine]\nUseStrength=1\nStrengthELO=200\n", weak},  // raised to 1000
        {"[Engine]\nUseStrength=1\nStrengthELO=-5\n", full},   // negative reads as the top
        {"[Engine]\nUseStrength=1\nStrengthELO=5000\n", full},
        {"[Engine]\nUseStrength=1\n", full},  // 2600 when the rating is absent
    };
    // The configuration text is printed on failure to show which case differed.
    for (const Case& c : cases) EXPECT_EQ(xboardEval(c.ini), c.expected) << c.ini;
}

}  // namespace
