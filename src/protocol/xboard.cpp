#include "protocol/xboard.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/console.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/game.h"
#include "engine/options.h"
#include "protocol/inspection.h"
#include "protocol/report_text.h"
#include "protocol/session_state.h"

namespace {

const int MOVES_PER_CONTROL = 40;
// The largest clock "time" can express (INT_MAX centiseconds); every clock
// value is held below it so that the budget arithmetic never overflows.
const long long MAX_CLOCK_MS = (long long)INT_MAX * 10;

bool isCoordinateText(const char* line) { return readSquare(line) >= 0 && readSquare(line + 2) >= 0; }

// Coordinates, and in Chess960 castling written O-O or O-O-O.
bool isMoveText(const char* line, bool chess960) {
    return isCoordinateText(line) || (chess960 && (equals(line, "O-O") || equals(line, "O-O-O")));
}

// The opponent's move is compared with the announced reply by its squares;
// a Chess960 castling by either of the texts the front end may send.
bool namesMove(const Position& pos, const char* text, Move m, bool chess960) {
    if (chess960 && isCastle(m)) {
        char sign[8], kingTakesRook[8];
        moveToText(pos, m, CastlingText::Sign, sign);
        moveToText(pos, m, CastlingText::KingTakesRook, kingTakesRook);
        return equals(text, sign) || equals(text, kingTakesRook);
    }
    if (!isCoordinateText(text)) return false;
    return moveFrom(m) == readSquare(text) && moveTo(m) == readSquare(text + 2);
}

// Commands that change the board, the tables or start a search.
bool needsIdleEngine(const char* line, bool chess960) {
    return equals(line, "xboard") || equals(line, "undo") || equals(line, "remove") ||
           equals(line, "go") || equals(line, "analyze") || startsWith(line, "setboard ") ||
           startsWith(line, "perftd ") || startsWith(line, "perft ") || startsWith(line, "divide ") ||
           isMoveText(line, chess960);
}

// Commands after which an analysis starts again: the analysed moves or a setting changed.
bool restartsAnalysis(const char* line) {
    return startsWith(line, "exclude ") || startsWith(line, "include ") || startsWith(line, "option ");
}

// "usermove MOVE" names a move as the bare MOVE does.
const char USERMOVE_WORD[] = "usermove ";

// A move the engine rejects is answered with its first word, so that the
// front end takes it back.
void rejectMove(const char* text) {
    const size_t length = strcspn(text, " \t");
    printLine("Illegal move: %.*s", int(length < 32 ? length : 32), text);
}

// "st SECONDS", also fractions of a second, as microseconds; bad or negative
// numbers read as 0, large ones are held at INT_MAX seconds.
int64_t readMoveTimeUs(const char* text) {
    const double seconds = strtod(text, nullptr);
    if (!(seconds > 0.0)) return 0;  // also NaN
    if (seconds >= double(INT_MAX)) return int64_t(INT_MAX) * 1000000;
    return int64_t(llround(seconds * 1000000.0));
}

// Number after a command word, as a non-negative count.
long long readCount(const char* text) {
    return clampRange(strtoll(text, nullptr, 10), 0, LLONG_MAX);
}

// The row in the feature line's given place, or null.
const OptionRow* featureRow(int place) {
    for (int i = 0; i < OPTION_COUNT; i++)
        if (OPTION_TABLE[i].featurePlace == place) return &OPTION_TABLE[i];
    return nullptr;
}

}  // namespace

// The engine offered a hint and pondered (or ponders) on it.
bool XboardProtocol::ponderReplyExpected() {
    return session.ponderEnabled() && session.ponderRequested() && session.predictedMove() != MOVE_NONE && !forceMode &&
           !analysisMode;
}

// Only the ponder search takes the opponent's move while it runs.
bool XboardProtocol::mustWaitForSearch(const char* line) {
    if (analysisMode && restartsAnalysis(line)) return true;
    if (!needsIdleEngine(line, session.chess960())) return false;
    return !(isMoveText(line, session.chess960()) && engine.pondering() && ponderReplyExpected());
}

