// The cluster program's transport over MPI. Only that program is built with
// it (and linked against an MPI library); no other source calls MPI.
#pragma once

#include "core/cluster_transport.h"

// Joins the processes mpirun started (or, started alone, makes a cluster of
// one). Never null: a failed start prints why and ends the program.
ClusterTransport* startClusterTransport(int* argc, char*** argv);
// Leaves the cluster once nothing is on its way any more; the transport is
// gone after it.
void endClusterTransport();
