#include "common.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "book/book.h"
#include "book/builder.h"
#include "../tests/caller_line_reader.h"
#include "../tests/engine_probe.h"
#include "core/linereader.h"
#include "engine/game.h"
#include "search/tt.h"

namespace fuzz {

uint64_t searchNodeCap = 400;

void requireMovePlayed(const Game& s, Position& before, const std::vector<Move>& legal,
                       const std::string& moveText) {
    Move played = MOVE_NONE;
    for (Move m : legal) {
        char text[8];
        session().moveText(m, text);  // castling as the protocol writes it
        if (moveText == text) played = m;
    }
    require(played != MOVE_NONE, "the engine's move is not a legal move");
    makeMove(before, played);
    require(before.key == s.pos.key, "the board does not show the engine's move played");
    checkPosition(s);
}

namespace {

int stdinWriteEnd = -1;

// Bytes written to standard input that no read has taken yet.
size_t unreadInput() {
    int waiting = 0;
    require(ioctl(0, FIONREAD, &waiting) == 0, "input pipe size");
    return size_t(waiting);
}

void sendInput(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = write(stdinWriteEnd, text.data() + sent, text.size() - sent);
        require(n > 0, "input pipe write");
        sent += size_t(n);
    }
}

// Takes every byte waiting on standard input out of the pipe.
std::string takeUnreadInput() {
    std::string taken;
    char scratch[4096];
    for (size_t left = unreadInput(); left > 0; left = unreadInput()) {
        ssize_t n = read(0, scratch, left < sizeof scratch ? left : sizeof scratch);
        require(n > 0, "input pipe read");
        taken.append(scratch, size_t(n));
    }
    return taken;
}

// The session of one input. Lines reach its search only where the harness
// hands them over (see the poll below), never through the clock-driven
// check; a search that waits for the front end's word finds "quit" once
// every line is read, as the program does at the end of its input.
class FuzzSession : public ProtocolSession {
public:
    explicit FuzzSession(Engine& engine)
        : ProtocolSession(engine, &reader_), reader_(STDIN_FILENO) {}

    bool inputWaiting() override { return false; }
    void waitForInput() override {
        if (unreadInput() == 0) sendInput("quit\n");
    }
    void handleInput() override {
        ProtocolSession::handleInput();
        if (echoing()) fprintf(stderr, "~> %.100s\n", reader_.line());
    }

    bool lineEnded() const { return !reader_.goesOn(); }
    // The input loop: one read, handed to the active protocol.
    void readAndDispatch() {
        reader_.read();
        dispatchLine(reader_.line());
    }

private:
    CallerLineReader reader_;
};

Engine* theEngine = nullptr;
std::unique_ptr<FuzzSession> theSession;

// A few short games, so that a book file with real entries lies in the
// working directory for the book options to load.
const char SampleGames[] =
    "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 1-0\n\n"
    "[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 0-1\n\n"
    "[Result \"1/2-1/2\"]\n\n1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 O-O 1/2-1/2\n\n";

}  // namespace

bool echoing() {
    static const bool echo = getenv("VASKOR_FUZZ_ECHO") != nullptr;
    return echo;
}

void require(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

void initEngine() {
    static bool done = false;
    if (done) return;
    done = true;

    char dir[] = "/tmp/vaskor-fuzz-XXXXXX";
    require(mkdtemp(dir) != nullptr && chdir(dir) == 0, "scratch directory");

    // Standard input: a pipe the harness writes the engine's lines into,
    // held open so that it never ends. Standard output: an in-memory file.
    int in[2];
    require(pipe(in) == 0 && dup2(in[0], 0) == 0, "input pipe");
    stdinWriteEnd = in[1];
    int out = memfd_create("vaskor-fuzz-output", 0);
    require(out >= 0 && dup2(out, 1) == 1, "output file");
    setvbuf(stdout, nullptr, _IONBF, 0);

    // Room for every line of the largest input at once.
    fcntl(stdinWriteEnd, F_SETPIPE_SZ, 1 << 20);

    theEngine = new Engine();
    theEngine->initTables(1);
    theEngine->newGame();

    FILE* pgn = fopen("sample.pgn", "wb");
    require(pgn != nullptr, "sample games");
    fputs(SampleGames, pgn);
    fclose(pgn);
    buildBook(theEngine->book(), "sample.pgn", "book.bin", 8, 1);
    theEngine->book().empty();
    resetEngine(ProtocolMode::Undecided);
}

Engine& engine() { return *theEngine; }
ProtocolSession& session() { return *theSession; }

void resetEngine(ProtocolMode mode) {
    takeUnreadInput();
    Engine& e = *theEngine;
    Worker& s = EngineProbe::mainWorker(e);
    theSession.reset();
    theSession.reset(new FuzzSession(e));
    theSession->chooseMode(mode);
    // What protocol commands change on the engine itself.
    e.apply(OptionId::OwnBook, OptionValue{0});
    e.apply(OptionId::BookFile, OptionValue{0, Engine::DEFAULT_BOOK_FILE});
    e.book().enabled = true;
    e.book().plyLimit = 0;
    s.control.clock.stopReason = StopReason::None;
    for (OptionId id : {OptionId::Ponder, OptionId::MultiPV, OptionId::LimitStrength, OptionId::Elo,
                        OptionId::Chess960, OptionId::ShowWDL})
        e.apply(id, OptionValue{optionRow(id).defaultValue});
    e.setReportEveryBound(false);
    theSession->startNewGame();
    theSession->xboard.resetCounters();
    takeOutput();
}

std::vector<std::string> splitLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] != '\n') continue;
        lines.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
        start = i + 1;
    }
    if (start < size) lines.emplace_back(reinterpret_cast<const char*>(data) + start, size - start);
    return lines;
}

