// The concrete engine class: reporting for UCI, xboard and the console.
#pragma once

#include "search/state.h"

class ProtocolSearch : public Search {
public:
    void spare1() override;
    void onSearchStart() override;
    void onSearchDone(int stopReason) override;
    void onBoardChanged() override;
    void reportPv(int depth, const PvLine& line, uint64_t nodes, int selDepth, int bound,
                  double elapsedUs) override;
    void reportMultiPv(int index, int depth, const PvLine& line, uint64_t nodes, int selDepth,
                       double elapsedUs, int bound) override;
    void onIterationsStart() override;
    void reportHashFull(int permill) override;
    void reportDepth(int depth) override;
    void spare2() override;
    void pollInput() override;
    void reportCurrentMove(Move m, int number) override;
};

// Starts a search now (searching set by the caller's flags) and runs it to its end.
void startSearch(Search& s);