void XboardProtocol::endAnalysis() {
    if (!analysisMode) return;
    analysisMode = false;
    includeAllMoves();
    if (session.limits.mode == LimitMode::Infinite) session.limits.mode = limitModeBeforeAnalysis;
}

void XboardProtocol::startPlannedSearch(PlannedSearch p) {
    if (p.kind == SearchKind::Analysis) {
        // With every move excluded there is nothing to analyse until one is included again.
        if (rootMovesRestricted && analysedMoveCount == 0) return;
        session.setInfiniteSearch(true);
        session.limits.mode = LimitMode::Infinite;
        session.limits.rootMoveCount = rootMovesRestricted ? analysedMoveCount : 0;
        memcpy(session.limits.rootMoves, analysedMoves, sizeof(Move) * size_t(session.limits.rootMoveCount));
        session.runSearch(false);
    } else {
        session.setPonderRequested(p.ponderRequested);
        session.limits.rootMoveCount = 0;
        session.runSearch(p.pondering, SearchLines::One);
    }
}

// A ponder search that never ran (the predicted reply left the engine
// without a move) or was aborted still has the reply on the board.
void XboardProtocol::takeBackUnsearchedReply() {
    if (!engine.pondering()) return;
    const bool replyOnBoard = predictedReplyOnBoard();
    engine.stopPondering();
    if (replyOnBoard) engine.takeBackMove();
}

// Runs the planned search, then the lines deferred during it, until
// neither is left. Only the outermost call does the work.
void XboardProtocol::runSearchesAndHeldLines() {
    if (replaying) return;
    if (runningHeldLines) return;
    runningHeldLines = true;
    for (;;) {
        if (planned.kind != SearchKind::None && !session.quitRequested()) {
            PlannedSearch p = planned;
            planned.kind = SearchKind::None;
            startPlannedSearch(p);
            // The board must show the game itself while no search runs.
            takeBackUnsearchedReply();
        }
        if (session.quitRequested()) {
            session.dropDeferredLines();
            planned.kind = SearchKind::None;
            break;
        }
        if (!session.hasDeferredLines()) break;

        replaying = true;
        char line[LINE_BUFFER_SIZE];
        while (!session.quitRequested() && session.takeDeferredLine(line)) handleCommand(line);
        replaying = false;
        // An analysis stopped for the deferred lines goes on from where they left the board.
        if (analysisMode && planned.kind == SearchKind::None) planned.kind = SearchKind::Analysis;
        if (planned.kind == SearchKind::None) break;
    }
    runningHeldLines = false;
}

// Starts a search now, or after the held lines when they are being replayed.
void XboardProtocol::requestSearch(SearchKind kind, bool ponderRequestedFlag, bool ponderingFlag) {
    planned = {kind, ponderRequestedFlag, ponderingFlag};
    runSearchesAndHeldLines();
}

void XboardProtocol::requestThink(bool ponderRequestedFlag) {
    requestSearch(SearchKind::Think, ponderRequestedFlag, 0);
}

void XboardProtocol::resumeAnalysis() {
    if (analysisMode) requestSearch(SearchKind::Analysis, 0, 0);
}

// Keeps a line until the running search has returned; false (with the
// front end told) when too many wait already.
bool XboardProtocol::keepLine(const char* line) {
    if (!session.deferredLinesFull()) return true;
    printLine("Error (too many commands): %s", line);
    return false;
}

// A line that must wait until the running search has returned, and the
// search stopped for it: an analysis ends silently (and is resumed after the
// line), a ponder search ends as a ponder search (its reply is taken back),
// and any other search is abandoned without announcing a move, since the
// front end has moved on. Lines behind one already waiting wait too.
Interrupt XboardProtocol::deferLine(const char* line) {
    Interrupt answer;
    if (!keepLine(line)) return answer;
    answer.deferLine = true;
    if (session.hasDeferredLines() || engine.stopped()) return answer;
    if (session.infiniteSearch()) {
        answer.action = SearchAction::Abort;
    } else if (engine.pondering()) {
        answer.action = SearchAction::Stop;  // ends it as a ponder search
    } else {
        session.setInfiniteSearch(true);  // an aborted infinite search ends without a move line
        answer.action = SearchAction::Abort;
    }
    return answer;
}

