// Lookups per second and CPU per lookup: libhostres GETHOSTBYNAME next to
// glibc's res_query and c-ares, all against the same local nsd, one
// lookup at a time, for A and for AAAA records; then a 40-address lookup (truncated datagram, then a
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

// One lookup per iteration; a failure stops the benchmark with an error.
template <typename Lookup>
void run_lookups(benchmark::State& state, Lookup lookup) {
    for (auto _ : state) {
        if (!lookup()) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_hostres_GETHOSTBYNAME(benchmark::State& state) {
    run_lookups(state, [] { return GETHOSTBYNAME("single.test.example") != nullptr; });
}
BENCHMARK(BM_hostres_GETHOSTBYNAME)->UseRealTime();

void BM_glibc_res_query(benchmark::State& state) {
    run_lookups(state, [] { return glibc_res_query("single.test.example"); });
}
BENCHMARK(BM_glibc_res_query)->UseRealTime();

void BM_cares_gethostbyname(benchmark::State& state) {
    run_lookups(state, [] { return cares_gethostbyname("single.test.example"); });
}
BENCHMARK(BM_cares_gethostbyname)->UseRealTime();

// The same three for an AAAA record (RFC 3596).
void BM_hostres_GETHOSTBYNAME2_aaaa(benchmark::State& state) {
    run_lookups(state, [] { return GETHOSTBYNAME2("v6only.test.example", AF_INET6) != nullptr; });
}
BENCHMARK(BM_hostres_GETHOSTBYNAME2_aaaa)->UseRealTime();

void BM_glibc_res_query_aaaa(benchmark::State& state) {
    run_lookups(state, [] { return glibc_res_query_aaaa("v6only.test.example"); });
}
BENCHMARK(BM_glibc_res_query_aaaa)->UseRealTime();

void BM_cares_gethostbyname_aaaa(benchmark::State& state) {
    run_lookups(state, [] { return cares_gethostbyname6("v6only.test.example"); });
}
BENCHMARK(BM_cares_gethostbyname_aaaa)->UseRealTime();

void BM_hostres_GETHOSTBYNAME_40_over_tcp(benchmark::State& state) {
    run_lookups(state, [] {
        hostres::hostent* h = GETHOSTBYNAME("big.test.example");
        return h != nullptr && h->h_addr_list[34] != nullptr;
    });
}
BENCHMARK(BM_hostres_GETHOSTBYNAME_40_over_tcp)->UseRealTime();

void BM_hostres_hosts_file_100k(benchmark::State& state) {
    run_lookups(state, [] { return _GETHTBYNAME("host99999.bench.example") != nullptr; });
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
