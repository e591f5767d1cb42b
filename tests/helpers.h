// Shared test helpers: running a real program over pipes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// One child process with its standard input, output and error on pipes.
// Output lines are collected (without their newline) as they are read;
// standard error is kept as one text.
class EngineProcess {
public:
    EngineProcess() = default;
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Starts `path` with `args` (argv[0] is the path; a path without a slash
    // is looked up in PATH) in `workdir` (empty: the current directory).
    // False when the program cannot be started.
    bool start(const std::string& path, const std::vector<std::string>& args = {},
               const std::string& workdir = "");

    // Writes the text and the line end (a newline unless told otherwise)
    // to the child's standard input.
    bool send(const std::string& line);
    void endLinesWith(const std::string& lineEnd) { lineEnd_ = lineEnd; }
    // Takes the return off output lines that end in a return and a newline
    // (a Windows program's), before they are collected.
    void takeOffReturns() { takeOffReturns_ = true; }

    // Closes the child's standard input (end of input for the child).
    void closeInput();

    // Reads the next output line; false on timeout or end of output.
    bool readLine(std::string* out, int timeoutMs);

    // Reads lines until one satisfies `match`; that line goes to `out`.
    // False on timeout or end of output (lines read so far stay collected).
    bool readLineUntil(const std::function<bool(const std::string&)>& match, int timeoutMs,
                       std::string* out = nullptr);

    // Shorthands of readLineUntil for a line with the given beginning / the exact text.
    bool waitForPrefix(const std::string& prefix, int timeoutMs, std::string* out = nullptr);
    bool waitForLine(const std::string& text, int timeoutMs);

    // Reads whatever arrives until the output ends or `timeoutMs` passes.
    // True when the output ended.
    bool drain(int timeoutMs);

    // Every output line read so far, in order; clearLines forgets them.
    const std::vector<std::string>& lines() const { return collected_; }
    void clearLines() { collected_.clear(); }
    // Collected lines beginning with `prefix`.
    std::vector<std::string> linesWithPrefix(const std::string& prefix) const;

    const std::string& errorText() const { return errorText_; }

    // Waits for the child to end; returns its exit status (0..255), or -1 on
    // timeout or when it was ended by a signal. Output is read (and
    // collected) meanwhile so that the child never blocks on a full pipe.
    int waitExit(int timeoutMs);

    // Ends the child (SIGKILL) when it still runs and closes every pipe.
    void close();

    // Whether the child still runs: asks the system (a non-blocking wait), so
    // a child that ended since the last read is seen as ended.
    bool running();
    int exitStatus() const { return exitStatus_; }
    pid_t pid() const { return pid_; }

private:
    // Reads available output for at most timeoutMs; false when nothing more
    // can come (output closed) or the time ran out without any data.
    bool fill(int timeoutMs);
    bool takeLine(std::string* out);
    void reap(bool block);

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
    std::string lineEnd_ = "\n";
    bool takeOffReturns_ = false;
    std::string pending_;
    std::string errorText_;
    std::vector<std::string> collected_;
};

// Runs a program to its end with `input` on standard input.
struct ProgramResult {
    bool started = false;
    int exitStatus = -1;  // -1: timeout or killed by a signal
    std::vector<std::string> lines;
    std::string errorText;
};
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& input, const std::string& workdir = "",
                         int timeoutMs = 60000);

// Path of one of the built programs, e.g. programPath("vaskor-17-linux-64").
std::string programPath(const std::string& name);

// Whether this machine can start the named built program: some 64-bit
// kernels cannot execute the 32-bit one (probed when configuring). Tests that
// run every program keep the 32-bit one last and skip there, with this reason.
bool programRunsHere(const std::string& name);
extern const char CANNOT_RUN_32_BIT[];

