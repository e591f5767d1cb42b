#include "protocol/uci.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/movetext.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/options.h"
#include "protocol/inspection.h"
#include "protocol/session.h"
#include "search/game.h"
#include "search/timeman.h"
#include "core/console.h"
#include "protocol/session.h"

namespace {

const int VALUE_SIZE = 256;
const int DEEPEST_ITERATION = 127;  // iteration depths beyond it do not fit the table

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
const char* readSearchMoves(Search& s, const char* p, CastlingText castling) {
    char word[VALUE_SIZE];
    for (;;) {
        while (*p == ' ') p++;
        if (!*p) return p;
        const char* next = takeValue(p, word);
        if (isGoKeyword(word)) return p;
        Move m = readCoordinateMove(s, word, castling);
        if (m != MOVE_NONE && s.rootMoveFilterCount < MAX_MOVES)
            s.rootMoveFilter[s.rootMoveFilterCount++] = m;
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
const char* optionValueText(const char* nameOnward, const OptionRow& row) {
    if (!startsWith(nameOnward, row.uciName)) return nullptr;
    const char* rest = nameOnward + strlen(row.uciName);
    if (row.uciType == UciOptionType::Button) return rest;
    return startsWith(rest, " value ") ? rest + 7 : nullptr;
}

long long optionNumber(const OptionRow& row, const char* text) { return clampOptionValue(row, readLong(text)); }

}  // namespace

void UciProtocol::printBestMoveLine(const Search& s) {
    char best[16], ponder[16];
    session.moveText(s.bestMove, best);
    if (s.ponderMove == MOVE_NONE) {
        printLine("bestmove %s", best);
    } else {
        session.moveText(s.ponderMove, ponder);
        printLine("bestmove %s ponder %s", best, ponder);
    }
}

void UciProtocol::identify() {
    printLine("id name %s %s %s", version::ENGINE_NAME, version::NUMBER, version::PLATFORM);
    printLine("id author %s", version::AUTHOR);
    for (int i = 0; i < OPTION_COUNT; i++) printOptionLine(OPTION_TABLE[i]);

    engine.initTables(DEFAULT_HASH_MB);
    engine.newGame();
    session.infiniteSearch = false;

    engine.loadConfiguredBook();
    printLine("uciok");
}

// A position line longer than the input buffer arrives in pieces (long
// games): its move list goes on in the next pieces, and a move cut at the
// end of one piece is finished by the next. After a rejected move, or when
// the position itself was not taken, the rest of the line is dropped.

bool UciProtocol::playMoveList(Search& s, const char* moves) {
    char rejected[16];
    rejected[0] = '\0';
    if (applyCoordinateMoveList(s, moves, rejected, session.castlingText())) return true;
    printLine("info string invalid move %s", rejected);
    return false;
}

void UciProtocol::applyMoves(Search& s, const char* moves) {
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
    if (!playMoveList(s, text)) {
        heldMoveText[0] = '\0';
        if (session.lineGoesOn()) positionContinuation = Continuation::RestIgnored;
    }
}

// The next piece of a long position line, or the end of one whose last
// piece held nothing but its line break.
void UciProtocol::continuePosition(Search& s, const char* piece) {
    if (positionContinuation == Continuation::MoreMoves) {
        applyMoves(s, piece);
    } else {
        heldMoveText[0] = '\0';
        positionContinuation = session.lineGoesOn() ? Continuation::RestIgnored : Continuation::None;
    }
}

void UciProtocol::setPosition(Search& s, const char* args) {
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
        if (!setPositionFromFEN(s, record, session.fenRules())) {
            printLine("info string invalid FEN %s", record);
            return;
        }
        if (moves) applyMoves(s, moves + 6);
    } else if (startsWith(args, "startpos")) {
        setStartPosition(s.pos);
        clearGameRecord(s);
        s.bestMove = MOVE_NONE;
        if (startsWith(args + 8, " moves ")) applyMoves(s, args + 15);
    }
}

void UciProtocol::go(Search& s, const char* args) {
    session.ponderRequested = false;
    s.movesToGo = 0;
    s.mateTarget = 0;
    s.rootMoveFilterCount = 0;
    bool limitGiven = false;  // a limit word besides "mate"
    char value[VALUE_SIZE];
    const char* p = args;
    while (*p) {
        if (*p == ' ') {
            p++;
            continue;
        }
        if (startsWith(p, "infinite")) {
            session.infiniteSearch = true;
            s.limitMode = LimitMode::Infinite;
            limitGiven = true;
        } else if (startsWith(p, "ponder")) {
            session.ponderRequested = true;
        } else if (startsWith(p, "depth ")) {
            p = takeValue(p + 6, value);
            s.limitMode = LimitMode::Depth;
            s.depthLimit = int(clampRange(readLong(value), INT_MIN, DEEPEST_ITERATION));
            limitGiven = true;
            continue;
        } else if (startsWith(p, "nodes ")) {
            p = takeValue(p + 6, value);
            s.limitMode = LimitMode::Nodes;
            s.nodeLimit = uint64_t(clampRange(readLong(value), 0, LLONG_MAX));
            limitGiven = true;
            continue;
        } else if (startsWith(p, "movetime ")) {
            p = takeValue(p + 9, value);
            s.limitMode = LimitMode::MoveTime;
            s.moveTimeUs = clampRange(readLong(value), 0, LLONG_MAX / 1000) * 1000;
            limitGiven = true;
            continue;
        } else if (startsWith(p, "movestogo ")) {
            p = takeValue(p + 10, value);
            s.limitMode = LimitMode::Clock;
            s.movesToGo = clampToInt(readLong(value));
            limitGiven = true;
            continue;
        } else if (startsWith(p, "wtime ") || startsWith(p, "btime ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 6, value);
            s.limitMode = LimitMode::Clock;
            // A clock already below zero has no time left.
            s.timeLeft[side] = float(clampRange(readLong(value), 0, LLONG_MAX));
            limitGiven = true;
            continue;
        } else if (startsWith(p, "winc ") || startsWith(p, "binc ")) {
            int side = p[0] == 'w' ? WHITE : BLACK;
            p = takeValue(p + 5, value);
            s.increment[side] = clampToInt(readLong(value));
            continue;
        } else if (startsWith(p, "mate ")) {
            p = takeValue(p + 5, value);
            s.mateTarget = int(clampRange(readLong(value), 1, INT_MAX));
            continue;
        } else if (startsWith(p, "searchmoves ")) {
            p = readSearchMoves(s, p + 12, session.castlingText());
            continue;
        }
        while (*p && *p != ' ') p++;  // the rest of an unknown (or flag) word
    }
    // A mate target alone searches like "infinite" until it finds the mate.
    if (s.mateTarget > 0 && !limitGiven) {
        session.infiniteSearch = true;
        s.limitMode = LimitMode::Infinite;
    }
    s.pondering = session.ponderRequested && session.ponderEnabled ? 1 : 0;
    s.searching = 1;
    session.runSearch();
}

void UciProtocol::ponderHit(Search& s) {
    if (!s.searching) {
        printBestMoveLine(s);
        return;
    }
    // The budget planned at the start of the ponder search now counts.
    s.pondering = 0;
    s.pollCounter = s.pollInterval;
    if (!s.stopped()) pollSearch(s);
}

void UciProtocol::stop(Search& s) {
    if (s.searching) {
        s.stopReason = s.pondering ? StopReason::PonderEnd : StopReason::Limit;
    } else if (session.ponderEnabled) {
        session.ponderRequested = true;
        s.pondering = 0;
        s.searching = 1;
        session.runSearch();
    }
}

void UciProtocol::uciNewGame(Search& s) {
    s.predictedMove = MOVE_NONE;
    session.requestNewGame();
}

void UciProtocol::loadBookOption() {
    if (!engine.loadOwnBook()) printLine("info string book file not found");
}

void UciProtocol::setOption(Search& s, const char* args) {
    if (!startsWith(args, "name ")) return;
    for (int i = 0; i < OPTION_COUNT; i++) {
        const char* value = optionValueText(args + 5, OPTION_TABLE[i]);
        if (value) {
            applyOption(s, OPTION_TABLE[i], value);
            return;
        }
    }
}

void UciProtocol::applyOption(Search& s, const OptionRow& row, const char* value) {
    const bool on = strcmp(value, "true") == 0;
    switch (row.id) {
    case OptionId::Hash:
        session.resizeTable(optionNumber(row, value));
        break;
    case OptionId::Threads:
        engine.setThreads(optionNumber(row, value));
        break;
    case OptionId::Ponder:
        if (on) {
            session.ponderEnabled = true;
            if (session.ponderRequested && !s.searching) {
                s.pondering = 1;
                s.searching = 1;
                session.runSearch();
            }
        } else {
            session.ponderEnabled = false;
            s.pondering = 0;
            s.ponderMove = MOVE_NONE;
        }
        break;
    case OptionId::OwnBook:
        if (on) {
            loadBookOption();
        } else {
            engine.ownBook = false;
            engine.book.clear();
        }
        break;
    case OptionId::BookFile:
        snprintf(engine.bookFileName, sizeof engine.bookFileName, "%s", value);
        if (engine.ownBook) loadBookOption();
        break;
    case OptionId::ClearHash:
        engine.tt.clear();
        break;
    case OptionId::MultiPV:
        s.multiPV = int(optionNumber(row, value));
        break;
    case OptionId::LimitStrength:
        break;  // offered to the front ends; the rating alone sets the strength
    case OptionId::Elo:
        s.eval.strength.setTargetElo(uint32_t(optionNumber(row, value)));
        break;
    case OptionId::Chess960:
        session.chess960 = on;
        break;
    case OptionId::MoveOverhead:
        s.moveOverheadMs = int(optionNumber(row, value));
        break;
    }
}

int UciProtocol::handleLine(Search& s, char* line) {
    if (positionContinuation != Continuation::None) {
        if (session.lineContinued()) {
            continuePosition(s, line);
            return 1;
        }
        // The position line ended with the previous piece.
        positionContinuation = Continuation::None;
        char last[sizeof heldMoveText];
        memcpy(last, heldMoveText, sizeof last);
        heldMoveText[0] = '\0';
        if (last[0]) playMoveList(s, last);
    }
    if (session.lineContinued()) return 1;  // the rest of an over-long line is no command
    if (startsWith(line, "go ")) {
        if (!s.searching) go(s, line + 3);
    } else if (strcmp(line, "isready") == 0) {
        printLine("readyok");
    } else if (startsWith(line, "position ")) {
        if (!s.searching)
            setPosition(s, line + 9);
        else if (session.lineGoesOn())
            positionContinuation = Continuation::RestIgnored;
    } else if (strcmp(line, "ponderhit") == 0) {
        ponderHit(s);
    } else if (strcmp(line, "quit") == 0) {
        session.ponderEnabled = false;
        s.predictedMove = MOVE_NONE;
        if (s.searching) s.stopReason = StopReason::Abort;
        return 0;
    } else if (strcmp(line, "uci") == 0) {
        if (!s.searching) identify();
    } else if (strcmp(line, "ucinewgame") == 0) {
        uciNewGame(s);
    } else if (strcmp(line, "stop") == 0) {
        stop(s);
    } else if (answerInspectionCommand(session, s, line, ToolWord::Prefix)) {
        // answered
    } else if (startsWith(line, "debug ")) {
        // accepted, no effect
    } else if (startsWith(line, "setoption ")) {
        setOption(s, line + 10);
    }
    return 1;
}
