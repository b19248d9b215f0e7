// Lookups per second and CPU per lookup: libhostres GETHOSTBYNAME next to
// glibc's res_query and c-ares, all against the same local nsd, one
// lookup at a time; then a 40-address lookup (truncated datagram, then a
// stream) and a lookup in a 100,000-line hosts file.
//
// Run through bench/hostres_run.sh, which starts the server and sets up
// the fixture files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/hostres_bench.h"
#include "hostres/hostres.h"

namespace {

void BM_hostres_GETHOSTBYNAME(benchmark::State& state) {
    for (auto _ : state) {
        hostres::hostent* h = GETHOSTBYNAME("single.test.example");
        if (h == nullptr) {
            state.SkipWithError("lookup failed");
            break;
        }
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_hostres_GETHOSTBYNAME)->UseRealTime();

void BM_glibc_res_query(benchmark::State& state) {
    for (auto _ : state) {
        if (!glibc_res_query("single.test.example")) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_glibc_res_query)->UseRealTime();

void BM_cares_gethostbyname(benchmark::State& state) {
    for (auto _ : state) {
        if (!cares_gethostbyname("single.test.example")) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cares_gethostbyname)->UseRealTime();

void BM_hostres_GETHOSTBYNAME_40_over_tcp(benchmark::State& state) {
    for (auto _ : state) {
        hostres::hostent* h = GETHOSTBYNAME("big.test.example");
        if (h == nullptr || h->h_addr_list[34] == nullptr) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_hostres_GETHOSTBYNAME_40_over_tcp)->UseRealTime();

void BM_hostres_hosts_file_100k(benchmark::State& state) {
    for (auto _ : state) {
        hostres::hostent* h = _GETHTBYNAME("host99999.bench.example");
        if (h == nullptr) {
            state.SkipWithError("not found");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_hostres_hosts_file_100k)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ETC") == nullptr) {
        std::fprintf(stderr, "run through bench/hostres_run.sh\n");
        return 2;
    }
    if (RES_INIT() != 0 || !cares_init()) {
        std::fprintf(stderr, "resolver set-up failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cares_cleanup();
    return 0;
}
