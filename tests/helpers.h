// Shared test helpers: running a real program over pipes.
#pragma once

#include <sys/types.h>

#include <functional>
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

    // Starts `path` with `args` (argv[0] is the path) in `workdir` (empty:
    // the current directory). False when the program cannot be started.
    bool start(const std::string& path, const std::vector<std::string>& args = {},
               const std::string& workdir = "");

    // Writes the text and a newline to the child's standard input.
    bool send(const std::string& line);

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

    bool running() const { return pid_ > 0 && !exited_; }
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

class ProtocolSession;

// The engine object of the protocol tests that run in this process, with a
// session that reads no input (its engine is session.engine). Both are made
// once, on first use, off the stack (they are large); the fixed tables are
// built and a 1 MB table allocated.
ProtocolSession& inProcessSession();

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