void XboardProtocol::openProtocol() {
    engine.apply(OptionId::Threads, OptionValue{configuredOptionValue(optionRow(OptionId::Threads))});
    engine.initTables(uint32_t(configuredOptionValue(optionRow(OptionId::Hash))));
    engine.newGame();
    session.setInfiniteSearch(false);
    resetCounters();
    analysisMode = false;
    planned.kind = SearchKind::None;

    engine.loadConfiguredBook();

    // A negative rating gives the top rating.
    for (OptionId id : {OptionId::LimitStrength, OptionId::Elo})
        engine.apply(id, OptionValue{configuredOptionValue(optionRow(id))});

    printFeatures();
    forceMode = false;
}

// The feature line: the protocol features, then every setting of the option
// table that the feature line offers, with its current value.
void XboardProtocol::printFeatures() {
    char options[1024] = "";
    size_t length = 0;
    for (int place = 1; const OptionRow* row = featureRow(place); place++) {
        char entry[320];
        switch (row->xboardType) {
        case XboardOptionType::File:
            snprintf(entry, sizeof entry, "option=\"%s -file %s\" ", row->xboardName, engine.bookFile());
            break;
        case XboardOptionType::Check:
            snprintf(entry, sizeof entry, "option=\"%s -check %d\" ", row->xboardName,
                     int(engine.settings().value(row->id)));
            break;
        case XboardOptionType::Spin:
            snprintf(entry, sizeof entry, "option=\"%s -spin %lld %lld %lld\" ", row->xboardName,
                     engine.settings().value(row->id), row->minimum, row->maximum);
            break;
        case XboardOptionType::None:
            entry[0] = '\0';
            break;
        }
        length += size_t(snprintf(options + length, sizeof options - length, "%s", entry));
        if (length >= sizeof options) length = sizeof options - 1;
    }
    printLine("feature setboard=1 myname=\"%s %s %s\" analyze=1 ping=1 draw=0 sigint=0 "
              "variants=\"normal,fischerandom\" smp=1 memory=1 exclude=1 nps=1 %sdone=1 colors=0",
              version::ENGINE_NAME, version::NUMBER, version::PLATFORM, options);
}

// "option NAME=VALUE" for the settings of the feature line; other names are ignored.
void XboardProtocol::setOption(const char* args) {
    const char* equalsSign = strchr(args, '=');
    if (!equalsSign) return;  // no option without a value is offered
    const size_t nameLength = size_t(equalsSign - args);
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRow& row = OPTION_TABLE[i];
        if (row.xboardName && strlen(row.xboardName) == nameLength && strncmp(args, row.xboardName, nameLength) == 0) {
            applyOption(row, equalsSign + 1);
            return;
        }
    }
}

// "memory N", "cores N": the options with a command of their own. False for other lines.
bool XboardProtocol::setOptionByCommand(const char* line) {
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRow& row = OPTION_TABLE[i];
        if (!row.xboardCommand || !startsWith(line, row.xboardCommand)) continue;
        const char* rest = line + strlen(row.xboardCommand);
        if (*rest != ' ') continue;
        applyOption(row, rest + 1);
        return true;
    }
    return false;
}

// The value text in the engine's terms: a file name as it is, a number
// (a check's too: on when not 0) as written.
void XboardProtocol::applyOption(const OptionRow& row, const char* value) {
    OptionValue given;
    if (row.xboardType == XboardOptionType::File)
        given.text = value;
    else
        given.number = readLong(value);
    const OptionResult result = engine.apply(row.id, given);
    if (result.note == OptionNote::None) return;
    char note[128];
    optionNoteText(result, note, sizeof note);
    // The missing book is shown to the user; the table's size is a comment.
    printLine("%s %s", result.note == OptionNote::BookNotFound ? "telluser" : "#", note);
}

