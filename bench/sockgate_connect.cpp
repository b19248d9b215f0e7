// Connection set-up cost: plain connect, Rconnect sent direct by a rule,
// the rules decision alone, and Rconnect through a relay. Run by
// bench/sockgate_bench.sh, which starts the relay and passes the two ETC
// directories in SG_ETC_DIRECT and SG_ETC_RELAY. The destination is a
// listener of our own on 127.0.0.2 that accepts and closes at once.
#include "platform/sock.h"
#include "sockgate/ops.h"
#include "sockgate/state.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

sockaddr_in start_listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.2");
    int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(l, 4096);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread([l] {
        for (;;) {
            int c = ::accept(l, nullptr, nullptr);
            if (c >= 0) ::close(c);
        }
    }).detach();
    return a;
}

sockaddr_in echo_addr() {
    static const sockaddr_in a = start_listener();
    return a;
}

void use_etc(const char* var) { setenv("ETC", std::getenv(var), 1); }

template <typename Connect>
void connect_loop(benchmark::State& state, Connect fn) {
    sockaddr_in a = echo_addr();
    for (auto _ : state) {
        int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        if (fn(s, reinterpret_cast<const sockaddr*>(&a), static_cast<int>(sizeof a)) != 0) {
            state.SkipWithError("connect failed");
            sockcore::sock_close(s);
            break;
        }
        sockcore::sock_close(s);
    }
}

void BM_PlainConnect(benchmark::State& state) { connect_loop(state, sockcore::connect); }

void BM_RconnectDirect(benchmark::State& state) {
    use_etc("SG_ETC_DIRECT");
    connect_loop(state, sockgate::Rconnect);
}

void BM_RulesDecisionOnly(benchmark::State& state) {
    use_etc("SG_ETC_DIRECT");
    sockgate::ensure_init();
    sockaddr_in a = echo_addr();
    for (auto _ : state) benchmark::DoNotOptimize(sockgate::check_cconf(a, a));
}

void BM_RconnectRelayed(benchmark::State& state) {
    use_etc("SG_ETC_RELAY");
    connect_loop(state, sockgate::Rconnect);
}

BENCHMARK(BM_PlainConnect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RconnectDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RulesDecisionOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RconnectRelayed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
