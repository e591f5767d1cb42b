// How the processes of a cluster reach each other: messages of bytes with a
// tag, sent and received without ever waiting for the other side. The cluster
// program implements it over MPI (cluster_transport_mpi.cpp, built into that
// program only); the tests join processes inside one program.
#pragma once

#include <cstdint>

// The largest message, in bytes.
const int CLUSTER_MESSAGE_BYTES = 64 * 1024;

class ClusterTransport {
public:
    virtual ~ClusterTransport() = default;

    // This process's number (0 talks to the front end) and the count of all.
    virtual int rank() const = 0;
    virtual int size() const = 0;

    // Starts sending a copy of `bytes` bytes (at most CLUSTER_MESSAGE_BYTES)
    // to process `to`. False when the copy cannot be taken now (every send
    // buffer is still on its way): the caller tries again later or drops it.
    virtual bool post(int to, int tag, const void* data, int bytes) = 0;
    // Moves the sends along and frees the buffers of those that are done.
    // True when none is left.
    virtual bool progress() = 0;
    // Takes one message that has arrived into `buffer` (CLUSTER_MESSAGE_BYTES
    // long); false when none has.
    virtual bool receive(int* from, int* tag, void* buffer, int* bytes) = 0;
    // Ends every process of the cluster at once, after a fault.
    virtual void abortAll(int status) = 0;
};
