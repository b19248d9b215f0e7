// Bytes the terminal back end writes per changed cell, and the time of a
// refresh, for typical screen updates on an 80 x 25 screen. The terminal is
// a pipe drained after every refresh.
//
//   cmake --preset bench && cmake --build build/bench --target platform_terminal_bench
//   build/bench/bench/platform_terminal_bench
#include "platform/console_terminal.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

struct PipeTerminal {
    int out[2];
    int in[2];
    PipeTerminal() {
        if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(in, O_CLOEXEC) != 0) std::abort();
        fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
        console_terminal_open_fds(in[0], out[1]);
        con_refresh();
        drain();
    }
    ~PipeTerminal() {
        console_terminal_close();
        for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    }
    void drain() {
        char buf[65536];
        while (read(out[0], buf, sizeof buf) > 0) {}
    }
};

// Runs update (which changes `cells` cells) then a refresh, and reports
// bytes per changed cell.
template <typename Update>
void measure(benchmark::State& state, int cells, Update update) {
    PipeTerminal term;
    uint64_t frames = 0;
    unsigned long long start = console_terminal_bytes_written();
    for (auto _ : state) {
        update(frames);
        con_refresh();
        term.drain();
        ++frames;
    }
    double bytes = static_cast<double>(console_terminal_bytes_written() - start);
    state.counters["bytes_per_cell"] = bytes / (static_cast<double>(frames) * cells);
    state.counters["bytes_per_frame"] = bytes / static_cast<double>(frames);
    state.SetItemsProcessed(static_cast<int64_t>(frames) * cells);
}

// Every cell changes; text in one attribute (a directory listing repaint).
void BM_FullScreenText(benchmark::State& state) {
    std::vector<uint8_t> row(160);
    measure(state, 80 * 25, [&](uint64_t f) {
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                row[c * 2] = static_cast<uint8_t>('A' + (c + r + f) % 26);
                row[c * 2 + 1] = 0x07;
            }
            con_write_cells(row.data(), 160, static_cast<uint16_t>(r), 0);
        }
    });
}

// Every cell changes, with a new attribute every 8 cells and box glyphs.
void BM_FullScreenColoured(benchmark::State& state) {
    std::vector<uint8_t> row(160);
    measure(state, 80 * 25, [&](uint64_t f) {
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                row[c * 2] = (c % 3) ? static_cast<uint8_t>(0xC4 + (f & 1)) : static_cast<uint8_t>('a' + (f % 26));
                row[c * 2 + 1] = static_cast<uint8_t>(((c / 8) + r + f) & 0x7F);
            }
            con_write_cells(row.data(), 160, static_cast<uint16_t>(r), 0);
        }
    });
}

// One cell changes per refresh (a typed character echoed).
void BM_OneCell(benchmark::State& state) {
    measure(state, 1, [](uint64_t f) {
        uint8_t cell[2] = {static_cast<uint8_t>('a' + f % 26), 0x07};
        con_write_cells(cell, 2, 12, static_cast<uint16_t>(f % 80));
    });
}

// A scroll of the whole screen: every cell moves up one row (counted as
// changed), then the new bottom row is written.
void BM_ScrollUp(benchmark::State& state) {
    measure(state, 80 * 25, [](uint64_t f) {
        const uint8_t blank[2] = {' ', 7};
        con_scroll_up(0, 0, 24, 79, 1, blank);
        std::vector<uint8_t> row(160);
        for (int c = 0; c < 80; ++c) {
            row[c * 2] = static_cast<uint8_t>('0' + (c + f) % 10);
            row[c * 2 + 1] = 0x07;
        }
        con_write_cells(row.data(), 160, 24, 0);
    });
}

BENCHMARK(BM_FullScreenText);
BENCHMARK(BM_FullScreenColoured);
BENCHMARK(BM_OneCell);
BENCHMARK(BM_ScrollUp);

}  // namespace

BENCHMARK_MAIN();