std::string writeScratchFile(const char* name, const uint8_t* data, size_t size) {
    FILE* file = fopen(name, "wb");
    require(file != nullptr, "scratch file");
    if (size) require(fwrite(data, 1, size, file) == size, "scratch file write");
    fclose(file);
    return name;
}

std::string takeOutput() {
    std::string text;
    off_t size = lseek(1, 0, SEEK_END);
    if (size > 0) {
        text.resize(size_t(size));
        ssize_t got = pread(1, &text[0], size_t(size), 0);
        text.resize(got > 0 ? size_t(got) : 0);
    }
    if (echoing()) fputs(text.c_str(), stderr);
    require(ftruncate(1, 0) == 0, "output truncate");
    lseek(1, 0, SEEK_SET);
    return text;
}

std::vector<Move> legalMoves(const Position& pos) {
    static Position scratch;
    scratch = pos;
    MoveEntry list[MAX_MOVES];
    int n = generateMoves(scratch, list, sideInCheck(scratch));
    std::vector<Move> legal;
    for (int i = 0; i < n; i++) {
        makeMove(scratch, list[i].move);
        if (!moverInCheck(scratch)) legal.push_back(list[i].move);
        unmakeMove(scratch, list[i].move);
    }
    return legal;
}

namespace {

// Castling rights need their king and rook at home (in Chess960 the king on
// its back rank and the right's rook on the same rank, on the right's side);
// an en-passant file needs the pawn that has just passed the target square.
void checkRights(const Position& p) {
    static const int kingHome[4] = {E1, E1, E8, E8};
    static const int rookHome[4] = {H1, A1, H8, A8};
    for (int b = 0; b < 4; b++) {
        if (!(p.castling & (1 << b))) continue;
        int colour = b < 2 ? WHITE : BLACK;
        if (p.chess960) {
            const int king = p.kingSquare[colour], rook = p.castlingRook[b];
            const bool kingSide = (b & 1) == 0;
            require(rankOf(king) == (colour == WHITE ? 0 : 7), "castling right without its king");
            require(rankOf(rook) == rankOf(king) && (fileOf(rook) > fileOf(king)) == kingSide &&
                        (p.pieces[colour][ROOK] & SquareBit[rook]),
                    "castling right without its rook");
            continue;
        }
        require(p.pieces[colour][KING] & SquareBit[kingHome[b]], "castling right without its king");
        require(p.pieces[colour][ROOK] & SquareBit[rookHome[b]], "castling right without its rook");
    }
    if (p.epFile) {
        int file = p.epFile - 1;
        int target = p.side == WHITE ? makeSquare(file, 5) : makeSquare(file, 2);
        int pawn = p.side == WHITE ? target - 8 : target + 8;
        require(p.pieces[p.xside][PAWN] & SquareBit[pawn], "en-passant file without the pawn");
        require(!(p.occupied & SquareBit[target]), "en-passant target occupied");
    }
}

}  // namespace

void checkPosition(const Game& s, bool walkHistory) {
    const Position& p = s.pos;
    require(p.side == WHITE || p.side == BLACK, "side to move");
    require(p.castling <= 15 && p.epFile <= 8, "castling or en-passant field out of range");
    require(positionIsConsistent(p), "position record disagrees with a fresh computation");
    require(p.key == computeKey(p) && p.pawnKey == computePawnKey(p), "keys disagree with a fresh computation");
    for (int c = 0; c < 2; c++) {
        require(popCount(p.pieces[c][KING]) == 1, "not one king per colour");
        require(p.pieces[c][KING] == SquareBit[p.kingSquare[c]], "king square");
    }
    require(!isAttacked(p, p.kingSquare[p.xside], p.side), "side not to move is in check");
    checkRights(p);
    require(p.undoCount >= 0 && p.undoCount <= MAX_UNDO, "undo count out of range");
    require(p.historyCount == p.undoCount, "key history out of step with the undo stack");
    require(s.ply <= uint32_t(MAX_GAME_MOVES), "game record overflow");
    require(int(s.ply) == p.undoCount, "game record out of step with the undo stack");

    if (!walkHistory) return;
    // Taking every game move back must walk through consistent positions
    // whose keys are the recorded history.
    static Position walk;
    walk = p;
    for (int i = int(s.ply) - 1; i >= 0; i--) {
        require(s.moves[i].move == walk.undo[i].move, "game move differs from its undo record");
        uint64_t before = walk.historyKeys[i];
        unmakeMove(walk, s.moves[i].move);
        require(walk.key == before, "unmade position differs from its history key");
        require(positionIsConsistent(walk), "unmade position inconsistent");
    }
}

