// The processes of a cluster other than the first: they take no input and
// print nothing; each searches every root the first process sends it with
// its own threads and table, until the first process stops it.
#pragma once

#include "engine/engine.h"
#include "search/cluster.h"

// Runs the orders of the first process until it quits. The engine's tables
// are made here and freed at the end.
void runClusterFollower(Engine& engine, ClusterSearch& cluster);
