#include "protocol/xboard.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/options.h"
#include "protocol/inspection.h"
#include "protocol/session.h"
#include "search/game.h"
#include "search/timeman.h"
#include "search/state.h"
#include "core/config.h"
#include "core/console.h"
#include "protocol/session.h"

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

// Number after a command word, as a non-negative count.
long long readCount(const char* text) {
    return clampRange(strtoll(text, nullptr, 10), 0, LLONG_MAX);
}

long long optionNumber(const OptionRow& row, const char* text) { return clampOptionValue(row, readLong(text)); }

// The row in the feature line's given place, or null.
const OptionRow* featureRow(int place) {
    for (int i = 0; i < OPTION_COUNT; i++)
        if (OPTION_TABLE[i].featurePlace == place) return &OPTION_TABLE[i];
    return nullptr;
}

}  // namespace

// The engine offered a hint and pondered (or ponders) on it.
bool XboardProtocol::ponderReplyExpected(const Search& s) {
    return session.ponderEnabled && session.ponderRequested && s.predictedMove != MOVE_NONE && !forceMode &&
           !analysisMode;
}

// Only the ponder search takes the opponent's move while it runs.
bool XboardProtocol::mustWaitForSearch(const Search& s, const char* line) {
    if (analysisMode && restartsAnalysis(line)) return true;
    if (!needsIdleEngine(line, session.chess960)) return false;
    return !(isMoveText(line, session.chess960) && s.pondering && ponderReplyExpected(s));
}

void XboardProtocol::endAnalysis(Search& s) {
    if (!analysisMode) return;
    analysisMode = false;
    includeAllMoves();
    if (s.limitMode == LimitMode::Infinite) s.limitMode = limitModeBeforeAnalysis;
}

void XboardProtocol::startPlannedSearch(Search& s, PlannedSearch p) {
    if (p.kind == SearchKind::Analysis) {
        // With every move excluded there is nothing to analyse until one is included again.
        if (rootMovesRestricted && analysedMoveCount == 0) return;
        session.infiniteSearch = true;
        s.limitMode = LimitMode::Infinite;
        s.pondering = 0;
        s.multiPV = analysisLines;
        s.rootMoveFilterCount = rootMovesRestricted ? analysedMoveCount : 0;
        memcpy(s.rootMoveFilter, analysedMoves, sizeof(Move) * size_t(s.rootMoveFilterCount));
    } else {
        session.ponderRequested = p.ponderRequested;
        s.pondering = p.pondering;
        s.multiPV = 1;
        s.rootMoveFilterCount = 0;
    }
    s.searching = 1;
    session.runSearch();
}

// A ponder search that never ran (the predicted reply left the engine
// without a move) or was aborted still has the reply on the board.
void XboardProtocol::takeBackUnsearchedReply(Search& s) {
    if (!s.pondering) return;
    s.pondering = 0;
    if (s.gamePly > 0 && s.gameMoves[s.gamePly - 1].move == s.predictedMove) takeBackGameMove(s);
}

// Runs the planned search, then the lines held back during it, until
// neither is left. Only the outermost call does the work.
void XboardProtocol::runSearchesAndHeldLines(Search& s) {
    if (replaying) return;
    if (runningHeldLines) return;
    runningHeldLines = true;
    for (;;) {
        if (planned.kind != SearchKind::None && !session.quitRequested) {
            PlannedSearch p = planned;
            planned.kind = SearchKind::None;
            startPlannedSearch(s, p);
            // The board must show the game itself while no search runs.
            takeBackUnsearchedReply(s);
        }
        holdingLines = false;
        if (session.quitRequested) {
            heldCount = 0;
            planned.kind = SearchKind::None;
            break;
        }
        if (heldCount == 0) break;

        replaying = true;
        char line[LINE_BUFFER_SIZE];
        while (heldCount > 0 && !session.quitRequested) {
            memcpy(line, heldLines[0], sizeof line);
            heldCount--;
            memmove(heldLines[0], heldLines[1], size_t(heldCount) * sizeof heldLines[0]);
            handleCommand(s, line);
        }
        replaying = false;
        // An analysis stopped for the held lines goes on from where they left the board.
        if (analysisMode && planned.kind == SearchKind::None) planned.kind = SearchKind::Analysis;
        if (planned.kind == SearchKind::None) break;
    }
    runningHeldLines = false;
}