void XboardProtocol::includeAllMoves() {
    rootMovesRestricted = false;
    analysedMoveCount = 0;
}

// "exclude MOVE", "include MOVE", "exclude all", "include all". The first
// exclusion starts from every legal move; moves that are not legal here are
// ignored. An analysis starts again on the new list. During a game search
// (which these lines do not stop) they are ignored (see interrupt).
void XboardProtocol::changeAnalysedMoves(const char* args, bool include) {
    if (equals(args, "all")) {
        rootMovesRestricted = !include;
        analysedMoveCount = 0;
        resumeAnalysis();
        return;
    }
    const Move m = engine.readMove(args, session.castlingText());
    if (m == MOVE_NONE) return;
    if (!rootMovesRestricted) {
        if (include) return;  // every move is analysed already
        MoveEntry legal[MAX_MOVES];
        Position pos = engine.position();
        analysedMoveCount = generateLegalMoves(pos, legal);
        for (int i = 0; i < analysedMoveCount; i++) analysedMoves[i] = legal[i].move;
        rootMovesRestricted = true;
    }
    int found = -1;
    for (int i = 0; i < analysedMoveCount; i++)
        if (analysedMoves[i] == m) found = i;
    if (include && found < 0) {
        analysedMoves[analysedMoveCount++] = m;
    } else if (!include && found >= 0) {
        analysedMoves[found] = analysedMoves[--analysedMoveCount];
    } else {
        return;  // nothing changed
    }
    resumeAnalysis();
}

// What "new" forgets at once, during a search too.
void XboardProtocol::leaveGame() {
    engine.apply(OptionId::Ponder, OptionValue{0});
    engine.stopPondering();
    engine.clearPonderMove();
    session.predict(MOVE_NONE);
    analysisMode = false;
    planned.kind = SearchKind::None;
    pendingUserMove[0] = '\0';
    engine.apply(OptionId::Chess960, OptionValue{0});  // a variant game names its variant after "new"
}

void XboardProtocol::startNewGame() {
    leaveGame();
    session.newGameNow();
    resetCounters();
    forceMode = false;
}

// "undo" takes back one half-move, "remove" two: the opponent's and the engine's last.
void XboardProtocol::takeBackMoves(int count) {
    const Game& game = engine.game();
    if (game.ply == 0) return;
    for (int i = 0; i < count && game.ply > 0; i++) engine.takeBackMove();
    engine.setBestMove(game.ply > 0 ? game.moves[game.ply - 1].move : MOVE_NONE);
    includeAllMoves();
    resumeAnalysis();
}

// "result", "exit": no planned search, the analysis over (a running search
// is aborted by the interrupt).
void XboardProtocol::abortSearch() {
    planned.kind = SearchKind::None;
    endAnalysis();
}

void XboardProtocol::startAnalysis() {
    if (!analysisMode) limitModeBeforeAnalysis = session.limits.mode == LimitMode::Infinite ? LimitMode::MoveTime : session.limits.mode;
    analysisMode = true;
    session.setPonderRequested(false);
    session.predict(MOVE_NONE);
    requestSearch(SearchKind::Analysis, 0, 0);
}

void XboardProtocol::go() {
    if (!firstGoDone) {
        firstGoDone = true;
        if (movesLeft != 0) {
            movesLeft -= int(unsigned(userMovesReceived) / 2u);
            session.limits.movesToGo = movesLeft;
        }
    }
    forceMode = false;
    endAnalysis();
    playSideToMove();
    requestThink(session.ponderRequested());
}


// The opponent's move while no search runs (the ponder search takes it in
// interrupt). A rejected move is answered as illegal and leaves the board as
// it was; it and a move after which the engine has no legal move leave the
// engine waiting for the front end's next word.
void XboardProtocol::opponentMove(const char* line) {
    if (ponderReplyExpected()) {
        bool predicted = namesMove(engine.position(), line, session.predictedMove(), session.chess960());
        takeBackUnsearchedReply();
        if (!playOpponentMove(line)) return;
        requestThink(predicted ? 1 : 0);
        return;
    }

    if (!playOpponentMove(line)) return;
    includeAllMoves();
    if (analysisMode) {
        resumeAnalysis();
        return;
    }
    Position afterMove = engine.position();
    if (countLegalMoves(afterMove) == 0) return;
    if (forceMode) return;
    session.limits.movesToGo = movesLeft;
    playSideToMove();
    requestThink(session.ponderRequested());
}

