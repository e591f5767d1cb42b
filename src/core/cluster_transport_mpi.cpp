// The transport over MPI: every call is non-blocking (MPI_Isend, MPI_Iprobe
// and the receive of a message already there, MPI_Test). One thread at a
// time calls it (the cluster's communication thread, or the first process's
// search thread under the same lock to send an order; the main thread before
// the communication thread starts and after it ends), which
// MPI_THREAD_SERIALIZED allows.
#include "core/cluster_mpi.h"

#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class MpiTransport : public ClusterTransport {
public:
    MpiTransport() {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
        // A lost process shows as an error code here, not as the end of
        // this one: the cluster layer says what happened and ends them all.
        MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
        // Enough buffers for a few messages on their way to every other
        // process; all taken now, none while searching.
        const size_t count = size_t(8 + 4 * size_);
        buffers_.resize(count);
        for (Buffer& b : buffers_) b.data.resize(CLUSTER_MESSAGE_BYTES);
    }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    bool post(int to, int tag, const void* data, int bytes) override {
        if (bytes < 0 || bytes > CLUSTER_MESSAGE_BYTES) return false;
        for (Buffer& b : buffers_) {
            if (b.busy) continue;
            memcpy(b.data.data(), data, size_t(bytes));
            check(MPI_Isend(b.data.data(), bytes, MPI_BYTE, to, tag, MPI_COMM_WORLD, &b.request), "send", to);
            b.busy = true;
            b.to = to;
            return true;
        }
        return false;
    }

    bool progress() override {
        bool idle = true;
        for (Buffer& b : buffers_) {
            if (!b.busy) continue;
            int done = 0;
            check(MPI_Test(&b.request, &done, MPI_STATUS_IGNORE), "send", b.to);
            if (done)
                b.busy = false;
            else
                idle = false;
        }
        return idle;
    }

    bool receive(int* from, int* tag, void* buffer, int* bytes) override {
        int arrived = 0;
        MPI_Status status;
        check(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status), "probe", -1);
        if (!arrived) return false;
        int count = 0;
        MPI_Get_count(&status, MPI_BYTE, &count);
        if (count < 0 || count > CLUSTER_MESSAGE_BYTES) fail("a message too long", status.MPI_SOURCE);
        check(MPI_Recv(buffer, count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
                       MPI_STATUS_IGNORE),
              "receive", status.MPI_SOURCE);
        *from = status.MPI_SOURCE;
        *tag = status.MPI_TAG;
        *bytes = count;
        return true;
    }

    void abortAll(int status) override { MPI_Abort(MPI_COMM_WORLD, status); }

private:
    struct Buffer {
        std::vector<char> data;
        MPI_Request request = MPI_REQUEST_NULL;
        bool busy = false;
        int to = -1;
    };

    void check(int code, const char* what, int peer) {
        if (code == MPI_SUCCESS) return;
        char text[MPI_MAX_ERROR_STRING];
        int length = 0;
        MPI_Error_string(code, text, &length);
        text[length < MPI_MAX_ERROR_STRING ? length : MPI_MAX_ERROR_STRING - 1] = 0;
        char message[MPI_MAX_ERROR_STRING + 64];
        snprintf(message, sizeof message, "%s failed (%s)", what, text);
        fail(message, peer);
    }
    [[noreturn]] void fail(const char* what, int peer) {
        if (peer >= 0)
            fprintf(stderr, "cluster: process %d: %s with process %d; ending every process\n", rank_, what, peer);
        else
            fprintf(stderr, "cluster: process %d: %s; ending every process\n", rank_, what);
        MPI_Abort(MPI_COMM_WORLD, 1);
        exit(1);
    }

    int rank_ = 0;
    int size_ = 1;
    std::vector<Buffer> buffers_;
};

MpiTransport* transport = nullptr;

}  // namespace

ClusterTransport* startClusterTransport(int* argc, char*** argv) {
    int provided = 0;
    if (MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        fputs("cluster: MPI could not be started\n", stderr);
        exit(1);
    }
    if (provided < MPI_THREAD_SERIALIZED) {
        fputs("cluster: this MPI library cannot be called from a thread of the program's own\n", stderr);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    transport = new MpiTransport();
    return transport;
}

void endClusterTransport() {
    if (!transport) return;
    // A process that no longer takes its messages must not hold this one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!transport->progress()) {
        if (std::chrono::steady_clock::now() > deadline) {
            fputs("cluster: messages still unreceived at the end; ending every process\n", stderr);
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }
    delete transport;
    transport = nullptr;
    MPI_Finalize();
}
