#include "engine/cluster_follower.h"

#include <memory>

#include "search/driver.h"

namespace {

// A follower's search hears only the first process: its stop, and nothing
// else, ends the search, and each finished iteration goes back to it.
class FollowerListener : public QuietListener {
public:
    FollowerListener(ClusterSearch& cluster, Worker& search) : cluster_(cluster), search_(search) {}

    void onPv(const PvReport& report) override {
        // A line cut by the stop is no finished iteration.
        if (report.index == 0 && report.bound == Bound::Exact && !search_.stopped())
            cluster_.reportLine(report.depth, report.line);
    }
    bool inputWaiting() override { return cluster_.stopRequested(); }
    void handleInput() override {
        if (cluster_.stopRequested()) search_.control.clock.stopReason = StopReason::Limit;
    }
    bool canWaitForInput() override { return true; }
    void waitForInput() override { cluster_.waitForStop(); }

private:
    ClusterSearch& cluster_;
    Worker& search_;
};

// The table size of a new follower, until the first order names one.
const uint32_t FIRST_HASH_MB = 1;

}  // namespace

void runClusterFollower(Engine& engine, ClusterSearch& cluster) {
    engine.initTables(FIRST_HASH_MB);
    engine.newGame();
    Worker& search = engine.main_;
    FollowerListener listener(cluster, search);
    uint32_t generation = engine.table().generation();
    std::unique_ptr<ClusterOrder> held(new ClusterOrder());  // too large for the stack
    ClusterOrder& order = *held;
    while (cluster.waitForOrder(order)) {
        if (order.hashMb != uint32_t(engine.table().allocatedBytes() >> 20)) engine.setHashMb(order.hashMb);
        if (order.threads != engine.threads()) engine.setThreads(order.threads);
        // A new game (or a cleared table) on the first process: the same here.
        if (order.tableGeneration != generation) {
            engine.newGame();
            generation = order.tableGeneration;
        }
        search.pos = order.pos;
        search.root.bookPly = 0;
        search.shared->book = nullptr;
        search.control.limits = SearchLimits{};
        search.control.limits.mode = LimitMode::Infinite;
        search.control.limits.rootMoveCount = order.rootMoveCount;
        for (int i = 0; i < order.rootMoveCount && i < MAX_MOVES; i++) search.control.limits.rootMoves[i] = order.rootMoves[i];
        search.root.multiPV = order.lineCount;
        search.control.clock.pondering = false;
        search.control.listenTo(listener);
        search.shared->cluster = &cluster;
        search.threads.clusterRank = cluster.rank();
        search.threads.clusterSize = cluster.size();
        think(search);
    }
    engine.freeTables();
}
