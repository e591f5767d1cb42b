// What a search tells the outside world (its reporter), and how it asks for
// the input that arrives while it runs (its input source). The protocol layer
// implements both and formats every line; the search itself never prints and
// never reads.
#pragma once

#include <cstdint>

#include "core/types.h"

struct PvLine;
enum class StopReason;

// One finished (or cut) principal variation as a search reports it.
struct PvReport {
    // With several lines, counts from 1; a single line has index 0.
    int index;
    int depth;
    const PvLine& line;
    uint64_t nodes;  // every thread's
    int selDepth;
    Bound bound;
    double elapsedUs;
};

class SearchReporter {
public:
    virtual ~SearchReporter() = default;

    virtual void onPv(const PvReport& report) = 0;
    // A new iteration starts (sent once a search has run two seconds).
    virtual void onDepth(int depth) = 0;
    // The root move about to be searched (after two seconds).
    virtual void onCurrentMove(Move m, int number) = 0;
    // The search has ended; bestMove and ponderMove hold its answer.
    virtual void onSearchDone(StopReason reason) = 0;
};

class SearchInput {
public:
    virtual ~SearchInput() = default;

    // Asked at every poll: is a line waiting? The line is then handled by
    // handleInput, which may stop the search.
    virtual bool inputWaiting() = 0;
    virtual void handleInput() = 0;
    // Whether the search may block for input: an infinite or ponder search
    // that has run out of depth waits for the command that ends it.
    virtual bool canWaitForInput() = 0;
    virtual void waitForInput() = 0;
};

// Both, as one object: what a front end's session (or a tool) hands a search.
class SearchListener : public SearchReporter, public SearchInput {};

// A listener that prints nothing and reads no input: for searches that run
// on their own (the bench, helper searches, tests).
class QuietListener : public SearchListener {
public:
    void onPv(const PvReport&) override {}
    void onDepth(int) override {}
    void onCurrentMove(Move, int) override {}
    void onSearchDone(StopReason) override {}
    bool inputWaiting() override { return false; }
    void handleInput() override {}
    bool canWaitForInput() override { return false; }
    void waitForInput() override {}
};
