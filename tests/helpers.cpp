/*
 * Test helpers that run engine programs as child processes over pipes, plus board utilities built
 * on the engine's move generator. EngineProcess forks and execs a program with its standard input,
 * output and error on pipes; fill polls and appends output to a pending buffer, and takeLine cuts
 * that buffer into lines that are also kept in a collected list. The reading and waiting methods
 * loop over these two against a millisecond deadline. ProgramDriver wraps one EngineProcess with a
 * UCI or xboard handshake and sync round trips.
 */
#include "helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "protocol/session.h"

namespace {

long long nowMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

// The -1 left behind marks the descriptor as closed for every later check, so a second call closes
// nothing.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

EngineProcess::~EngineProcess() { close(); }

bool EngineProcess::start(const std::string& path, const std::vector<std::string>& args,
                          const std::string& workdir) {
    // Any previous child is killed and reaped first, so one object drives one process at a time.
    close();
    // A child that has ended must not kill the test through a write to its pipe.
    signal(SIGPIPE, SIG_IGN);

    int inPipe[2], outPipe[2], errPipe[2];
    // The pipes are close-on-exec, so only the three descriptors that dup2 places stay open in the
    // exec'd program; on failure, the pipes made so far are closed.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }

    // execvp needs writable char pointers, so the strings are kept in argvText for as long as argv
    // is used; argv[0] is the path, and a null ends the list.
    std::vector<std::string> argvText;
    argvText.push_back(path);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            ::close(fd);
        return false;
    }
    // In the child, the pipe ends become descriptors 0, 1 and 2; exit status 127 reports a failed
    // chdir or exec.
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        execvp(path.c_str(), argv.data());
        _exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent keeps only its own ends; the others are closed, so a read gets end-of-file once
    // the child's ends close.
    pid_ = pid;
    inFd_ = inPipe[1];
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    exited_ = false;
    exitStatus_ = -1;
    pending_.clear();
    errorText_.clear();
    collected_.clear();
    return true;
}

