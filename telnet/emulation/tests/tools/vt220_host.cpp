// Runs a program in a pseudo-terminal with the vt220 (or ansi, or vt100)
// emulator as its terminal: the program's output goes through that row, the
// emulator's replies go back to it, and scripted keys are typed once the
// program has gone quiet. Records every byte the program wrote and, before
// each key, a mark (the offset reached), for replaying through other
// emulators.
//
// Usage: vt220_host [-a | -t vt100] [-u] [-q MS] KEYS BYTES_OUT MARKS_OUT -- PROGRAM ARGS...
// -u: UTF-8 host mode (the program runs in a UTF-8 locale).
// KEYS: one key string per line; \r \n \e \t \\ and \xHH escapes; a line
// "# label" names the next mark; "@MS" waits MS milliseconds without a mark.
#include "platform/console_memory.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 'e') out += '\033';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < s.size() + 1) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

int master = -1;
std::string recorded;

// Reads until the program has written nothing for quietMs (at most 20 s).
void pump(int quietMs) {
    auto last = std::chrono::steady_clock::now();
    const auto start = last;
    while (true) {
        pollfd p{master, POLLIN, 0};
        const int r = poll(&p, 1, 20);
        if (r > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            recorded.append(buf, static_cast<size_t>(n));
            emulator_table[g_host.emulatorIndex].output(reinterpret_cast<const uint8_t*>(buf), static_cast<int>(n));
            // The terminal's answers go back to the program.
            for (std::string* s : {&g_sent_protocol, &g_sent}) {
                if (!s->empty() && write(master, s->data(), s->size()) < 0) return;
                s->clear();
            }
            last = std::chrono::steady_clock::now();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(quietMs) || now - start > std::chrono::seconds(20)) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int row = EMU_VT220;
    int quietMs = 400;
    bool utf8 = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && std::strcmp(argv[a], "--") != 0; ++a) {
        if (std::strcmp(argv[a], "-a") == 0) row = EMU_ANSI;
        else if (std::strcmp(argv[a], "-t") == 0 && a + 1 < argc) row = emulator_lookup(argv[++a]);
        else if (std::strcmp(argv[a], "-q") == 0 && a + 1 < argc) quietMs = std::atoi(argv[++a]);
        else if (std::strcmp(argv[a], "-u") == 0) utf8 = true;
    }
    if (argc - a < 5 || std::strcmp(argv[a + 3], "--") != 0) {
        std::fprintf(stderr, "usage: %s [-a | -t ROW] [-u] [-q MS] KEYS BYTES_OUT MARKS_OUT -- PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    const char* keysPath = argv[a];
    const char* bytesPath = argv[a + 1];
    const char* marksPath = argv[a + 2];
    char** program = argv + a + 4;

    recording_host_install();
    memory_console_install(24, 80);
    g_host.screenRows = 24;
    g_host.screenColumns = 80;
    if (row < 0) return 2;
    g_host.emulatorIndex = row;
    g_host.emulatorRestart = 1;
    g_host.terminalModes = MODE_COLOR_DISPLAY;
    g_host.sendCrLf = 0;  // Enter is CR, as on a directly attached terminal
    g_host.utf8Host = utf8 ? 1 : 0;
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "/dev/null");
    screen_init();
    emulator_table[row].output(nullptr, 0);

    winsize ws{24, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return 1;
    if (pid == 0) {
        setenv("TERM", emulator_names[row], 1);
        setenv("LINES", "24", 1);
        setenv("COLUMNS", "80", 1);
        execvp(program[0], program);
        _exit(127);
    }
    FILE* keys = std::fopen(keysPath, "r");
    FILE* marks = std::fopen(marksPath, "w");
    if (!keys || !marks) return 1;
    char line[1024];
    std::string label = "start";
    int number = 0;
    while (std::fgets(line, sizeof line, keys)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (l.rfind("# ", 0) == 0) {
            label = l.substr(2);
            continue;
        }
        if (!l.empty() && l[0] == '@') {
            pump(std::atoi(l.c_str() + 1));
            continue;
        }
        pump(quietMs);
        std::fprintf(marks, "%zu %03d %s\n", recorded.size(), number++, label.c_str());
        label = "after " + l;
        // Typed through the row's keyboard handler, as a person's keys are.
        for (unsigned char c : unescape(l)) {
            KeyEvent e{};
            e.character = c;
            e.scan = c == '\r' ? 0x1C : 0;
            e.status = KEY_STATUS_FINAL;
            emulator_table[row].keyboard(&e);
        }
        if (!g_sent.empty() && write(master, g_sent.data(), g_sent.size()) < 0) break;
        g_sent.clear();
    }
    pump(quietMs);
    std::fprintf(marks, "%zu %03d %s\n", recorded.size(), number, label.c_str());
    std::fclose(marks);
    std::fclose(keys);
    FILE* out = std::fopen(bytesPath, "wb");
    if (!out) return 1;
    std::fwrite(recorded.data(), 1, recorded.size(), out);
    std::fclose(out);
    kill(pid, SIGHUP);
    usleep(100000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
}