bool XboardProtocol::playOpponentMove(const char* text) {
    if (!engine.playMove(text, session.castlingText())) {
        rejectMove(text);
        return false;
    }
    userMovesReceived++;
    return true;
}

// A ponder search runs (or was planned and never ran) with the predicted
// reply played on the board; the front end's board is the one before it.
bool XboardProtocol::predictedReplyOnBoard() const {
    const Game& game = engine.game();
    return engine.pondering() && game.ply > 0 && game.moves[game.ply - 1].move == session.predictedMove();
}

Position XboardProtocol::frontEndPosition() const {
    Position pos = engine.position();
    if (predictedReplyOnBoard()) unmakeMove(pos, session.predictedMove());
    return pos;
}

uint32_t XboardProtocol::frontEndPly() const {
    const uint32_t ply = engine.game().ply;
    return predictedReplyOnBoard() ? ply - 1 : ply;
}

bool XboardProtocol::legalBeforeReply(const char* text) const {
    return readMoveText(frontEndPosition(), text, session.castlingText()) != MOVE_NONE;
}

// The text of a move in the position when it names a legal move there (a
// book's move may belong to another position of the same key).
bool XboardProtocol::legalMoveText(const Position& pos, Move m, char* text) const {
    if (m == MOVE_NONE) return false;
    session.moveText(m, text);
    return readMoveText(pos, text, session.castlingText()) != MOVE_NONE;
}

// "hint": the reply the engine expects in the front end's position (the one
// it ponders on, or the one the search of its last move predicted), else the
// heaviest book move there; nothing when there is neither.
void XboardProtocol::giveHint() {
    const Position pos = frontEndPosition();
    char text[16];
    Move reply = predictedReplyOnBoard() ? session.predictedMove() : MOVE_NONE;
    if (reply == MOVE_NONE && pos.key == expectedReplyKey) reply = expectedReply;
    if (legalMoveText(pos, reply, text)) {
        printLine("Hint: %s", text);
        return;
    }
    const BookEntry* entry = engine.book().find(pos, frontEndPly());
    if (!entry) return;
    char heaviest[16] = "";
    uint32_t heaviestWeight = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(entry->moveCount, BOOK_MAX_MOVES); i++) {
        const BookMove& m = entry->moves[i];
        if (!legalMoveText(pos, m.move, text) || (heaviest[0] && m.weight <= heaviestWeight)) continue;
        memcpy(heaviest, text, sizeof heaviest);
        heaviestWeight = m.weight;
    }
    if (heaviest[0]) printLine("Hint: %s", heaviest);
}

// "bk": the book's moves in the front end's position, each with its weight
// and its share of the weights, one a line behind a blank, then an empty
// line; nothing when the book has no move there.
void XboardProtocol::listBookMoves() {
    const Position pos = frontEndPosition();
    const BookEntry* entry = engine.book().find(pos, frontEndPly());
    if (!entry) return;
    const uint32_t count = std::min<uint32_t>(entry->moveCount, BOOK_MAX_MOVES);
    char text[16];
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; i++)
        if (legalMoveText(pos, entry->moves[i].move, text)) total += entry->moves[i].weight;
    bool listed = false;
    for (uint32_t i = 0; i < count; i++) {
        const BookMove& m = entry->moves[i];
        if (!legalMoveText(pos, m.move, text)) continue;
        const unsigned percent = total == 0 ? 0u : unsigned((uint64_t(m.weight) * 100 + total / 2) / total);
        printLine(" %s %u (%u%%)", text, m.weight, percent);
        listed = true;
    }
    if (listed) printLine("%s", "");
}