bool EngineProcess::send(const std::string& line) {
    if (inFd_ < 0) return false;
    // The line end set by endLinesWith is added here. Partial writes are continued, interrupted
    // ones retried, and a write to an exited child returns false because SIGPIPE is ignored.
    std::string text = line + lineEnd_;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(inFd_, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void EngineProcess::closeInput() { closeFd(inFd_); }

bool EngineProcess::fill(int timeoutMs) {
    if (outFd_ < 0) return false;
    pollfd fds[2];
    int count = 0;
    fds[count++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
    // A negative timeout polls without waiting. The result is true when data was read or the poll
    // was interrupted, and false on timeout or once the output pipe has closed.
    int ready = poll(fds, nfds_t(count), timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    char buffer[4096];
    // Standard error is read whenever it is ready, so the child never stalls on a full error pipe;
    // its end-of-file closes only that descriptor.
    if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t n = read(errFd_, buffer, sizeof buffer);
        if (n > 0)
            errorText_.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            closeFd(errFd_);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(outFd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            closeFd(outFd_);
            // A last line without a newline still counts as a line.
            if (!pending_.empty() && pending_.back() != '\n') pending_ += '\n';
            return false;
        }
    }
    return true;
}

bool EngineProcess::takeLine(std::string* out) {
    // A partial line stays pending until its newline arrives. Each taken line is also appended to
    // collected_, which lines() and linesWithPrefix read.
    size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (takeOffReturns_ && !line.empty() && line.back() == '\r') line.pop_back();
    collected_.push_back(line);
    if (out) *out = line;
    return true;
}

bool EngineProcess::readLine(std::string* out, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        if (takeLine(out)) return true;
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        // Once the output pipe is closed, fill can add nothing more, so one last takeLine decides
        // the result, including the newline fill adds to an unterminated last line.
        if (!fill(int(left)) && outFd_ < 0) return takeLine(out);
    }
}

bool EngineProcess::readLineUntil(const std::function<bool(const std::string&)>& match,
                                  int timeoutMs, std::string* out) {
    long long deadline = nowMs() + timeoutMs;
    std::string line;
    for (;;) {
        long long left = deadline - nowMs();
        // Each readLine gets only what is left of the shared deadline; lines that do not match are
        // skipped but stay in collected_.
        if (!readLine(&line, int(left > 0 ? left : 0))) return false;
        if (match(line)) {
            if (out) *out = line;
            return true;
        }
    }
}

bool EngineProcess::waitForPrefix(const std::string& prefix, int timeoutMs, std::string* out) {
    return readLineUntil(
        [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; },
        timeoutMs, out);
}

bool EngineProcess::waitForLine(const std::string& text, int timeoutMs) {
    return readLineUntil([&](const std::string& l) { return l == text; }, timeoutMs);
}

bool EngineProcess::drain(int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    std::string line;
    for (;;) {
        long long left = deadline - nowMs();
        // The result is true only if the output reached end-of-file before the deadline, and then
        // the remaining complete lines are taken too.
        if (left <= 0) return outFd_ < 0;
        if (!readLine(&line, int(left)) && outFd_ < 0) {
            while (takeLine(nullptr)) {
            }
            return true;
        }
    }
}

std::vector<std::string> EngineProcess::linesWithPrefix(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& l : collected_)
        if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
    return found;
}

bool EngineProcess::running() {
    reap(false);
    return pid_ > 0 && !exited_;
}

void EngineProcess::reap(bool block) {
    // A child that has already been reaped is not waited for again; exitStatus_ stays -1 for a
    // child ended by a signal.
    if (pid_ <= 0 || exited_) return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        exited_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

// Output is read in steps of at most 20 ms while waiting, so the child is not blocked by a full
// pipe; the result is -1 on timeout.
int EngineProcess::waitExit(int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        reap(false);
        if (exited_) {
            // Output written just before the exit is still in the pipe.
            while (outFd_ >= 0 && fill(0)) {
            }
            while (takeLine(nullptr)) {
            }
            return exitStatus_;
        }
        long long left = deadline - nowMs();
        if (left <= 0) return -1;
        if (outFd_ >= 0 || errFd_ >= 0) {
            // Once the output is closed, fill returns at once, so the short sleep keeps the loop
            // from spinning.
            if (!fill(int(left < 20 ? left : 20)) && outFd_ < 0) usleep(2000);
            while (takeLine(nullptr)) {
            }
        } else {
            usleep(2000);
        }
    }
}

void EngineProcess::close() {
    // A child still running after one nonblocking reap is killed and then reaped with a blocking
    // wait.
    closeFd(inFd_);
    if (pid_ > 0 && !exited_) {
        reap(false);
        if (!exited_) {
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    closeFd(outFd_);
    closeFd(errFd_);
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& input, const std::string& workdir, int timeoutMs) {
    ProgramResult result;
    EngineProcess p;
    if (!p.start(path, args, workdir)) return result;
    result.started = true;
    // send adds the line end itself, so one trailing newline is removed first; closing the input
    // then lets a program that reads to end-of-file finish.
    if (!input.empty()) {
        std::string text = input;
        if (text.back() == '\n') text.pop_back();
        p.send(text);
    }
    p.closeInput();
    result.exitStatus = p.waitExit(timeoutMs);
    result.lines = p.lines();
    result.errorText = p.errorText();
    return result;
}

std::string programPath(const std::string& name) {
#ifdef VASKOR_BIN_DIR
    return std::string(VASKOR_BIN_DIR) + "/" + name;
#else
    return name;
#endif
}

const char CANNOT_RUN_32_BIT[] = "this kernel cannot run 32-bit programs";

// Unless the build defines VASKOR_32_RUNS, a program whose name contains "-32" counts as not
// runnable here.
bool programRunsHere(const std::string& name) {
#ifdef VASKOR_32_RUNS
    (void)name;
    return true;
#else
    return name.find("-32") == std::string::npos;
#endif
}

ProgramDriver::ProgramDriver(Protocol protocol, const std::string& program,
                             const std::string& workdir, const std::string& lineEnd)
    : protocol_(protocol) {
    // The line end is set before open sends the handshake, so the handshake uses it as well.
    p.endLinesWith(lineEnd);
    open({programPath(program)}, workdir);
}

ProgramDriver::ProgramDriver(Protocol protocol, const std::vector<std::string>& command)
    : protocol_(protocol) {
    const std::string& program = command.back();
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0) p.takeOffReturns();
    open(command, "");
}

void ProgramDriver::open(const std::vector<std::string>& command, const std::string& workdir) {
    if (command.empty()) return;
    const std::vector<std::string> args(command.begin() + 1, command.end());
    // Without a working directory, the child runs in the driver's temporary directory; started_ is
    // true only if uciok, or a line starting with "feature ", arrives within REPLY_MS.
    if (!p.start(command.front(), args, workdir.empty() ? dir.path() : workdir)) return;
    if (protocol_ == Protocol::Uci) {
        p.send("uci");
        started_ = p.waitForLine("uciok", REPLY_MS);
    } else {
        p.send("xboard");
        started_ = p.waitForPrefix("feature ", REPLY_MS);
    }
}

void ProgramDriver::sendAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) p.send(line);
}

