// Throughput of the five rows' parsers: the three generated streams fed
// in 2048-byte receive blocks through each row's output handler into the
// in-memory console, and the same blocks through libvterm's screen in the
// same run. Then the bytes the terminal back end writes to the user's
// terminal per input byte, with one refresh per block (the most the receive
// path can ask for). Rates are of the thread's CPU time (a loaded machine
// preempts wall-clock runs unevenly), the median of ROUNDS rounds that run
// libvterm and both rows in turn.
//
// The cjk stream (Japanese and Chinese text, testing/gen_cjk_text.py) runs
// in UTF-8 host mode on a console that shows code points, and libvterm
// with UTF-8 on.
//
// Usage: bench_vt220 DIR [ROUNDS [STREAM [ROW]]]   (DIR holds plain.bin,
// colour.bin, scroll.bin, cjk.bin; STREAM and ROW, "-" for all, keep one of each
// for a profiler)
#include "platform/console_memory.h"
#include "platform/console_terminal.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/nvt.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/vt100.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <vterm.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 2048;  // one receive

std::vector<uint8_t> load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void fresh_emulator(int row) {
    recording_host_install();
    g_host.screenRows = 25;
    g_host.screenColumns = 80;
    g_host.emulatorIndex = row;
    g_host.emulatorRestart = 1;
    g_host.terminalModes = MODE_COLOR_DISPLAY;
    g_host.autoWrap = 1;
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "/dev/null");
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_init();
    printer_reset();
    vt220_state_clear();
    vt100_state_clear();
    g_pxt = PxtState{};
    g_nvt.state = NVT_GROUND;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename F>
double seconds(F f) {
    const double t0 = thread_seconds();
    f();
    return thread_seconds() - t0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ours(int row, const std::vector<uint8_t>& data, bool utf8) {
    memory_console_install(25, 80);
    g_memory_console.pointsShown = utf8;
    fresh_emulator(row);
    g_host.utf8Host = utf8 ? 1 : 0;
    const auto output = emulator_table[row].output;
    return seconds([&] {
        for (size_t i = 0; i < data.size(); i += kBlock)
            output(data.data() + i, static_cast<int>(std::min(kBlock, data.size() - i)));
    });
}

double libvterm(const std::vector<uint8_t>& data, bool utf8) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const double s = seconds([&] {
        for (size_t i = 0; i < data.size(); i += kBlock)
            vterm_input_write(vt, reinterpret_cast<const char*>(data.data() + i), std::min(kBlock, data.size() - i));
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vt);
    return s;
}

// Terminal bytes written per input byte, refreshing after every block.
double terminal_ratio(int row, const std::vector<uint8_t>& data, size_t limit, bool utf8) {
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // A UTF-8 locale lets the terminal show the code points.
    if (utf8) setenv("LC_ALL", "C.UTF-8", 1);
    const bool opened = console_terminal_open_fds(in, out);
    if (utf8) unsetenv("LC_ALL");
    if (!opened) return -1;
    fresh_emulator(row);
    g_host.utf8Host = utf8 ? 1 : 0;
    const unsigned long long before = console_terminal_bytes_written();
    const size_t n = std::min(limit, data.size());
    for (size_t i = 0; i < n; i += kBlock) {
        emulator_table[row].output(data.data() + i, static_cast<int>(std::min(kBlock, n - i)));
        con_refresh();
    }
    const double ratio = static_cast<double>(console_terminal_bytes_written() - before) / static_cast<double>(n);
    console_terminal_close();
    ::close(in);
    ::close(out);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string onlyStream = argc > 3 ? argv[3] : "-";
    const std::string onlyRow = argc > 4 ? argv[4] : "-";
    struct Row {
        const char* name;
        int row;
        double goal[4];  // times libvterm's rate on plain, colour, scroll, cjk; 0: none set
    } rows[] = {{"vt220", EMU_VT220, {6, 3, 4, 3}}, {"ansi", EMU_ANSI, {6, 3, 4, 3}},
                {"vt100", EMU_VT100, {6, 3, 4, 3}}, {"pxt", EMU_PXT, {6, 3, 4, 3}},
                {"nvt", EMU_NVT, {6, 3, 4, 3}}};
    constexpr int kRows = static_cast<int>(std::size(rows));
    const char* streams[] = {"plain", "colour", "scroll", "cjk"};
    constexpr int kStreams = static_cast<int>(std::size(streams));
    std::printf("%-8s %-6s %8s %10s %12s %8s %6s %10s\n", "stream", "row", "MiB", "MB/s", "vterm MB/s", "ratio", "goal",
                "term B/B");
    int failures = 0;
    for (int k = 0; k < kStreams; ++k) {
        const bool utf8 = std::string(streams[k]) == "cjk";
        if (onlyStream != "-" && onlyStream != streams[k]) continue;
        const std::vector<uint8_t> data = load(dir + "/" + streams[k] + ".bin");
        if (data.empty()) {
            std::fprintf(stderr, "cannot read %s/%s.bin\n", dir.c_str(), streams[k]);
            return 2;
        }
        const double mb = static_cast<double>(data.size()) / 1e6;
        std::vector<double> vterm, own[kRows];
        for (int n = 0; n < rounds; ++n) {
            vterm.push_back(mb / libvterm(data, utf8));
            for (int j = 0; j < kRows; ++j)
                if (onlyRow == "-" || onlyRow == rows[j].name) own[j].push_back(mb / ours(rows[j].row, data, utf8));
        }
        const double b = median(vterm);
        for (int j = 0; j < kRows; ++j) {
            const Row& r = rows[j];
            if (own[j].empty()) continue;
            const double a = median(own[j]);
            const double t = terminal_ratio(r.row, data, 8u << 20, utf8);
            const bool met = a >= r.goal[k] * b;
            failures += met ? 0 : 1;
            char goal[8] = "-";
            if (r.goal[k] > 0) std::snprintf(goal, sizeof goal, "%.0fx", r.goal[k]);
            std::printf("%-8s %-6s %8.1f %10.1f %12.1f %7.2fx %6s %10.3f %s\n", streams[k], r.name,
                        data.size() / 1048576.0, a, b, a / b, goal, t, met ? "" : "(goal missed)");
        }
    }
    return failures ? 1 : 0;
}
