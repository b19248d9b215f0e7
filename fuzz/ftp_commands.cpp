// Fuzz target: the command handlers after the line is split, as the
// command loop calls them, without a connection (so the handlers of a
// connection answer "Not connected." as there). Settings, toggles, help,
// status, lcd, the euc and jis commands, macdef, restart, ntrans and nmap
// run on every argument vector the splitter makes. Handlers that leave the
// process, start a program or reach the network (!, $, bye, quit, open,
// proxy) are not run. The line buffer and the splitter's bounds hold, and
// the local directory is the harness's own again after each input.
//
// Input: command lines; lines a handler asks for (its missing words, a
// macro's body) come from the same input.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"

namespace {

bool leaves(cmd_handler h) { return h == shell || h == domacro || h == quit || h == setpeer || h == doproxy; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char home[PATH_MAX];
    static bool ready = [] {
        if (::getcwd(home, sizeof home) == nullptr) std::abort();
        return true;
    }();
    (void)ready;
    static FILE* devnull = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (in == nullptr) return 0;
    FILE* saved_in = stdin;
    FILE* saved_out = stdout;
    stdin = in;
    stdout = devnull;
    connected = 0;
    for (int lines = 0; lines < 64; ++lines) {
        int r = read_line(line, sizeof line);
        if (r == -1) break;
        if (r < 0) continue;
        makeargv();
        if (margc <= 0) continue;
        if (static_cast<size_t>(margc) >= MAXARGS || margv[margc] != nullptr) std::abort();
        const cmd* c = getcmd(margv[0]);
        if (c == nullptr || c == AMBIGUOUS || leaves(c->c_handler)) continue;
        if (c->c_conn && !connected) continue;
        c->c_handler(margc, margv);
        if (connected) std::abort();  // nothing here connects
    }
    stdin = saved_in;
    stdout = saved_out;
    std::fclose(in);
    if (::chdir(home) != 0) std::abort();
    return 0;
}
