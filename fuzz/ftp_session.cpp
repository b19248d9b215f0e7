// Fuzz target: ftp's command handlers with a connection. The control and
// data connections are a scripted network (fake_net.cpp) that answers with
// the fuzzer's bytes, so open, user, get, put, ls, mget, cd, size,
// modtime, reget, restart, newer, proxy, macdef and $ run on fuzzed
// replies, listings and arguments. Nothing leaves the process: every
// socket is scripted, and a file may be created, written, removed or
// chmod-ed only under a relative name without "..", in the private
// directory (the harness's working directory, which no command run here
// changes); what a command leaves there is removed after each input.
//
// Input: one settings byte, then command lines up to the first NUL, then
// the network script (events as fake_net.h describes; kind 3 carries
// stream bytes, control replies and data alike, in the order the client
// reads them). Lines a command asks for (its missing words, a macro's
// body, a confirmation, a password) come from the command lines too.
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"
#include "ftp/namemap.h"
#include "ftp/pasv.h"
#include "ftp/progress.h"
#include "ftp/proxy.h"
#include "ftp/resume.h"
#include "ftp/tls.h"
#include "ftp/transfer.h"
#include "fuzz/fake_net.h"
#include "platform/sys.h"

namespace {

// Names this harness lets a command write: relative, no "..".
bool writable(const char* path) {
    if (path == nullptr || path[0] == '\0' || path[0] == '/') return false;
    std::string_view p(path);
    size_t from = 0;
    while (from <= p.size()) {
        size_t slash = p.find('/', from);
        if (slash == std::string_view::npos) slash = p.size();
        if (p.substr(from, slash - from) == "..") return false;
        from = slash + 1;
    }
    return true;
}

int guarded_open(const char* path, int flags, mode_t mode) {
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
    // No terminal here: the password prompt reads standard input.
    if (std::strcmp(path, "/dev/tty") == 0 || (writes && !writable(path))) {
        errno = EACCES;
        return -1;
    }
    return ntk::sys_ops_real.open(path, flags, mode);
}
int guarded_unlink(const char* path) {
    if (!writable(path)) {
        errno = EACCES;
        return -1;
    }
    return ntk::sys_ops_real.unlink(path);
}
int guarded_mkdir(const char* path, mode_t mode) {
    if (!writable(path)) {
        errno = EACCES;
        return -1;
    }
    return ntk::sys_ops_real.mkdir(path, mode);
}
int guarded_chmod(const char* path, mode_t mode) {
    if (!writable(path)) {
        errno = EACCES;
        return -1;
    }
    return ntk::sys_ops_real.chmod(path, mode);
}

// Commands this harness does not run: they end the process, start a
// program, or change the working directory.
bool leaves(cmd_handler h) { return h == shell || h == quit || h == lcd; }

bool line_may_run(int depth);

// Lines a check may expand for one command: a macro that calls itself
// runs its lines to the power of the nesting depth, which would make one
// input run for hours; such a command is not run.
constexpr int kExpandBudget = 2000;
int g_expanded = 0;

// Whether "$ name args" may run: every line of the macro, expanded as
// domacro expands it (with the "$i" loop), is a command that may run.
// A macro that defines macros is not run: its later lines could call one
// that does not exist yet.
bool macro_may_run(char** argv, int argc, int depth) {
    if (argc < 2) return false;  // the name would be asked for
    if (depth >= MAXMACRODEPTH) return true;  // refused there
    int found = -1;
    for (int i = 0; i < macnum && found < 0; ++i)
        if (std::strncmp(argv[1], macros[i].mac_name, 9) == 0) found = i;
    if (found < 0) return true;
    char words[LINE_SIZE];
    char* args[MAXARGS];
    const int nargs = macro_copy_args(argc, argv, words, sizeof words, args);
    const macel m = macros[found];
    for (int loop = 2;; ++loop) {
        bool looping = false;
        for (size_t pos = m.mac_start; m.mac_end != m.mac_start && pos <= m.mac_end;) {
            const char* stored = macbuf + pos;
            pos += std::strlen(stored) + 1;
            if (++g_expanded > kExpandBudget) return false;
            if (!macro_expand(stored, args, nargs, loop, line, sizeof line, &looping)) continue;
            makeargv();
            if (!line_may_run(depth + 1)) return false;
        }
        if (!(looping && loop + 1 < nargs)) break;
    }
    return true;
}

// The split line in margv may run here.
bool line_may_run(int depth) {
    if (margc <= 0 || line_toolong) return true;
    const cmd* c = getcmd(margv[0]);
    if (c == nullptr || c == AMBIGUOUS) return true;
    if (leaves(c->c_handler) || c->c_handler == macdef) return depth == 0 && c->c_handler == macdef;
    if (c->c_handler == doproxy) {
        // Without its command proxy asks for one; with it, only commands
        // of the proxy column run, and those may not leave.
        if (margc < 2) return false;
        const cmd* p = getcmd(margv[1]);
        return p == nullptr || p == AMBIGUOUS || !p->c_proxy || !leaves(p->c_handler);
    }
    if (c->c_handler == domacro) {
        // The check splits the macro's lines into the shared buffers: the
        // words of this line are put back afterwards.
        char l[LINE_SIZE], b[LINE_SIZE];
        char* v[MAXARGS];
        const int argc_now = margc;
        char* const alt = altarg;
        std::memcpy(l, line, sizeof l);
        std::memcpy(b, argbuf, sizeof b);
        std::memcpy(v, margv, sizeof v);
        // The check copies the words before it splits anything.
        const bool ok = macro_may_run(v, argc_now, depth);
        std::memcpy(line, l, sizeof l);
        std::memcpy(argbuf, b, sizeof b);
        std::memcpy(margv, v, sizeof v);
        margc = argc_now;
        altarg = alt;
        return ok;
    }
    return true;
}

// The settings an input starts from; the first byte varies a few.
void fresh_settings(uint8_t bits) {
    verbose = bits & 1;
    debug = (bits >> 1) & 1;
    interactive = (bits >> 2) & 1;
    doglob = (bits >> 3) & 1;
    autologin = (bits >> 4) & 1;
    hash = (bits >> 5) & 1;
    passivemode = (bits & 0x40) ? PASSIVE_OFF : PASSIVE_AUTO;
    sunique = runique = (bits >> 7) & 1;
    options = trace = bell = 0;
    sendport = crflag = 1;
    mcase = ntflag = mapflag = 0;
    proxy = proxflag = 0;
    connected = cpend = 0;
    code = 0;
    macnum = 0;
    restart_point = 0;
    keep_ascii = 0;
    tls_mode = TlsMode::Off;
    tls_implicit = 0;
    login_user[0] = '\0';
    login_pass = nullptr;
    set_start_transfer_params();
    texttype = 10;
    htable = 1;
    // What the settings commands change, as the program starts them.
    reply_timeout = 60;
    epsv4 = 1;
    epsv4bad = 0;
    pasvtrust = 0;
    progress = 1;
    tls_verify = 1;
    tls_cafile[0] = tls_pin[0] = '\0';
    ptflag = ptabflg = 0;
    mflag = 0;
    ntin[0] = ntout[0] = mapin[0] = mapout[0] = '\0';
}

// The current side's server: the data connections of PORT come from it.
bool control_peer(sockaddr_storage* addr, socklen_t* len) {
    if (ctlfamily == AF_INET6) {
        std::memcpy(addr, &hisctladdr6, sizeof hisctladdr6);
        *len = sizeof hisctladdr6;
    } else {
        std::memcpy(addr, &hisctladdr, sizeof hisctladdr);
        *len = sizeof hisctladdr;
    }
    return true;
}

void remove_left_files() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char home[PATH_MAX];
    static FILE* devnull = std::fopen("/dev/null", "w");
    static bool ready = [] {
        if (::getcwd(home, sizeof home) == nullptr) std::abort();
        // Nothing from the user's own files: no netrc, no ETC.
        ::setenv("HOME", home, 1);
        ::setenv("ETC", home, 1);
        ::setenv("SHELL", "/bin/false", 1);
        ::unsetenv("COMSPEC");
        xfer_settings.force_ring = true;  // the scripted sockets cannot splice
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    fresh_settings(data[0]);
    const uint8_t* cmds = data + 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(cmds, 0, size - 1));
    const size_t cmd_size = nul ? static_cast<size_t>(nul - cmds) : size - 1;
    const uint8_t* script = nul ? nul + 1 : data + size;
    const size_t script_size = static_cast<size_t>(data + size - script);
    if (cmd_size == 0) return 0;

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = htonl(0x7F000001);
    fakenet::start(script, script_size, server);
    // The data socket waits inside recv, bounded by its receive timeout,
    // and the server connects to a PORT at once.
    fakenet::blocking_peer(true);
    fakenet::accept_from(control_peer);
    ntk::SysOps& o = ntk::sys_ops;
    // Files are real; only sockets are scripted (they use send and recv).
    o.read = ntk::sys_ops_real.read;
    o.write = ntk::sys_ops_real.write;
    o.writev = ntk::sys_ops_real.writev;
    o.open = guarded_open;
    o.unlink = guarded_unlink;
    o.mkdir = guarded_mkdir;
    o.chmod = guarded_chmod;