// Starts a search now, or after the held lines when they are being replayed.
void XboardProtocol::requestSearch(Search& s, SearchKind kind, bool ponderRequestedFlag, bool ponderingFlag) {
    planned = {kind, ponderRequestedFlag, ponderingFlag};
    runSearchesAndHeldLines(s);
}

void XboardProtocol::requestThink(Search& s, bool ponderRequestedFlag) {
    requestSearch(s, SearchKind::Think, ponderRequestedFlag, 0);
}

void XboardProtocol::resumeAnalysis(Search& s) {
    if (analysisMode) requestSearch(s, SearchKind::Analysis, 0, 0);
}

// Keeps a line until the running search has unwound and stops that search:
// an analysis ends silently (and is resumed after the line), a ponder search
// ends as a ponder search (its reply is taken back), and any other search is
// abandoned without announcing a move, since the front end has moved on.
void XboardProtocol::holdLine(Search& s, const char* line) {
    if (heldCount == HELD_LINE_CAPACITY) {
        printLine("Error (too many commands): %s", line);
        return;
    }
    snprintf(heldLines[heldCount++], LINE_BUFFER_SIZE, "%s", line);
    if (holdingLines || !s.searching) return;
    holdingLines = true;
    if (s.stopped()) return;
    if (session.infiniteSearch) {
        s.stopReason = StopReason::Abort;
    } else if (s.pondering) {
        s.stopReason = StopReason::PonderEnd;
    } else {
        session.infiniteSearch = true;  // an aborted infinite search ends without a move line
        s.stopReason = StopReason::Abort;
    }
}

void XboardProtocol::openProtocol(Search& s) {
    engine.setThreads(configuredOptionValue(optionRow(OptionId::Threads)));
    engine.initTables(uint32_t(configuredOptionValue(optionRow(OptionId::Hash))));
    engine.newGame();
    session.infiniteSearch = false;
    resetCounters(s);
    analysisMode = false;
    planned.kind = SearchKind::None;

    engine.loadConfiguredBook();

    // Negative ratings read as unsigned and so give the top rating.
    limitStrength = configuredOptionValue(optionRow(OptionId::LimitStrength)) != 0;
    eloSetting.setTargetElo(uint32_t(configuredOptionValue(optionRow(OptionId::Elo))));
    if (limitStrength) applyStrength(s);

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
            snprintf(entry, sizeof entry, "option=\"%s -file %s\" ", row->xboardName, engine.bookFileName);
            break;
        case XboardOptionType::Check:
            snprintf(entry, sizeof entry, "option=\"%s -check %d\" ", row->xboardName, int(optionValue(*row)));
            break;
        case XboardOptionType::Spin:
            snprintf(entry, sizeof entry, "option=\"%s -spin %lld %lld %lld\" ", row->xboardName, optionValue(*row),
                     row->minimum, row->maximum);
            break;
        case XboardOptionType::None:
            entry[0] = '\0';
            break;
        }
        length += size_t(snprintf(options + length, sizeof options - length, "%s", entry));
        if (length >= sizeof options) length = sizeof options - 1;
    }
    printLine("feature setboard=1 myname=\"%s %s %s\" analyze=1 ping=1 draw=0 sigint=0 "
              "variants=\"normal,fischerandom\" smp=1 memory=1 exclude=1 %sdone=1 colors=0",
              version::ENGINE_NAME, version::NUMBER, version::PLATFORM, options);
}

// The current number of a setting offered in the feature line.
long long XboardProtocol::optionValue(const OptionRow& row) const {
    switch (row.id) {
    case OptionId::OwnBook: return engine.ownBook ? 1 : 0;
    case OptionId::MultiPV: return analysisLines;
    case OptionId::LimitStrength: return limitStrength ? 1 : 0;
    case OptionId::Elo: return eloSetting.targetElo;
    default: return row.defaultValue;
    }
}

void XboardProtocol::applyStrength(Search& s) {
    s.eval.strength.setTargetElo(limitStrength ? eloSetting.targetElo : StrengthLimit::MAX_ELO);
}

void XboardProtocol::loadBook() {
    if (!engine.loadOwnBook()) printLine("telluser book file not found");
}

