// Receiving 8192-byte blocks from a loopback TCP stream that another
// thread keeps full: the plain system call, the socket layer on ordinary
// memory (one kernel buffer check per request), and the socket layer on
// a buffer from alloc_buffer (no check needed). Also the check alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ftp/socket16/sockets.h"

namespace {

constexpr int kBlock = 8192;

// A connected pair on 127.0.0.1 whose far end is written without pause.
struct Stream {
    int reader = -1;
    std::atomic<bool> stop{false};
    std::thread writer;
    Stream() {
        sock16::sock_startup();
        int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(l, 1);
        int w = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a);
        reader = ::accept(l, nullptr, nullptr);
        ::close(l);
        writer = std::thread([this, w] {
            std::vector<char> buf(16384, 'x');
            while (!stop.load() && ::send(w, buf.data(), buf.size(), MSG_NOSIGNAL) > 0) {
            }
            ::close(w);
        });
    }
    ~Stream() {
        stop.store(true);
        ::shutdown(reader, SHUT_RDWR);
        writer.join();
        ::close(reader);
    }
};

template <typename Recv>
void run(benchmark::State& state, char* buf, Recv recv) {
    Stream s;
    int64_t bytes = 0;
    for (auto _ : state) {
        int n = recv(s.reader, buf);
        if (n <= 0) {
            state.SkipWithError("receive failed");
            break;
        }
        bytes += n;
    }
    state.SetBytesProcessed(bytes);
}

void BM_RecvPlain(benchmark::State& state) {
    std::vector<char> buf(kBlock);
    run(state, buf.data(), [](int s, char* b) { return static_cast<int>(::recv(s, b, kBlock, 0)); });
}
BENCHMARK(BM_RecvPlain);

void BM_RecvLayer(benchmark::State& state) {
    std::vector<char> buf(kBlock);
    run(state, buf.data(), [](int s, char* b) { return sock16::recv(s, b, kBlock, 0); });
}
BENCHMARK(BM_RecvLayer);

void BM_RecvLayerOwnBuffer(benchmark::State& state) {
    auto* buf = static_cast<char*>(sock16::alloc_buffer(kBlock));
    run(state, buf, [](int s, char* b) { return sock16::recv(s, b, kBlock, 0); });
    sock16::free_buffer(buf);
}
BENCHMARK(BM_RecvLayerOwnBuffer);

void BM_CheckOnly(benchmark::State& state) {
    std::vector<char> buf(kBlock);
    for (auto _ : state) benchmark::DoNotOptimize(sock16::chkacc(buf.data(), kBlock, true));
}
BENCHMARK(BM_CheckOnly);

}  // namespace

BENCHMARK_MAIN();