// "time" sets the engine's clock, "otim" the opponent's, each on the colour
// its player has now.
void XboardProtocol::setClock(bool engineClock, const char* centiseconds) {
    long long ms = clampRange(readCount(centiseconds), 0, INT_MAX) * 10;
    (engineClock ? engineClockMs : opponentClockMs) = ms;
    const int side = engineClock ? engineColour : 1 - engineColour;
    session.limits.timeLeft[side] = float(ms);
}

// The engine takes the side to move; the clocks received go with the players.
void XboardProtocol::playSideToMove() {
    if (engineColour == engine.position().side) return;
    engineColour = engine.position().side;
    if (engineClockMs >= 0) session.limits.timeLeft[engineColour] = float(engineClockMs);
    if (opponentClockMs >= 0) session.limits.timeLeft[1 - engineColour] = float(opponentClockMs);
}

// "level MOVES BASE INC": BASE is minutes or minutes:seconds, INC seconds.
void XboardProtocol::setLevel(const char* args) {
    long long moves = 0, minutes = 0, seconds = 0;
    char base[64] = "";
    float incrementSeconds = 0.0f;
    sscanf(args, "%lld %63s %f", &moves, base, &incrementSeconds);
    if (strchr(base, ':'))
        sscanf(base, "%lld:%lld", &minutes, &seconds);
    else
        sscanf(base, "%lld", &minutes);

    moves = clampRange(moves, 0, INT_MAX);
    // Each part held to the clock's limit first, so that the sum cannot overflow.
    minutes = clampRange(minutes, 0, MAX_CLOCK_MS);
    seconds = clampRange(seconds, 0, MAX_CLOCK_MS);
    long long ms = clampRange((minutes * 60 + seconds) * 1000, 0, MAX_CLOCK_MS);
    double incrementMs = std::isnan(incrementSeconds) ? 0.0 : double(incrementSeconds) * 1000.0;
    if (incrementMs > INT_MAX) incrementMs = INT_MAX;
    if (incrementMs < 0) incrementMs = 0;

    levelMoves = movesLeft = session.limits.movesToGo = int(moves);
    session.limits.mode = LimitMode::Clock;
    session.limits.timeLeft[engine.position().side] = float(ms);
    session.limits.increment[BLACK] = session.limits.increment[WHITE] = int(incrementMs);
}

void XboardProtocol::setBoard(const char* fen) {
    if (!engine.setPosition(fen, session.fenRules())) {
        printLine("tellusererror Illegal position");
        return;
    }
    includeAllMoves();
    resumeAnalysis();
}

// Lines that mean the same whether a search runs or not: answers, and the
// front end's settings and state for later searches. False for any other
// line.
bool XboardProtocol::answerAnyTime(const char* line) {
    if (equals(line, "force")) {
        forceMode = true;
    } else if (equals(line, "random") || equals(line, ".") || equals(line, "#") || equals(line, "computer")) {
        // ignored
    } else if (equals(line, "hint")) {
        giveHint();
    } else if (equals(line, "bk")) {
        listBookMoves();
    } else if (equals(line, "hard")) {
        engine.apply(OptionId::Ponder, OptionValue{1});
    } else if (equals(line, "post")) {
        session.setShowThinking(true);
    } else if (equals(line, "nopost")) {
        session.setShowThinking(false);
    } else if (startsWith(line, "accepted ")) {
        // ignored
    } else if (startsWith(line, "variant ")) {
        // Any other variant is refused in the feature line; the front end never sends it.
        engine.apply(OptionId::Chess960, OptionValue{equals(line + 8, "fischerandom") ? 1 : 0});
    } else if (startsWith(line, "protover ")) {
        // the version is read and has no effect
    } else if (answerInspectionQuery(session, line)) {
        // answered
    } else if (startsWith(line, "time ")) {
        setClock(true, line + 5);
    } else if (startsWith(line, "otim ")) {
        setClock(false, line + 5);
    } else if (setOptionByCommand(line)) {
        // set
    } else if (startsWith(line, "option ")) {
        setOption(line + 7);
    } else if (startsWith(line, USERMOVE_WORD)) {
        rejectMove(line + strlen(USERMOVE_WORD));  // no move text (handleLine passes moves on bare)
    } else if (startsWith(line, "nps ")) {
        session.limits.nodesPerSecond = uint64_t(readCount(line + 4));
    } else if (startsWith(line, "ping ")) {
        printLine("pong %d", readNumber(line + 5));
    } else if (startsWith(line, "st ")) {
        session.limits.mode = LimitMode::MoveTime;
        session.limits.moveTimeUs = readMoveTimeUs(line + 3);
    } else if (startsWith(line, "sd ")) {
        session.limits.mode = LimitMode::Depth;
        // At least one iteration, so that the engine always has a move.
        int depth = readNumber(line + 3);
        session.limits.depth = depth < 1 ? 1 : depth;
    } else if (startsWith(line, "level ")) {
        setLevel(line + 6);
    } else {
        return false;
    }
    return true;
}