// "option NAME=VALUE" for the settings of the feature line; other names are ignored.
void XboardProtocol::setOption(Search& s, const char* args) {
    const char* equalsSign = strchr(args, '=');
    if (!equalsSign) return;  // no option without a value is offered
    const size_t nameLength = size_t(equalsSign - args);
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRow& row = OPTION_TABLE[i];
        if (row.xboardName && strlen(row.xboardName) == nameLength && strncmp(args, row.xboardName, nameLength) == 0) {
            applyOption(s, row, equalsSign + 1);
            return;
        }
    }
}

// "memory N", "cores N": the options with a command of their own. False for other lines.
bool XboardProtocol::setOptionByCommand(Search& s, const char* line) {
    for (int i = 0; i < OPTION_COUNT; i++) {
        const OptionRow& row = OPTION_TABLE[i];
        if (!row.xboardCommand || !startsWith(line, row.xboardCommand)) continue;
        const char* rest = line + strlen(row.xboardCommand);
        if (*rest != ' ') continue;
        applyOption(s, row, rest + 1);
        return true;
    }
    return false;
}

void XboardProtocol::applyOption(Search& s, const OptionRow& row, const char* value) {
    switch (row.id) {
    case OptionId::Hash:
        session.resizeTable(optionNumber(row, value));
        break;
    case OptionId::Threads:
        engine.setThreads(optionNumber(row, value));
        break;
    case OptionId::OwnBook:
        if (readLong(value) != 0) {
            loadBook();
        } else {
            engine.ownBook = false;
            engine.book.clear();
        }
        break;
    case OptionId::BookFile:
        snprintf(engine.bookFileName, sizeof engine.bookFileName, "%s", value);
        if (engine.ownBook) loadBook();
        break;
    case OptionId::MultiPV:
        analysisLines = int(optionNumber(row, value));
        break;
    case OptionId::LimitStrength:
        limitStrength = readLong(value) != 0;
        applyStrength(s);
        break;
    case OptionId::Elo:
        eloSetting.setTargetElo(uint32_t(optionNumber(row, value)));
        applyStrength(s);
        break;
    default:
        break;  // not offered under xboard
    }
}

void XboardProtocol::includeAllMoves() {
    rootMovesRestricted = false;
    analysedMoveCount = 0;
}