void dispatch(const std::string& line) {
    if (echoing()) fprintf(stderr, "> %.100s\n", line.c_str());
    sendInput(line + "\n");
    FuzzSession& session = *theSession;
    do session.readAndDispatch();
    while (unreadInput() > 0 && !session.quitRequested());
}

}  // namespace fuzz

// "uci", "xboard" and the tools ask for their usual 32 MB table; a small one
// keeps every run fast and changes nothing else.
extern "C" uint32_t __real__ZN18TranspositionTable8allocateEj(TranspositionTable* table, uint32_t megabytes);
extern "C" uint32_t __wrap__ZN18TranspositionTable8allocateEj(TranspositionTable* table, uint32_t megabytes) {
    return __real__ZN18TranspositionTable8allocateEj(table, megabytes < 2 ? megabytes : 2);
}

// Every node's poll goes through here (the link step wraps pollSearch): the
// engine's own poll first, then, every few polls, a line waiting on standard
// input for the running search, as the clock-driven check would take it,
// then the node cap, which stops the search as "stop" would.
extern "C" int __real__Z10pollSearchR6Worker(Worker& s);
extern "C" int __wrap__Z10pollSearchR6Worker(Worker& s) {
    if (!__real__Z10pollSearchR6Worker(s)) return 0;
    static uint64_t polls = 0;
    polls++;
    if (polls % 13 == 0 && fuzz::session().mode() != ProtocolMode::Undecided && fuzz::unreadInput() > 0) {
        s.control.input->handleInput();
        if (s.stopped()) return 0;
    }
    if (s.nodeCount >= fuzz::searchNodeCap) {
        if (!s.stopped()) s.control.clock.stopReason = s.control.clock.pondering ? StopReason::PonderEnd : StopReason::Limit;
        return 0;
    }
    return 1;
}

namespace fuzz {

std::string tameLine(const std::string& line) {
    static const char hash[] = "setoption name Hash value ";
    if (line.compare(0, sizeof hash - 1, hash) == 0) {
        long long mb = atoll(line.c_str() + sizeof hash - 1);
        return std::string(hash) + (mb % 2 ? "2" : "1");
    }
    static const char bookFile[] = "setoption name Book File value ";
    if (line.compare(0, sizeof bookFile - 1, bookFile) == 0) {
        std::string tamed = line;
        for (size_t i = sizeof bookFile - 1; i < tamed.size(); i++)
            if (tamed[i] == '/') tamed[i] = '_';
        return tamed;
    }
    static const char goPerft[] = "go perft ";
    if (line.compare(0, sizeof goPerft - 1, goPerft) == 0) {
        long long depth = atoll(line.c_str() + sizeof goPerft - 1);
        if (depth > 2) depth %= 3;
        return std::string(goPerft) + std::to_string(depth);
    }
    for (const char* tool : {"perft", "divide"}) {
        if (line.compare(0, strlen(tool), tool) != 0 && line.compare(0, 6, "perftd") != 0) continue;
        size_t blank = line.find(' ');
        if (blank == std::string::npos) return line;
        long long depth = atoll(line.c_str() + blank + 1);
        if (depth > 2) depth %= 3;
        return line.substr(0, blank + 1) + std::to_string(depth);
    }
    return line;
}

void (*afterLine)(const std::string& line) = nullptr;

void runSession(const std::vector<std::string>& lines) {
    FuzzSession& session = *theSession;
    auto inSearch = [](const std::string& line) { return !line.empty() && line[0] == '~'; };
    for (size_t i = 0; i < lines.size() && !session.quitRequested(); i++) {
        if (inSearch(lines[i])) continue;  // sent with the line before it
        // The "~" lines after this one wait behind it on standard input, so
        // that its search reads them; those it leaves are read by the input
        // loop after it.
        takeUnreadInput();
        std::string line = tameLine(lines[i]);
        if (echoing()) fprintf(stderr, "> %.100s\n", line.c_str());
        std::string input = line + "\n";
        const size_t lineBytes = input.size();
        for (size_t j = i + 1; j < lines.size() && inSearch(lines[j]); j++)
            input += tameLine(lines[j].substr(1)) + "\n";
        sendInput(input);
        // Read until the line's own bytes are taken (its search may have
        // read on into the lines behind it).
        do session.readAndDispatch();
        while (input.size() - unreadInput() < lineBytes && !session.quitRequested());
        if (afterLine && !session.quitRequested()) {
            // Its check may send lines of its own: the lines behind wait.
            std::string behind = takeUnreadInput();
            afterLine(lines[i]);
            sendInput(behind);
        }
        for (;;) {
            if (session.lineEnded()) {
                require(!theEngine->searching(), "a search is still marked running after its command");
                checkPosition(theEngine->game(), false);
            }
            if (unreadInput() == 0 || session.quitRequested()) break;
            session.readAndDispatch();
        }
    }
    takeUnreadInput();
    checkPosition(theEngine->game(), true);
}

}  // namespace fuzz