// A line while no search runs (also a deferred one, replayed).
int XboardProtocol::handleCommand(char* line) {
    // A search planned by an earlier deferred line would have been stopped by this one.
    if (replaying && planned.kind == SearchKind::Think && needsIdleEngine(line, session.chess960()))
        planned.kind = SearchKind::None;

    if (answerAnyTime(line)) {
        // answered
    } else if (equals(line, "xboard")) {
        openProtocol();
    } else if (equals(line, "undo")) {
        takeBackMoves(1);
    } else if (equals(line, "remove")) {
        // The prediction belonged to the line taken back.
        session.predict(MOVE_NONE);
        takeBackMoves(2);
    } else if (equals(line, "result") || startsWith(line, "result ") || equals(line, "exit")) {
        abortSearch();
    } else if (equals(line, "analyze")) {
        startAnalysis();
    } else if (equals(line, "go")) {
        go();
    } else if (equals(line, "new")) {
        startNewGame();
    } else if (equals(line, "easy")) {
        engine.apply(OptionId::Ponder, OptionValue{0});
        session.predict(MOVE_NONE);
    } else if (answerInspectionCommand(session, line, ToolWord::Exact)) {
        // answered
    } else if (startsWith(line, "exclude ")) {
        changeAnalysedMoves(line + 8, false);
    } else if (startsWith(line, "include ")) {
        changeAnalysedMoves(line + 8, true);
    } else if (startsWith(line, "setboard ")) {
        setBoard(strchr(line, ' ') + 1);
    } else if (isMoveText(line, session.chess960())) {
        opponentMove(line);
    }
    return 1;
}

// The opponent's move during the ponder search on the predicted reply: the
// predicted move turns it into the search of the engine's move; another
// legal one ends it, and the search of the real reply follows.
Interrupt XboardProtocol::ponderMove(const char* line) {
    Interrupt answer;
    if (namesMove(engine.position(), line, session.predictedMove(), session.chess960())) {
        userMovesReceived++;
        session.setPonderRequested(false);
        answer.action = SearchAction::PonderHit;
    } else if (!legalBeforeReply(line)) {
        rejectMove(line);  // the ponder search goes on
    } else {
        userMovesReceived++;
        snprintf(pendingUserMove, sizeof pendingUserMove, "%s", line);
        answer.action = SearchAction::Stop;
    }
    return answer;
}

// A line that arrives during a search: lines that change the board or start
// a search wait for it (see deferLine); the opponent's move reaches the
// ponder search; "?", "easy", "result", "exit" and "new" end the search;
// everything else is answered as at any time, and the rest ignored.
Interrupt XboardProtocol::interrupt(char* line) {
    if (startsWith(line, USERMOVE_WORD) && isMoveText(line + strlen(USERMOVE_WORD), session.chess960()))
        line += strlen(USERMOVE_WORD);
    if (session.hasDeferredLines() || mustWaitForSearch(line)) return deferLine(line);
    if (isMoveText(line, session.chess960())) return ponderMove(line);
    Interrupt answer;
    if (equals(line, "?")) {
        answer.action = SearchAction::Stop;
    } else if (equals(line, "easy")) {
        engine.apply(OptionId::Ponder, OptionValue{0});
        session.predict(MOVE_NONE);
        answer.action = SearchAction::Stop;
    } else if (equals(line, "result") || startsWith(line, "result ") || equals(line, "exit")) {
        abortSearch();
        answer.action = SearchAction::Abort;
    } else if (equals(line, "new")) {
        leaveGame();
        session.newGameAfterSearch();
        forceMode = false;
        answer.action = SearchAction::Abort;
    } else {
        answerAnyTime(line);  // exclude and include of a game search are ignored
    }
    return answer;
}

