#include "protocol/uci.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "board/movetext.h"
#include "core/console.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/options.h"
#include "eval/wdl.h"
#include "protocol/inspection.h"
#include "protocol/report_text.h"
#include "protocol/session_state.h"

namespace {

const int BEST_MOVE_LINE_SIZE = 256;

const int VALUE_SIZE = 256;

// Copies the value after a keyword (up to the next blank) and returns where
// the scan goes on.
const char* takeValue(const char* p, char* value) {
    int n = 0;
    while (*p && *p != ' ') {
        if (n < VALUE_SIZE - 1) value[n++] = *p;
        p++;
    }
    value[n] = '\0';
    return p;
}

// The words of "go" that end a "searchmoves" list.
bool isGoKeyword(const char* word) {
    static const char* const KEYWORDS[] = {"searchmoves", "ponder", "wtime",    "btime",
                                           "winc",        "binc",   "movestogo", "depth",
                                           "nodes",       "mate",   "movetime", "infinite"};
    for (const char* keyword : KEYWORDS)
        if (equals(word, keyword)) return true;
    return false;
}

// The moves after "searchmoves", up to the next keyword: the legal ones
// become the root filter, the others are skipped. Returns where the scan
// goes on.
const char* readSearchMoves(Engine& engine, SearchLimits& limits, const char* p, CastlingText castling) {
    char word[VALUE_SIZE];
    for (;;) {
        while (*p == ' ') p++;
        if (!*p) return p;
        const char* next = takeValue(p, word);
        if (isGoKeyword(word)) return p;
        Move m = engine.readMove(word, castling);
        if (m != MOVE_NONE && limits.rootMoveCount < MAX_MOVES) limits.rootMoves[limits.rootMoveCount++] = m;
        p = next;
    }
}

void printOptionLine(const OptionRow& row) {
    switch (row.uciType) {
    case UciOptionType::Spin:
        printLine("option name %s type spin default %lld min %lld max %lld", row.uciName, row.defaultValue,
                  row.minimum, row.offeredMaximum);
        break;
    case UciOptionType::Check:
        printLine("option name %s type check default %s", row.uciName, row.defaultValue ? "true" : "false");
        break;
    case UciOptionType::String:
        printLine("option name %s type string default %s", row.uciName, row.defaultText);
        break;
    case UciOptionType::Button:
        printLine("option name %s type button", row.uciName);
        break;
    }
}

// The value text of "setoption name NAME value VALUE" when the line names the
// row's option; a button takes no value (and any text after its name).
// Names and the word "value" are matched without regard to case.
const char* optionValueText(const char* nameOnward, const OptionRow& row) {
    if (!startsWithIgnoringCase(nameOnward, row.uciName)) return nullptr;
    const char* rest = nameOnward + strlen(row.uciName);
    if (row.uciType == UciOptionType::Button) return rest;
    return startsWithIgnoringCase(rest, " value ") ? rest + 7 : nullptr;
}

// The option name of a "setoption" line that names none of ours: the text
// up to " value", for the message that says so.
void printUnknownOption(const char* nameOnward) {
    size_t length = strlen(nameOnward);
    for (const char* p = nameOnward; *p; p++) {
        if (startsWithIgnoringCase(p, " value")) {
            length = size_t(p - nameOnward);
            break;
        }
    }
    printLine("info string unknown option %.*s", int(length < VALUE_SIZE ? length : VALUE_SIZE), nameOnward);
}

}  // namespace

void UciProtocol::identify() {
    printLine("id name %s %s %s", version::ENGINE_NAME, version::NUMBER, version::PLATFORM);
    printLine("id author %s", version::AUTHOR);
    for (int i = 0; i < OPTION_COUNT; i++) printOptionLine(OPTION_TABLE[i]);

    engine.initTables(DEFAULT_HASH_MB);
    session.startNewGame();
    session.setInfiniteSearch(false);

    engine.loadConfiguredBook();
    printLine("uciok");
}

// A position line longer than the input buffer arrives in pieces (long
// games): its move list goes on in the next pieces, and a move cut at the
// end of one piece is finished by the next. After a rejected move, or when
// the position itself was not taken, the rest of the line is dropped.