// A fresh empty directory under /tmp, removed with its files on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file in the directory; returns its full path.
    std::string writeFile(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

// Text helpers of the output checks.
inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
std::vector<std::string> words(const std::string& line);  // split at white space

// How long a test waits for a short command's answer, and for a search's
// move; generous, since the machine is shared and the sanitizers are slow.
const int REPLY_MS = 20000;
const int SEARCH_MS = 60000;
const int LONG_TOOL_MS = 600000;  // a whole tool run (bench, suites) in a sanitized build

enum class Protocol { Uci, Xboard };

// One real program driven through either protocol, started in an empty
// directory of its own (no configuration file, no book) unless another is
// named, and taken past the protocol's opening ("uciok", the feature line).
// Every line it sends ends with `lineEnd`.
class ProgramDriver {
public:
    explicit ProgramDriver(Protocol protocol, const std::string& program = "vaskor-17-linux-64",
                           const std::string& workdir = "", const std::string& lineEnd = "\n");
    // A program outside the build folder, or run by another one: `command`
    // is the program's path, or an emulator and its arguments followed by
    // the path ("wine", "x.exe"). A Windows program's (.exe) lines are read
    // without their return.
    ProgramDriver(Protocol protocol, const std::vector<std::string>& command);
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // Whether the program started and finished the protocol's opening.
    bool ok() const { return started_; }
    Protocol protocol() const { return protocol_; }

    bool send(const std::string& line) { return p.send(line); }
    void sendAll(const std::vector<std::string>& lines);

    // Asks "isready" (UCI) or "ping N" (xboard) and waits for "readyok" or
    // "pong N". True when the answer came; `before` gets the lines printed
    // from the call on up to the answer (lines read earlier are not in it).
    // The collected lines are kept.
    bool trySync(std::vector<std::string>* before = nullptr, int timeoutMs = SEARCH_MS);

    // The lines printed before the answer; when none came, one line
    // "<no readyok>" or "<no pong N>", so that any comparison fails.
    std::vector<std::string> sync(int timeoutMs = SEARCH_MS);

    // The program answers its protocol's sync and has not ended.
    bool answers(int timeoutMs = SEARCH_MS);

    // The FEN of the program's board ("printFEN"), "" when none came.
    std::string fen();

    // Sends the line and returns every line from then on up to and
    // including the first beginning with `until` (empty when it did not come).
    std::vector<std::string> ask(const std::string& line, const std::string& until,
                                 int timeoutMs = SEARCH_MS);

    // Starts a search with `goLine` and returns its output up to and
    // including the move line ("bestmove ..." or "move ..."; empty when none).
    std::vector<std::string> searchOutput(const std::string& goLine, int timeoutMs = SEARCH_MS);

    // Starts a search with `goLine` and returns the move it announced ("" when none).
    std::string searchMove(const std::string& goLine, int timeoutMs = SEARCH_MS);

    // The program's move in a move line of this protocol ("" when it is none).
    std::string moveOf(const std::string& line) const;

    TempDir dir;
    EngineProcess p;

private:
    void open(const std::vector<std::string>& command, const std::string& workdir);

    Protocol protocol_;
    bool started_ = false;
    int pings_ = 1000;  // tests send small ping numbers of their own
};

// Coordinate texts of the legal moves of a position (empty for a bad FEN).
std::set<std::string> legalMoveTexts(const std::string& fen);

// The FEN, as the engine writes it, of the position after the moves
// (coordinate texts) from `fen`; "" when the FEN or a move is not legal.
std::string fenAfterMoves(const std::string& fen, const std::vector<std::string>& moves);

// Book file contents for tests: positions in file order, each with its moves.
struct BookMoveBytes {
    uint32_t move;
    uint32_t weight;
    uint8_t whiteWinPercent;
    uint8_t blackWinPercent;
};
struct BookPositionBytes {
    uint64_t key;
    std::vector<BookMoveBytes> moves;
};
// The bytes of a book file: the magic word, the format version, the position
// count, then each position's key, move count and moves, little-endian.
std::string bookFileBytes(const std::vector<BookPositionBytes>& positions, const char* magic = "BOOK");

class ProtocolSession;

// The engine object of the protocol tests that run in this process, with a
// session that reads no input (its engine is session.engine). Both are made
// once, on first use, off the stack (they are large); the fixed tables are
// built and a 1 MB table allocated.
ProtocolSession& inProcessSession();