bool ProgramDriver::trySync(std::vector<std::string>* before, int timeoutMs) {
    // The collected count taken before the request lets the caller get only the lines that came
    // after it. Each ping carries a new number, so a late pong cannot match: the third xboard sync
    // sends "ping 3" and waits for exactly "pong 3".
    const size_t from = p.lines().size();
    std::string answer;
    if (protocol_ == Protocol::Uci) {
        answer = "readyok";
        p.send("isready");
    } else {
        answer = "pong " + std::to_string(++pings_);
        p.send("ping " + std::to_string(pings_));
    }
    const bool answered = p.waitForLine(answer, timeoutMs);
    if (before) {
        const std::vector<std::string>& all = p.lines();
        // When answered, the answer is the last collected line, so it is left out.
        before->assign(all.begin() + long(from), all.end() - (answered ? 1 : 0));
    }
    return answered;
}

std::vector<std::string> ProgramDriver::sync(int timeoutMs) {
    std::vector<std::string> before;
    if (trySync(&before, timeoutMs)) return before;
    return {protocol_ == Protocol::Uci ? "<no readyok>" : "<no pong " + std::to_string(pings_) + ">"};
}

bool ProgramDriver::answers(int timeoutMs) { return trySync(nullptr, timeoutMs) && p.running(); }

// The lines before the sync answer are scanned from the last one; the first whose first word has
// exactly seven slashes is returned. The result is empty if the sync fails or no such line came.
std::string ProgramDriver::fen() {
    p.send("printFEN");
    std::vector<std::string> before;
    if (!trySync(&before, REPLY_MS)) return "";
    // Thinking lines of a running analysis may come around it.
    for (auto line = before.rbegin(); line != before.rend(); ++line) {
        const size_t blank = line->find(' ');
        if (blank != std::string::npos && std::count(line->begin(), line->begin() + long(blank), '/') == 7)
            return *line;
    }
    return "";
}

std::vector<std::string> ProgramDriver::ask(const std::string& line, const std::string& until,
                                            int timeoutMs) {
    // Cleared first, so the result holds only this request's lines up to the first one starting
    // with `until`; an empty result means the timeout passed.
    p.clearLines();
    p.send(line);
    if (!p.waitForPrefix(until, timeoutMs)) return {};
    return p.lines();
}