bool UciProtocol::playMoveList(const char* moves) {
    char rejected[16];
    rejected[0] = '\0';
    if (engine.playMoves(moves, rejected, session.castlingText())) return true;
    printLine("info string invalid move %s", rejected);
    return false;
}

void UciProtocol::applyMoves(const char* moves) {
    char text[LINE_BUFFER_SIZE + sizeof heldMoveText];
    snprintf(text, sizeof text, "%s%s", heldMoveText, moves);
    heldMoveText[0] = '\0';
    positionContinuation = Continuation::None;
    if (session.lineGoesOn()) {
        char* lastBlank = strrchr(text, ' ');
        char* last = lastBlank ? lastBlank + 1 : text;
        size_t length = strnlen(last, sizeof heldMoveText - 1);  // a longer word is no move anyway
        memcpy(heldMoveText, last, length);
        heldMoveText[length] = '\0';
        *last = '\0';
        positionContinuation = Continuation::MoreMoves;
    }
    if (!playMoveList(text)) {
        heldMoveText[0] = '\0';
        if (session.lineGoesOn()) positionContinuation = Continuation::RestIgnored;
    }
}

// The next piece of a long position line, or the end of one whose last
// piece held nothing but its line break.
void UciProtocol::continuePosition(const char* piece) {
    if (positionContinuation == Continuation::MoreMoves) {
        applyMoves(piece);
    } else {
        heldMoveText[0] = '\0';
        positionContinuation = session.lineGoesOn() ? Continuation::RestIgnored : Continuation::None;
    }
}

void UciProtocol::setPosition(const char* args) {
    positionContinuation = session.lineGoesOn() ? Continuation::RestIgnored : Continuation::None;
    heldMoveText[0] = '\0';
    if (startsWith(args, "fen ")) {
        const char* fen = args + 4;
        const char* moves = strstr(fen, "moves ");
        char record[VALUE_SIZE];
        if (moves) {
            size_t length = size_t(moves - fen);
            if (length > VALUE_SIZE - 1) length = VALUE_SIZE - 1;
            memcpy(record, fen, length);
            record[length] = '\0';
        } else {
            snprintf(record, sizeof record, "%s", fen);
        }
        if (!engine.setPosition(record, session.fenRules())) {
            printLine("info string invalid FEN %s; the previous position is kept", record);
            return;
        }
        if (moves) applyMoves(moves + 6);
    } else if (startsWith(args, "startpos")) {
        engine.setStartPosition();
        if (startsWith(args + 8, " moves ")) applyMoves(args + 15);
    }
}

