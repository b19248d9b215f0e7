// Hosts-file lookups: libhostres _GETHTBYNAME and _GETHTBYADDR next to
// glibc's gethostbyname and gethostbyaddr (nsswitch "hosts: files"), on
// the same file, for the first, middle and last line's host. A row with
// the file touched before every lookup measures a lookup that must read
// the file again.
//
// Run through bench/hostres_hosts_run.sh, which writes the N-line file and
// binds it over /etc/hosts in a private mount namespace.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostres/hostres.h"

namespace {

long lines() {
    const char* n = std::getenv("HOSTS_LINES");
    return n != nullptr ? std::atol(n) : 0;
}

// The host of line i, as the run script writes it.
std::string host_name(long i) { return "host" + std::to_string(i) + ".bench.example"; }
in_addr host_addr(long i) {
    in_addr a;
    a.s_addr = htonl(0x0A000000u | static_cast<uint32_t>(i));
    return a;
}

long line_of(benchmark::State& state) {
    const long n = lines();
    switch (state.range(0)) {
    case 0: return 0;
    case 1: return n / 2;
    default: return n - 1;
    }
}

template <typename Lookup>
void run(benchmark::State& state, Lookup lookup) {
    for (auto _ : state) {
        if (!lookup()) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_glibc_gethostbyname(benchmark::State& state) {
    const std::string name = host_name(line_of(state));
    run(state, [&] { return ::gethostbyname(name.c_str()) != nullptr; });
}
void BM_hostres_GETHTBYNAME(benchmark::State& state) {
    const std::string name = host_name(line_of(state));
    run(state, [&] { return _GETHTBYNAME(name.c_str()) != nullptr; });
}
void BM_glibc_gethostbyaddr(benchmark::State& state) {
    const in_addr a = host_addr(line_of(state));
    run(state, [&] { return ::gethostbyaddr(&a, 4, AF_INET) != nullptr; });
}
void BM_hostres_GETHTBYADDR(benchmark::State& state) {
    const in_addr a = host_addr(line_of(state));
    run(state, [&] { return _GETHTBYADDR(reinterpret_cast<const char*>(&a), 4, AF_INET) != nullptr; });
}
// A new modification time before every lookup: the file is read again.
void BM_hostres_GETHTBYNAME_after_change(benchmark::State& state) {
    const std::string name = host_name(line_of(state));
    const std::string path = std::string(std::getenv("ETC")) + "/hosts";
    long tick = 0;
    run(state, [&] {
        const timespec t[2] = {{1000000000 + ++tick, 0}, {1000000000 + tick, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), t, 0) == 0 && _GETHTBYNAME(name.c_str()) != nullptr;
    });
}

// A new modification time, then two lookups: the first scans the file,
// the second indexes it (and then answers from the index).
void BM_hostres_GETHTBYNAME_twice_after_change(benchmark::State& state) {
    const std::string name = host_name(line_of(state));
    const std::string path = std::string(std::getenv("ETC")) + "/hosts";
    long tick = 0;
    run(state, [&] {
        const timespec t[2] = {{1500000000 + ++tick, 0}, {1500000000 + tick, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), t, 0) == 0 && _GETHTBYNAME(name.c_str()) != nullptr &&
               _GETHTBYNAME(name.c_str()) != nullptr;
    });
}
void BM_hostres_GETHTBYADDR_after_change(benchmark::State& state) {
    const in_addr a = host_addr(line_of(state));
    const std::string path = std::string(std::getenv("ETC")) + "/hosts";
    long tick = 0;
    run(state, [&] {
        const timespec t[2] = {{1200000000 + ++tick, 0}, {1200000000 + tick, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), t, 0) == 0 &&
               _GETHTBYADDR(reinterpret_cast<const char*>(&a), 4, AF_INET) != nullptr;
    });
}

// Arguments: 0 first line, 1 middle, 2 last.
BENCHMARK(BM_glibc_gethostbyname)->DenseRange(0, 2)->UseRealTime();
BENCHMARK(BM_hostres_GETHTBYNAME)->DenseRange(0, 2)->UseRealTime();
BENCHMARK(BM_glibc_gethostbyaddr)->Arg(2)->UseRealTime();
BENCHMARK(BM_hostres_GETHTBYADDR)->Arg(2)->UseRealTime();
BENCHMARK(BM_hostres_GETHTBYNAME_after_change)->Arg(2)->UseRealTime();
BENCHMARK(BM_hostres_GETHTBYNAME_twice_after_change)->Arg(2)->UseRealTime();
BENCHMARK(BM_hostres_GETHTBYADDR_after_change)->Arg(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ETC") == nullptr || lines() <= 0) {
        std::fprintf(stderr, "run through bench/hostres_hosts_run.sh\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
