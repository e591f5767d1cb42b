// Entry of the cluster program: the same program on every process that
// mpirun starts. The first process runs the application as the plain
// program does (input, protocols, tools); the others follow its searches.
// Started alone (or as one process), it is the plain program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "core/cluster_mpi.h"
#include "engine/cluster_follower.h"
#include "search/cluster.h"
#include "tools/testsuite.h"

int main(int argc, char** argv) {
    // Static storage: the engine's tables of moves and positions are too
    // large for the stack.
    static Application application;
    ClusterTransport* transport = startClusterTransport(&argc, &argv);
    const bool interactive = argc == 1;
    int status;
    if (transport->size() == 1) {
        if (interactive) printf("info string cluster: one process, searching as the plain program\n");
        status = application.run(argc, argv);
    } else if ((argc == 3 || argc == 4) && strcmp(argv[1], "-testsuite") == 0) {
        // The test suite's positions are spread over the processes.
        runTestSuiteSpread(application.engineInUse(), argv[2], argc == 4 ? atof(argv[3]) : 5.0, *transport);
        status = 0;
    } else if (!interactive) {
        // Every other tool runs on the first process alone. The status is 0:
        // mpirun takes the 1 most tools end with for a failure of the job.
        if (transport->rank() == 0) application.run(argc, argv);
        status = 0;
    } else {
        Engine& engine = application.engineInUse();
        static ClusterSearch cluster(*transport, engine.table(), engine.sharedLines());
        cluster.start();
        if (transport->rank() == 0) {
            printf("info string cluster: %d processes\n", transport->size());
            engine.setCluster(&cluster);
            application.run(argc, argv);
            engine.setCluster(nullptr);
            cluster.quitAll();
        } else {
            runClusterFollower(engine, cluster);
        }
        cluster.finish();
        // A quit is a normal end for mpirun (which reports any other status
        // as a failure, and takes seconds to do so).
        status = 0;
    }
    fflush(stdout);
    endClusterTransport();
    return status;
}