std::vector<std::string> ProgramDriver::searchOutput(const std::string& goLine, int timeoutMs) {
    return ask(goLine, protocol_ == Protocol::Uci ? "bestmove" : "move ", timeoutMs);
}

std::string ProgramDriver::searchMove(const std::string& goLine, int timeoutMs) {
    std::vector<std::string> out = searchOutput(goLine, timeoutMs);
    return out.empty() ? "" : moveOf(out.back());
}

// Example: "bestmove e2e4 ponder e7e5" gives "e2e4"; a line without the prefix gives "".
std::string ProgramDriver::moveOf(const std::string& line) const {
    const std::string prefix = protocol_ == Protocol::Uci ? "bestmove " : "move ";
    if (line.compare(0, prefix.size(), prefix) != 0) return "";
    std::string move = line.substr(prefix.size());
    return move.substr(0, move.find(' '));
}

// A generated move is kept only if the mover is not in check after it is made, and every move is
// unmade again. An unreadable FEN gives an empty set.
std::set<std::string> legalMoveTexts(const std::string& fen) {
    initBoardTables();
    static Position pos;
    std::set<std::string> out;
    if (!readFEN(pos, (fen + " ").c_str())) return out;
    MoveEntry list[MAX_MOVES];
    const int n = generateMoves(pos, list, sideInCheck(pos));
    for (int i = 0; i < n; i++) {
        makeMove(pos, list[i].move);
        if (!moverInCheck(pos)) {
            char text[8];
            moveToCoordinate(list[i].move, text);
            out.insert(text);
        }
        unmakeMove(pos, list[i].move);
    }
    return out;
}

// Each text is matched against the coordinate text of the generated moves; a match that leaves the
// mover in check is undone and the search goes on. An unplayable move or an unwritable FEN gives
// "".
std::string fenAfterMoves(const std::string& fen, const std::vector<std::string>& moves) {
    initBoardTables();
    static Position pos;
    if (!readFEN(pos, (fen + " ").c_str())) return "";
    for (const std::string& text : moves) {
        MoveEntry list[MAX_MOVES];
        const int n = generateMoves(pos, list, sideInCheck(pos));
        bool played = false;
        for (int i = 0; i < n && !played; i++) {
            char coordinate[8];
            moveToCoordinate(list[i].move, coordinate);
            if (text != coordinate) continue;
            makeMove(pos, list[i].move);
            played = !moverInCheck(pos);
            if (!played) unmakeMove(pos, list[i].move);
        }
        if (!played) return "";
    }
    char out[256];
    return writeFEN(pos, out) ? out : "";
}

// Every number is written least significant byte first, in the width given to put, and higher bits
// are dropped. Each position's key and move count are followed by each move's move, weight and two
// win-percent bytes.
std::string bookFileBytes(const std::vector<BookPositionBytes>& positions, const char* magic) {
    auto put = [](std::string& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++) out.push_back(char(uint8_t(value >> (8 * i))));
    };
    std::string out(magic, 4);
    put(out, 0x00010001, 4);
    put(out, positions.size(), 4);
    for (const BookPositionBytes& position : positions) {
        put(out, position.key, 8);
        put(out, position.moves.size(), 4);
        for (const BookMoveBytes& m : position.moves) {
            put(out, m.move, 4);
            put(out, m.weight, 4);
            out.push_back(char(m.whiteWinPercent));
            out.push_back(char(m.blackWinPercent));
        }
    }
    return out;
}

// Created on the first call and never deleted, so every in-process test shares one engine and
// session.
ProtocolSession& inProcessSession() {
    struct Objects {
        Engine engine;
        ProtocolSession session{engine, nullptr};
        Objects() { engine.initTables(1); }
    };
    static Objects* objects = new Objects;
    return objects->session;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/vaskor-test-XXXXXX";
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern)) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // With the error_code overload, a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::writeFile(const std::string& name, const std::string& contents) const {
    std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full;
}

// Splits on any whitespace; runs of blanks give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}
