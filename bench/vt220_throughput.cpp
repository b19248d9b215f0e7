// Throughput of the VT220 parser: the three generated streams fed in
// 2048-byte receive blocks through vt220_output into the in-memory console,
// and the same blocks through libvterm's screen in the same run. Then the
// bytes the terminal back end writes to the user's terminal per input byte,
// with one refresh per block (the most the receive path can ask for).
//
// Usage: bench_vt220 DIR   (DIR holds plain.bin, colour.bin, scroll.bin)
#include "platform/console_memory.h"
#include "platform/console_terminal.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <vterm.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

void fresh_emulator() {
    recording_host_install();
    g_host.screenRows = 25;
    g_host.screenColumns = 80;
    g_host.emulatorIndex = EMU_VT220;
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
}

template <typename F>
double seconds(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ours(const std::vector<uint8_t>& data) {
    memory_console_install(25, 80);
    fresh_emulator();
    return seconds([&] {
        for (size_t i = 0; i < data.size(); i += kBlock)
            vt220_output(data.data() + i, static_cast<int>(std::min(kBlock, data.size() - i)));
    });
}

double libvterm(const std::vector<uint8_t>& data) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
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
double terminal_ratio(const std::vector<uint8_t>& data, size_t limit) {
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!console_terminal_open_fds(in, out)) return -1;
    fresh_emulator();
    const unsigned long long before = console_terminal_bytes_written();
    const size_t n = std::min(limit, data.size());
    for (size_t i = 0; i < n; i += kBlock) {
        vt220_output(data.data() + i, static_cast<int>(std::min(kBlock, n - i)));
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
    struct Stream {
        const char* name;
        double goal;  // times libvterm's rate
    } streams[] = {{"plain", 5}, {"colour", 2}, {"scroll", 2}};
    std::printf("%-8s %10s %12s %12s %8s %6s %10s\n", "stream", "MiB", "vt220 MB/s", "vterm MB/s", "ratio", "goal",
                "term B/B");
    int failures = 0;
    for (const Stream& s : streams) {
        const std::vector<uint8_t> data = load(dir + "/" + s.name + ".bin");
        if (data.empty()) {
            std::fprintf(stderr, "cannot read %s/%s.bin\n", dir.c_str(), s.name);
            return 2;
        }
        const double mb = static_cast<double>(data.size()) / 1e6;
        const double a = mb / ours(data);
        const double b = mb / libvterm(data);
        const double t = terminal_ratio(data, 8u << 20);
        const bool met = a >= s.goal * b;
        failures += met ? 0 : 1;
        std::printf("%-8s %10.1f %12.1f %12.1f %7.2fx %5.0fx %10.3f %s\n", s.name, data.size() / 1048576.0, a, b,
                    a / b, s.goal, t, met ? "" : "(goal missed)");
    }
    return failures ? 1 : 0;
}