// "exclude MOVE", "include MOVE", "exclude all", "include all". The first
// exclusion starts from every legal move; moves that are not legal here are
// ignored. An analysis starts again on the new list. During a game search
// (which these lines do not stop) they are ignored.
void XboardProtocol::changeAnalysedMoves(Search& s, const char* args, bool include) {
    // Only an analysis stops for these lines; a game search keeps the board.
    if (s.searching) return;
    if (equals(args, "all")) {
        rootMovesRestricted = !include;
        analysedMoveCount = 0;
        resumeAnalysis(s);
        return;
    }
    const Move m = readCoordinateMove(s, args, session.castlingText());
    if (m == MOVE_NONE) return;
    if (!rootMovesRestricted) {
        if (include) return;  // every move is analysed already
        MoveEntry list[MAX_MOVES];
        const int count = generateMoves(s.pos, list, sideInCheck(s.pos));
        analysedMoveCount = 0;
        for (int i = 0; i < count; i++) {
            makeMove(s.pos, list[i].move);
            if (!moverInCheck(s.pos)) analysedMoves[analysedMoveCount++] = list[i].move;
            unmakeMove(s.pos, list[i].move);
        }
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
    resumeAnalysis(s);
}

void XboardProtocol::startNewGame(Search& s) {
    session.ponderEnabled = false;
    session.ponderEnabled = false;
    s.pondering = 0;
    s.ponderMove = MOVE_NONE;
    s.predictedMove = MOVE_NONE;
    analysisMode = false;
    planned.kind = SearchKind::None;
    pendingUserMove[0] = '\0';
    session.chess960 = false;  // a variant game names its variant after "new"
    if (session.requestNewGame()) resetCounters(s);
    forceMode = false;
}

// "undo" takes back one half-move, "remove" two: the opponent's and the engine's last.
void XboardProtocol::takeBackMoves(Search& s, int count) {
    if (s.gamePly == 0) return;
    for (int i = 0; i < count && s.gamePly > 0; i++) takeBackGameMove(s);
    s.bestMove = s.gamePly > 0 ? s.gameMoves[s.gamePly - 1].move : MOVE_NONE;
    includeAllMoves();
    resumeAnalysis(s);
}

void XboardProtocol::abortSearch(Search& s) {
    if (s.searching) s.stopReason = StopReason::Abort;
    planned.kind = SearchKind::None;
    endAnalysis(s);
}

void XboardProtocol::startAnalysis(Search& s) {
    if (!analysisMode) limitModeBeforeAnalysis = s.limitMode == LimitMode::Infinite ? LimitMode::MoveTime : s.limitMode;
    analysisMode = true;
    session.ponderRequested = false;
    s.predictedMove = MOVE_NONE;
    requestSearch(s, SearchKind::Analysis, 0, 0);
}

void XboardProtocol::go(Search& s) {
    if (!firstGoDone) {
        firstGoDone = true;
        if (movesLeft != 0) {
            movesLeft -= int(unsigned(userMovesReceived) / 2u);
            s.movesToGo = movesLeft;
        }
    }
    forceMode = false;
    endAnalysis(s);
    playSideToMove(s);
    requestThink(s, session.ponderRequested);
}


// The opponent's move. A rejected move, and a move after which the engine
// has no legal move, leave the engine waiting for the front end's next word.
void XboardProtocol::opponentMove(Search& s, const char* line) {
    userMovesReceived++;

    if (ponderReplyExpected(s)) {
        bool predicted = namesMove(s.pos, line, s.predictedMove, session.chess960);
        if (s.searching) {  // the ponder search (other searches hold the move back)
            if (predicted) {
                session.ponderRequested = false;
                s.pondering = 0;
                s.pollCounter = s.pollInterval;
                if (!s.stopped()) pollSearch(s);
            } else {
                snprintf(pendingUserMove, sizeof pendingUserMove, "%s", line);
                s.stopReason = s.pondering ? StopReason::PonderEnd : StopReason::Limit;
            }
            return;
        }
        takeBackUnsearchedReply(s);
        if (!applyCoordinateMove(s, line, session.castlingText())) return;
        requestThink(s, predicted ? 1 : 0);
        return;
    }

    if (!applyCoordinateMove(s, line, session.castlingText())) return;
    includeAllMoves();
    if (analysisMode) {
        resumeAnalysis(s);
        return;
    }
    if (countLegalMoves(s.pos) == 0) return;
    if (forceMode) return;
    s.movesToGo = movesLeft;
    playSideToMove(s);
    requestThink(s, session.ponderRequested);
}

// "time" sets the engine's clock, "otim" the opponent's, each on the colour
// its player has now.
void XboardProtocol::setClock(Search& s, bool engineClock, const char* centiseconds) {
    long long ms = clampRange(readCount(centiseconds), 0, INT_MAX) * 10;
    (engineClock ? engineClockMs : opponentClockMs) = ms;
    const int side = engineClock ? engineColour : 1 - engineColour;
    s.timeLeft[side] = float(ms);
}

// The engine takes the side to move; the clocks received go with the players.
void XboardProtocol::playSideToMove(Search& s) {
    if (engineColour == s.pos.side) return;
    engineColour = s.pos.side;
    if (engineClockMs >= 0) s.timeLeft[engineColour] = float(engineClockMs);
    if (opponentClockMs >= 0) s.timeLeft[1 - engineColour] = float(opponentClockMs);
}

// "level MOVES BASE INC": BASE is minutes or minutes:seconds, INC seconds.
void XboardProtocol::setLevel(Search& s, const char* args) {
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

    levelMoves = movesLeft = s.movesToGo = int(moves);
    s.limitMode = LimitMode::Clock;
    s.timeLeft[s.pos.side] = float(ms);
    s.increment[BLACK] = s.increment[WHITE] = int(incrementMs);
}

void XboardProtocol::setBoard(Search& s, const char* fen) {
    if (!setPositionFromFEN(s, fen, session.fenRules())) {
        printLine("tellusererror Illegal position");
        return;
    }
    includeAllMoves();
    resumeAnalysis(s);
}

int XboardProtocol::handleCommand(Search& s, char* line) {
    // A search planned by an earlier held line would have been stopped by this one.
    if (replaying && planned.kind == SearchKind::Think && needsIdleEngine(line, session.chess960))
        planned.kind = SearchKind::None;

    if (equals(line, "xboard")) {
        openProtocol(s);
    } else if (equals(line, "undo")) {
        takeBackMoves(s, 1);
    } else if (equals(line, "remove")) {
        // The prediction belonged to the line taken back.
        s.predictedMove = MOVE_NONE;
        takeBackMoves(s, 2);
    } else if (equals(line, "force")) {
        forceMode = true;
    } else if (equals(line, "random")) {
        // ignored
    } else if (equals(line, "result")) {
        abortSearch(s);
    } else if (equals(line, "analyze")) {
        startAnalysis(s);
    } else if (equals(line, "exit")) {
        abortSearch(s);
    } else if (equals(line, "go")) {
        go(s);
    } else if (equals(line, "?")) {
        if (s.searching) s.stopReason = s.pondering ? StopReason::PonderEnd : StopReason::Limit;
    } else if (equals(line, ".") || equals(line, "#")) {
        // ignored
    } else if (equals(line, "new")) {
        startNewGame(s);
    } else if (equals(line, "computer")) {
        // ignored
    } else if (equals(line, "easy")) {
        if (s.searching) s.stopReason = s.pondering ? StopReason::PonderEnd : StopReason::Limit;
        session.ponderEnabled = false;
        s.predictedMove = MOVE_NONE;
    } else if (equals(line, "hard")) {
        session.ponderEnabled = true;
        session.ponderEnabled = true;
    } else if (equals(line, "post")) {
        session.showThinking = true;
    } else if (equals(line, "nopost")) {
        session.showThinking = false;
    } else if (startsWith(line, "accepted ")) {
        // ignored
    } else if (startsWith(line, "variant ")) {
        // Any other variant is refused in the feature line; the front end never sends it.
        session.chess960 = equals(line + 8, "fischerandom");
    } else if (startsWith(line, "protover ")) {
        // the version is read and has no effect
    } else if (answerInspectionCommand(session, s, line, ToolWord::Exact)) {
        // answered
    } else if (startsWith(line, "time ")) {
        setClock(s, true, line + 5);
    } else if (startsWith(line, "otim ")) {
        setClock(s, false, line + 5);
    } else if (setOptionByCommand(s, line)) {
        // set
    } else if (startsWith(line, "option ")) {
        setOption(s, line + 7);
    } else if (startsWith(line, "exclude ")) {
        changeAnalysedMoves(s, line + 8, false);
    } else if (startsWith(line, "include ")) {
        changeAnalysedMoves(s, line + 8, true);
    } else if (startsWith(line, "ping ")) {
        printLine("pong %d", readNumber(line + 5));
    } else if (startsWith(line, "st ")) {
        s.limitMode = LimitMode::MoveTime;
        s.moveTimeUs = clampRange(readCount(line + 3), 0, INT_MAX) * 1000000;
    } else if (startsWith(line, "sd ")) {
        s.limitMode = LimitMode::Depth;
        // At least one iteration, so that the engine always has a move.
        int depth = readNumber(line + 3);
        s.depthLimit = depth < 1 ? 1 : depth;
    } else if (startsWith(line, "level ")) {
        setLevel(s, line + 6);
    } else if (startsWith(line, "setboard ")) {
        setBoard(s, strchr(line, ' ') + 1);
    } else if (isMoveText(line, session.chess960)) {
        opponentMove(s, line);
    }
    return 1;
}

void XboardProtocol::resetCounters(Search& s) {
    movesLeft = levelMoves = MOVES_PER_CONTROL;
    userMovesReceived = 0;
    firstGoDone = false;
    s.movesToGo = MOVES_PER_CONTROL;
    engineColour = BLACK;
    engineClockMs = opponentClockMs = -1;
    includeAllMoves();
    // A move kept from the last game must never be played in the next one.
    memset(pendingUserMove, 0, sizeof pendingUserMove);
}

int XboardProtocol::handleLine(Search& s, char* line) {
    if (s.searching) {
        if (holdingLines || mustWaitForSearch(s, line)) {
            holdLine(s, line);
            return 1;
        }
    } else if (heldCount > 0 && !replaying) {
        // Lines still held from a search: this one comes after them.
        holdLine(s, line);
        runSearchesAndHeldLines(s);
        return 1;
    }
    return handleCommand(s, line);
}
