/*
 * Implements the state both protocols share: a fixed queue of lines deferred during a search,
 * new-game and quit resets, and the search loop. runSearch starts a search, then plays and
 * searches each follow-up move that followWithSearch queued meanwhile, until none is pending or a
 * move is rejected. settleSearchEnd maps a stop reason to what the protocol announces, clearing
 * the pending new-game or infinite flag first.
 */
#include "protocol/session_state.h"

#include <cstdio>
#include <cstring>

#include "engine/bench.h"
#include "protocol/report_text.h"

bool DeferredLines::push(const char* line) {
    if (full()) return false;
    // snprintf cuts a line longer than LINE_BUFFER_SIZE and still ends it with a terminator.
    snprintf(lines_[count_++], LINE_BUFFER_SIZE, "%s", line);
    return true;
}

bool DeferredLines::pop(char* out) {
    if (empty()) return false;
    memcpy(out, lines_[0], LINE_BUFFER_SIZE);
    count_--;
    // Shifting the rest down keeps slot 0 the oldest: with 3 lines, count_ drops to 2 and slots
    // 1–2 move to 0–1.
    memmove(lines_[0], lines_[1], size_t(count_) * sizeof lines_[0]);
    return true;
}

SessionState::SessionState(Engine& engine, LineReader* input, SearchListener& reports)
    : engine(engine), input(input), reports_(reports) {}

void SessionState::startNewGame() {
    engine.newGame();
    limits = SearchLimits{};
}

void SessionState::runBenchCommand() {
    // Xboard's MultiPV is for analyses only.
    const SearchLines lines = mode_ == ProtocolMode::Xboard ? SearchLines::One : SearchLines::AsSet;
    printBenchReport(runBench(engine, BENCH_DEPTH, lines));
    // The bench leaves a new game behind.
    limits = SearchLimits{};
}

void SessionState::newGameNow() {
    startNewGame();
    infiniteSearch_ = false;
}

void SessionState::quitReset() {
    engine.apply(OptionId::Ponder, OptionValue{0});
    engine.stopPondering();
    engine.clearPonderMove();
    engine.abort();
}

void SessionState::runSearch(bool ponder, SearchLines lines) {
    engine.go(limits, ponder, reports_, lines);
    while (followUp.pending) {
        // Cleared before the next search so that search can queue a further follow-up; the loop
        // ends when none does.
        followUp.pending = false;
        if (!engine.playMove(followUp.moveText, castlingText())) break;
        ponderRequested_ = followUp.ponder;
        // The follow-up ponders only if pondering is still enabled when it starts.
        engine.go(limits, followUp.ponder && ponderEnabled(), reports_, lines);
    }
}

void SessionState::followWithSearch(const char* moveText, bool ponder) {
    followUp.pending = true;
    followUp.ponder = ponder;
    snprintf(followUp.moveText, sizeof followUp.moveText, "%s", moveText);
}

SessionState::SearchEnd SessionState::settleSearchEnd(StopReason reason) {
    if (reason == StopReason::Abort) {
        // A pending new game is settled before an infinite search, so both flags end up false.
        if (newGamePending_) {
            // The new game that arrived during the search starts now.
            newGamePending_ = false;
            startNewGame();
            infiniteSearch_ = false;
            return SearchEnd::NewGameStarted;
        }
        if (infiniteSearch_) {
            infiniteSearch_ = false;
            return SearchEnd::InfiniteAborted;
        }
    } else if (reason == StopReason::PonderEnd) {
        if (!ponderEnabled()) {
            ponderRequested_ = false;
            return SearchEnd::Silent;
        }
        return SearchEnd::PonderEnded;
    }
    return SearchEnd::Announce;
}

// A search that ends without a move of its own announces the null move.
void SessionState::moveText(Move m, char* out) const {
    if (m == MOVE_NONE)
        strcpy(out, "0000");
    else
        moveToText(engine.position(), m, castlingText(), out);
}