    FILE* in = fmemopen(const_cast<uint8_t*>(cmds), cmd_size, "r");
    if (in == nullptr) std::abort();
    FILE* saved_in = stdin;
    FILE* saved_out = stdout;
    FILE* saved_err = stderr;
    stdin = in;
    stdout = devnull;
    stderr = devnull;
    // A listing or "get f -" writes the descriptor itself.
    std::fflush(saved_out);
    const int out_fd = ::dup(1);
    ::dup2(::fileno(devnull), 1);
    for (int lines = 0; lines < 64; ++lines) {
        const int r = read_line(line, sizeof line);
        if (r == -1) break;
        if (r < 0) continue;
        makeargv();
        if (margc <= 0) continue;
        if (static_cast<size_t>(margc) >= MAXARGS || margv[margc] != nullptr) std::abort();
        const cmd* c = getcmd(margv[0]);
        g_expanded = 0;
        if (c == nullptr || c == AMBIGUOUS || !line_may_run(0)) continue;
        if (c->c_conn && !connected) continue;
        c->c_handler(margc, margv);
        if (std::memchr(reply_string, 0, sizeof reply_string) == nullptr) std::abort();
        if (std::memchr(hostnamebuf, 0, sizeof hostnamebuf) == nullptr) std::abort();
        // Between commands no data connection is left open, and a closed
        // side keeps no control descriptor (the number may be reused).
        if (::data >= 0) std::abort();
        if (!connected && contconn >= 0) std::abort();
    }
    if (proxy) pswitch(0);
    lostpeer();
    stdin = saved_in;
    ::dup2(out_fd, 1);
    ::close(out_fd);
    stdout = saved_out;
    stderr = saved_err;
    std::fclose(in);
    fakenet::reset();
    o = ntk::sys_ops_real;
    if (::chdir(home) != 0) std::abort();
    remove_left_files();
    return 0;
}
