// Throughput of screen_put_char/screen_flush into the in-memory console:
// running text that wraps and scrolls (a row per console call), and short
// runs between cursor moves (a flush per run).
#include "platform/console_memory.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

#include <benchmark/benchmark.h>

namespace {

// The console and g_host must get the same dimensions. g_screen outlives each benchmark, so
// pending text and a pending wrap are cleared here, lest one run's leftovers reach the next.
void setup(int rows, int columns, int wrapAtMargin) {
    recording_host_install();
    memory_console_install(rows, columns);
    g_host.screenRows = rows;
    g_host.screenColumns = columns;
    g_host.autoWrap = 1;
    g_screen.wrapAtMargin = wrapAtMargin != 0;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    screen_init();
}

void BM_RunningText(benchmark::State& state) {
    setup(25, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    uint8_t ch = 0x20;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            screen_put_char(ch);
            // Cycles through the 95 printable ASCII codes, so no control character enters the
            // stream. At 80 columns, 4096 characters fill 51.2 rows, over twice the 25-row screen.
            ch = ch == 0x7E ? 0x20 : ch + 1;
        }
        // Flushed inside the timed loop, so text still pending is paid for by the iteration that
        // wrote it.
        screen_flush();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 4096),
                                                   benchmark::Counter::kIsRate);
}
// Each pair is the column count, then wrapAtMargin.
BENCHMARK(BM_RunningText)->Args({80, 0})->Args({80, 1})->Args({132, 0});

void BM_ShortRuns(benchmark::State& state) {
    setup(25, 80, 0);
    const int run = static_cast<int>(state.range(0));
    int row = 0;
    for (auto _ : state) {
        // Starting at column 5, the longest run of 70 ends at column 74, short of the 80-column
        // margin, so no run wraps.
        CursorPos pos{5, static_cast<uint16_t>(row)};
        screen_set_cursor(&pos);
        for (int i = 0; i < run; ++i) screen_put_char('a' + i % 26);
        screen_flush();
        row = (row + 1) % 25;
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.iterations() * run),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShortRuns)->Arg(1)->Arg(10)->Arg(70);

}  // namespace

BENCHMARK_MAIN();