void UciProtocol::go(const char* args) {
    session.setPonderRequested(false);
    session.limits.movesToGo = 0;
    session.limits.mateTarget = 0;
    session.limits.rootMoveCount = 0;
    // Which limits this line gives: each of them applies (see chooseLimits).
    bool clockGiven = false, moveTimeGiven = false, nodesGiven = false, depthGiven = false;
    bool infiniteGiven = false;
    char value[VALUE_SIZE];
    const char* p = args;
    while (*p) {
        if (*p == ' ') {
            p++;
            continue;
        }
        if (startsWith(p, "infinite")) {
            infiniteGiven = true;
        } else if (startsWith(p, "ponder")) {
            session.setPonderRequested(true);
        } else if (startsWith(p, "depth ")) {
            p = takeValue(p + 6, value);
            session.limits.depth = int(clampRange(readLong(value), INT_MIN, MAX_ITERATION_DEPTH));
            depthGiven = true;
            continue;
        } else if (startsWith(p, "nodes ")) {
            p = takeValue(p + 6, value);
            session.limits.nodes = uint64_t(clampRange(readLong(value), 0, LLONG_MAX));
            nodesGiven = true;
            continue;
        } else if (startsWith(p, "movetime ")) {
            p = takeValue(p + 9, value);
            session.limits.moveTimeUs = clampRange(readLong(value), 0, LLONG_MAX / 1000) * 1000;
            moveTimeGiven = true;
            continue;
        } else if (startsWith(p, "movestogo ")) {
            p = takeValue(p + 10, value);
            session.limits.movesToGo = clampToInt(readLong(value));
            clockGiven = true;
            continue;
        } else if (startsWith(p, "wtime ") || startsWith(p, "btime ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 6, value);
            // A clock already below zero has no time left.
            session.limits.timeLeft[side] = float(clampRange(readLong(value), 0, LLONG_MAX));
            clockGiven = true;
            continue;
        } else if (startsWith(p, "winc ") || startsWith(p, "binc ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 5, value);
            session.limits.increment[side] = clampToInt(readLong(value));
            continue;
        } else if (startsWith(p, "mate ")) {
            p = takeValue(p + 5, value);
            session.limits.mateTarget = int(clampRange(readLong(value), 1, INT_MAX));
            continue;
        } else if (startsWith(p, "searchmoves ")) {
            p = readSearchMoves(engine, session.limits, p + 12, session.castlingText());
            continue;
        }
        while (*p && *p != ' ') p++;  // the rest of an unknown (or flag) word
    }

    // The mode is the first given of: infinite (which no other limit
    // shortens), the clock, a move time, a node count, a depth; the others
    // given with it bound the search too. A line without any keeps the last
    // search's limits.
    SearchLimits& limits = session.limits;
    const bool limitGiven = infiniteGiven || clockGiven || moveTimeGiven || nodesGiven || depthGiven;
    if (limitGiven) {
        const SearchLimits none;
        limits.depthCap = none.depthCap;
        limits.nodeCap = none.nodeCap;
        limits.moveTimeCapUs = none.moveTimeCapUs;
        if (infiniteGiven) {
            limits.mode = LimitMode::Infinite;
        } else if (clockGiven) {
            limits.mode = LimitMode::Clock;
        } else if (moveTimeGiven) {
            limits.mode = LimitMode::MoveTime;
        } else if (nodesGiven) {
            limits.mode = LimitMode::Nodes;
        } else {
            limits.mode = LimitMode::Depth;
        }
        if (depthGiven && limits.mode != LimitMode::Depth) limits.depthCap = limits.depth;
        if (nodesGiven && limits.mode != LimitMode::Nodes) limits.nodeCap = limits.nodes;
        if (moveTimeGiven && limits.mode != LimitMode::MoveTime) limits.moveTimeCapUs = limits.moveTimeUs;
    }
    // A mate target alone searches like "infinite" until it finds the mate.
    const bool untilStopped = infiniteGiven || (limits.mateTarget > 0 && !limitGiven);
    if (untilStopped) {
        session.setInfiniteSearch(true);
        limits.mode = LimitMode::Infinite;
    }
    const bool ponder = session.ponderRequested() && session.ponderEnabled();
    Position root = engine.position();
    if (countLegalMoves(root) == 0) {
        // As a search does, it waits only where input can end the wait.
        answerWithoutMove((ponder || untilStopped) && session.canWaitForInput());
        return;
    }
    session.runSearch(ponder);
}

// Mate or stalemate: nothing to search, yet every "go" gets its bestmove,
// at once or, when the search would wait for it, at the stop or ponder hit.
void UciProtocol::answerWithoutMove(bool waitForStop) {
    session.setInfiniteSearch(false);
    session.predict(MOVE_NONE);
    engine.clearPonderMove();
    if (waitForStop)
        moveAnswerPending = true;
    else
        printLine("bestmove 0000");
}

// "ponderhit" and "stop" with no search running: they end a waiting answer;
// with none they are ignored.
void UciProtocol::endWaitingAnswer() {
    if (!moveAnswerPending) return;
    moveAnswerPending = false;
    printLine("bestmove 0000");
}

void UciProtocol::uciNewGame() {
    session.predict(MOVE_NONE);
    // A new game ends a waiting answer as it ends a search: without a word.
    moveAnswerPending = false;
    session.newGameNow();
}

void UciProtocol::setOption(const char* args) {
    if (!startsWithIgnoringCase(args, "name ")) return;
    for (int i = 0; i < OPTION_COUNT; i++) {
        const char* value = optionValueText(args + 5, OPTION_TABLE[i]);
        if (value) {
            applyOption(OPTION_TABLE[i], value);
            return;
        }
    }
    // A known name without a value is ignored, as before; only a name we do
    // not have is reported.
    for (int i = 0; i < OPTION_COUNT; i++) {
        const char* name = OPTION_TABLE[i].uciName;
        const char after = startsWithIgnoringCase(args + 5, name) ? args[5 + strlen(name)] : 'x';
        if (after == '\0' || after == ' ') return;
    }
    printUnknownOption(args + 5);
}

// The value text in the engine's terms: a check's "true" (in any case) is
// on, anything else off; a number as written; a string as it is.
void UciProtocol::applyOption(const OptionRow& row, const char* value) {
    OptionValue given;
    switch (row.uciType) {
    case UciOptionType::Check: given.number = equalsIgnoringCase(value, "true") ? 1 : 0; break;
    case UciOptionType::Spin: given.number = readLong(value); break;
    case UciOptionType::String: given.text = value; break;
    case UciOptionType::Button: break;
    }
    // The rating alone sets the strength under UCI: UCI_LimitStrength is
    // offered and changes nothing, and every rating comes with the limit on
    // (the top rating is full strength).
    if (row.id == OptionId::LimitStrength) return;
    if (row.id == OptionId::Elo) engine.apply(OptionId::LimitStrength, OptionValue{1});
    const OptionResult result = engine.apply(row.id, given);
    // Pondering switched off turns a running ponder search into a normal
    // one and forgets the reply to ponder on.
    if (row.id == OptionId::Ponder && given.number == 0) {
        engine.stopPondering();
        engine.clearPonderMove();
    }
    if (result.note == OptionNote::None) return;
    char note[128];
    optionNoteText(result, note, sizeof note);
    printLine("info string %s", note);
}

// The pieces of a long position line after its first: true when the line
// was one (it is then used up).
bool UciProtocol::takeContinuation(char* line) {
    if (positionContinuation != Continuation::None) {
        if (session.lineContinued()) {
            continuePosition(line);
            return true;
        }
        // The position line ended with the previous piece.
        positionContinuation = Continuation::None;
        char last[sizeof heldMoveText];
        memcpy(last, heldMoveText, sizeof last);
        heldMoveText[0] = '\0';
        if (last[0]) playMoveList(last);
    }
    return session.lineContinued();  // the rest of an over-long line is no command
}

// Lines that mean the same whether a search runs or not: answers, settings
// and debug output. False for any other line.
bool UciProtocol::answerAnyTime(const char* line) {
    if (strcmp(line, "isready") == 0) {
        printLine("readyok");
    } else if (strcmp(line, "d") == 0) {
        printPositionReport(session);
    } else if (startsWith(line, "debug ")) {
        // accepted, no effect
    } else if (startsWith(line, "setoption ")) {
        setOption(line + 10);
    } else {
        return false;
    }
    return true;
}

int UciProtocol::handleLine(char* line) {
    if (takeContinuation(line)) return 1;
    if (answerAnyTime(line)) return 1;
    // A "go" without a legal move that waits for its "stop" stands for a
    // search: the lines a search ignores are ignored.
    if (strcmp(line, "ponderhit") == 0 || strcmp(line, "stop") == 0) {
        endWaitingAnswer();
    } else if (strcmp(line, "quit") == 0) {
        engine.apply(OptionId::Ponder, OptionValue{0});
        session.predict(MOVE_NONE);
        moveAnswerPending = false;
        return 0;
    } else if (strcmp(line, "ucinewgame") == 0) {
        uciNewGame();
    } else if (answerInspectionCommand(session, line, ToolWord::Prefix)) {
        // answered
    } else if (moveAnswerPending) {
        if (startsWith(line, "position ") && session.lineGoesOn()) positionContinuation = Continuation::RestIgnored;
    } else if (startsWith(line, "go perft ")) {
        printRootPerft(session, readNumber(line + 9));
    } else if (startsWith(line, "go ")) {
        go(line + 3);
    } else if (startsWith(line, "position ")) {
        setPosition(line + 9);
    } else if (strcmp(line, "uci") == 0) {
        identify();
    }
    return 1;
}

// During a search only "stop", "ponderhit", "quit" and "ucinewgame" act on
// it; "go", "position" and "uci" are ignored until it has answered.
Interrupt UciProtocol::interrupt(char* line) {
    Interrupt answer;
    if (takeContinuation(line) || answerAnyTime(line)) return answer;
    if (strcmp(line, "ponderhit") == 0) {
        answer.action = SearchAction::PonderHit;
    } else if (strcmp(line, "stop") == 0) {
        answer.action = SearchAction::Stop;
    } else if (strcmp(line, "quit") == 0) {
        engine.apply(OptionId::Ponder, OptionValue{0});
        session.predict(MOVE_NONE);
        answer.action = SearchAction::Abort;
        answer.quit = true;
    } else if (strcmp(line, "ucinewgame") == 0) {
        session.predict(MOVE_NONE);
        session.newGameAfterSearch();
        answer.action = SearchAction::Abort;
    } else if (answerInspectionQuery(session, line)) {
        // answered; the perft family and bench wait for no search
    } else if (startsWith(line, "position ") && session.lineGoesOn()) {
        positionContinuation = Continuation::RestIgnored;
    }
    return answer;
}

// ------------------------------------------------------------------ reporting

// A single line (index 0) and the lines of a several-line search (index from
// 1) differ only in the "multipv" field.
void UciProtocol::onPv(const PvReport& report) {
    if (!session.showThinking()) return;
    char moves[OUTPUT_LINE_SIZE];
    pvText(report.line, engine.position(), session.castlingText(), moves, sizeof moves);
    int value;
    const char* kind = uciScoreKind(lineScore(report.line), &value);
    char prefix[32] = "";
    if (report.index > 0) snprintf(prefix, sizeof prefix, "multipv %d ", report.index);
    char wdl[48] = "";
    if (engine.settings().on(OptionId::ShowWDL)) {
        const WdlRates rates = wdlFromScore(lineScore(report.line), wdlMaterial(engine.position()));
        snprintf(wdl, sizeof wdl, " wdl %d %d %d", rates.win, rates.draw, rates.loss);
    }
    printLine("info %sdepth %d seldepth %d score %s %d%s %stime %d nodes %llu nps %d hashfull %d pv %s", prefix,
              report.depth, report.selDepth, kind, value, wdl, uciBoundText(report.bound),
              uciMilliseconds(report.elapsedUs), (unsigned long long)report.nodes,
              uciNodesPerSecond(report.nodes, report.elapsedUs), engine.hashfull(), moves);
}

// Sent whatever "nopost" says.
void UciProtocol::onDepth(int depth) { printLine("info depth %d", depth); }

void UciProtocol::onCurrentMove(Move m, int number) {
    if (!session.showThinking()) return;
    char move[16];
    session.moveText(m, move);
    printLine("info currmove %s currmovenumber %d", move, number);
}

void UciProtocol::onSearchDone(StopReason reason) {
    char move[16];
    switch (session.settleSearchEnd(reason)) {
    case SessionState::SearchEnd::Silent:
    case SessionState::SearchEnd::NewGameStarted:
        return;
    case SessionState::SearchEnd::InfiniteAborted:
    case SessionState::SearchEnd::PonderEnded:
        // The move alone: no reply to ponder on.
        session.moveText(engine.bestMove(), move);
        printLine("bestmove %s", move);
        return;
    case SessionState::SearchEnd::Announce:
        break;
    }
    char line[BEST_MOVE_LINE_SIZE];
    size_t used = 0;
    line[0] = '\0';
    session.moveText(engine.bestMove(), move);
    appendText(line, sizeof line, used, "bestmove %s", move);
    if (session.ponderEnabled()) {
        session.predict(engine.ponderMove());
        if (engine.ponderMove() != MOVE_NONE) {
            session.moveText(engine.ponderMove(), move);
            appendText(line, sizeof line, used, " ponder %s", move);
        }
    } else {
        session.predict(MOVE_NONE);
    }
    printLine("%s", line);
}