void XboardProtocol::resetCounters() {
    movesLeft = levelMoves = MOVES_PER_CONTROL;
    userMovesReceived = 0;
    firstGoDone = false;
    session.limits.movesToGo = MOVES_PER_CONTROL;
    engineColour = BLACK;
    engineClockMs = opponentClockMs = -1;
    includeAllMoves();
    // A move kept from the last game must never be played in the next one.
    memset(pendingUserMove, 0, sizeof pendingUserMove);
}

int XboardProtocol::handleLine(char* line) {
    if (startsWith(line, USERMOVE_WORD) && isMoveText(line + strlen(USERMOVE_WORD), session.chess960()))
        line += strlen(USERMOVE_WORD);
    if (session.hasDeferredLines() && !replaying) {
        // Lines still deferred from a search: this one comes after them.
        if (keepLine(line)) session.defer(line);
        runSearchesAndHeldLines();
        return 1;
    }
    return handleCommand(line);
}

// ------------------------------------------------------------------ reporting

void XboardProtocol::onPv(const PvReport& report) {
    if (!session.showThinking()) return;
    char moves[OUTPUT_LINE_SIZE];
    pvText(report.line, engine.position(), session.castlingText(), moves, sizeof moves);
    // Under a slow node rate the centiseconds may pass what an int holds.
    const double centiseconds = std::min(report.elapsedUs * 0.0001, 1.0e18);
    printLine("%d %d %lld %llu %s", report.depth, lineScore(report.line), (long long)centiseconds,
              (unsigned long long)report.nodes, moves);
}

void XboardProtocol::onDepth(int) {}

void XboardProtocol::onCurrentMove(Move, int) {}

void XboardProtocol::onSearchDone(StopReason reason) {
    switch (session.settleSearchEnd(reason)) {
    case SessionState::SearchEnd::Silent:
    case SessionState::SearchEnd::InfiniteAborted:
        return;
    case SessionState::SearchEnd::NewGameStarted:
        resetCounters();
        return;
    case SessionState::SearchEnd::PonderEnded: {
        // The opponent's real move, received while pondering on another one.
        // It is consumed here so that a later ponder stop cannot replay it.
        char text[sizeof pendingUserMove + 1];
        memcpy(text, pendingUserMove, sizeof pendingUserMove);
        text[sizeof pendingUserMove] = '\0';
        pendingUserMove[0] = '\0';
        session.followWithSearch(text, false);
        return;
    }
    case SessionState::SearchEnd::Announce:
        break;
    }
    // Xboard has no text for "no move": a search without a move of its own
    // announces nothing.
    if (engine.bestMove() == MOVE_NONE) {
        session.predict(MOVE_NONE);
        return;
    }
    char move[16];
    session.moveText(engine.bestMove(), move);
    session.predict(session.ponderEnabled() ? engine.ponderMove() : MOVE_NONE);
    if (reason == StopReason::Limit && levelMoves != 0) {
        movesLeft -= 1;
        if (movesLeft == 0) movesLeft = levelMoves;
    }
    printLine("move %s", move);
    // What "hint" suggests while the board stays at this move.
    expectedReply = engine.ponderMove();
    expectedReplyKey = engine.position().key;
    if (session.ponderEnabled() && session.predictedMove() != MOVE_NONE) {
        session.setPonderRequested(false);
        session.moveText(session.predictedMove(), move);
        printLine("Hint: %s", move);
        session.followWithSearch(move, true);
    }
}

