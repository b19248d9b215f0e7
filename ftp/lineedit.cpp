/*
 * Reads command lines through libedit, with history and completion. edit_start must run first: on
 * a terminal it hooks edit_getc and complete into the library, loads the saved history and
 * registers save_history to run at exit. During edit_line the library pulls its keys through
 * edit_getc, which reports end of input once an interrupt key is noted, and the finished line is
 * copied to the caller. Completion enters through complete, which offers command names or the
 * listing that load_remote caches until edit_forget_remote drops it. Without NTKIT_HAVE_LIBEDIT
 * the same functions are stubs that report an inactive editor.
 */
#include "ftp/lineedit.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/nlst.h"
#include "platform/sys.h"

#ifdef NTKIT_HAVE_LIBEDIT
#include <editline/readline.h>

namespace {
constexpr int HISTORY_LINES = 500;
bool g_active = false;
std::string g_history;
std::vector<std::string> g_remote;  // names in the remote directory
bool g_remote_valid = false;

// Keys come from here rather than from the library's own read, so that an
// interrupt key (taken by the signal thread) ends the wait: the library
// sees end of input and the caller asks intr_take() what it was.
int edit_getc(FILE*) {
    for (;;) {
        if (intr_pending()) return EOF;
        pollfd p[2] = {{0, POLLIN, 0}, {intr_fd(), POLLIN, 0}};
        int r = ntk::sys_ops.poll(p, intr_fd() >= 0 ? 2 : 1, -1);
        // Checked again before any byte is read, so a key noted during the poll leaves typed input
        // unread.
        if (intr_pending()) return EOF;
        if (r < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        // Only the wake-up pipe had an event; reading the terminal now would block.
        if (p[0].revents == 0) continue;
        unsigned char c;
        ssize_t n = ntk::sys_ops.read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return EOF;
    }
}

// An absolute XDG_DATA_HOME wins, and a relative one is passed over in favour of HOME. With
// "/data" the loop creates "/data" and "/data/ntkit", and the result is "/data/ntkit/ftp_history".
// An empty result means no history file is read or written.
std::string history_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string dir;
    if (xdg != nullptr && xdg[0] == '/') {
        dir = xdg;
    } else if (home != nullptr && home[0] != '\0') {
        dir = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    dir += "/ntkit";
    // Each level on its own: mkdir -p without a shell.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') ntk::sys_ops.mkdir(dir.substr(0, i).c_str(), 0700);
    }
    return dir + "/ftp_history";
}

void save_history() {
    if (g_history.empty()) return;
    // Created private: the history holds host and file names.
    int fd = ntk::sys_ops.open(g_history.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) ntk::sys_ops.close(fd);
    // The file exists by now with mode 0600, so the library rewrites it instead of creating it
    // with a mode of its own.
    write_history(g_history.c_str());
}

// Lines that may carry a password stay out of the history file.
bool secret_line(const char* l) {
    while (*l == ' ' || *l == '\t') ++l;
    const cmd* c = nullptr;
    char word[16] = {};
    size_t n = std::strcspn(l, " \t");
    if (n < sizeof word) {
        std::memcpy(word, l, n);
        c = getcmd(word);
    }
    if (c == nullptr || c == AMBIGUOUS) return false;
    if (c->c_handler == user || c->c_handler == account) return true;
    if (c->c_handler == quote || c->c_handler == site) {
        const char* arg = l + n;
        while (*arg == ' ' || *arg == '\t') ++arg;
        // The case of the argument does not matter: "quote pass x" is held back, while "quote
        // SYST" may be stored.
        return strncasecmp(arg, "PASS", 4) == 0 || strncasecmp(arg, "ACCT", 4) == 0;
    }
    return false;
}

// The names in the remote working directory, by one NLST, kept until the
// next command runs.
void load_remote() {
    if (g_remote_valid || !connected) return;
    g_remote.clear();
    char tmp[] = "/tmp/ftpcompXXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0) return;
    // Only the unique name is needed from here on, because recvrequest is given the path and not
    // the descriptor.
    ntk::sys_ops.close(fd);
    int oldverbose = verbose, oldhash = hash, oldrunique = runique;
    verbose = 0;  // no statistics line in the middle of the line being edited
    hash = 0;
    runique = 0;
    // Completion must not change the result of the user's last command. The listing's own outcome
    // is read into ok before the old value goes back.
    int oldcode = code;
    recvrequest("NLST", tmp, nullptr, "w");
    bool ok = code != -1;
    verbose = oldverbose;
    hash = oldhash;
    runique = oldrunique;
    code = oldcode;
    if (FILE* f = ok ? std::fopen(tmp, "re") : nullptr) {
        char name[260];
        while (nlst_next(f, name, sizeof name) == 1) g_remote.emplace_back(name);
        std::fclose(f);
        // Set only once a listing was read, so after a failed transfer the next completion asks
        // the server again.
        g_remote_valid = true;
    }
    ntk::sys_ops.unlink(tmp);
}

// The library calls this repeatedly, with state 0 for the first match and non-zero for later ones,
// until it gets null. The static index carries the position between calls, and each match is a
// malloc'd copy because the library frees it.
char* command_names(const char* text, int state) {
    static int i;
    if (state == 0) i = 0;
    size_t n = std::strlen(text);
    while (i < NCMDS) {
        const char* name = cmdtab[i++].c_name;
        if (std::strncmp(name, text, n) == 0) return strdup(name);
    }
    return nullptr;
}

char* remote_names(const char* text, int state) {
    static size_t i;
    if (state == 0) i = 0;
    size_t n = std::strlen(text);
    while (i < g_remote.size()) {
        const std::string& name = g_remote[i++];
        if (name.compare(0, n, text) == 0) return strdup(name.c_str());
    }
    return nullptr;
}

bool takes_remote_names(const cmd* c) {
    static const cmd_handler remote[] = {get, mget, delete_, mdelete, cd, ls, renamefile};
    for (cmd_handler h : remote) {
        if (c->c_handler == h) return true;
    }
    return false;
}

char** complete(const char* text, int start, int) {
    // The first word is a command name.
    int i = 0;
    while (i < start && (rl_line_buffer[i] == ' ' || rl_line_buffer[i] == '\t')) ++i;
    if (i == start) {
        // Stops the library from falling back to local file names when nothing matches.
        rl_attempted_completion_over = 1;
        return rl_completion_matches(text, command_names);
    }
    char word[16] = {};
    size_t n = std::strcspn(rl_line_buffer + i, " \t");
    if (n < sizeof word) std::memcpy(word, rl_line_buffer + i, n);
    const cmd* c = getcmd(word);
    if (c != nullptr && c != AMBIGUOUS && takes_remote_names(c)) {
        rl_attempted_completion_over = 1;
        load_remote();
        return rl_completion_matches(text, remote_names);
    }
    return nullptr;  // local file names
}
}  // namespace

void edit_start() {
    if (!isatty(0)) return;
    rl_readline_name = "ftp";
    rl_catch_signals = 0;
    rl_getc_function = edit_getc;
    rl_attempted_completion_function = complete;
    using_history();
    stifle_history(HISTORY_LINES);
    g_history = history_path();
    if (!g_history.empty()) read_history(g_history.c_str());
    std::atexit(save_history);
    g_active = true;
}

bool edit_active() { return g_active; }

int edit_line(const char* prompt, char* buf, size_t size) {
    std::fflush(stdout);
    IntrScope keys(IntrMode::Handler);
    (void)intr_take();
    char* l = readline(prompt);
    // This test has to come before the null test: an interrupt key also makes readline see end of
    // input, and would otherwise be returned as -1.
    if (intr_take() != 0) {
        std::free(l);
        std::printf("\n");
        return -2;
    }
    if (l == nullptr) return -1;
    size_t n = std::strlen(l);
    int r = 0;
    // The terminator counts too: with size 512, a line of 511 characters fits and one of 512 gives
    // -3.
    if (n + 1 > size) {
        buf[0] = '\0';
        r = -3;
    } else {
        std::memcpy(buf, l, n + 1);
    }
    if (n > 0 && !secret_line(l)) add_history(l);
    std::free(l);
    return r;
}

void edit_forget_remote() { g_remote_valid = false; }

#else

void edit_start() {}
bool edit_active() { return false; }
int edit_line(const char*, char*, size_t) { return -1; }
void edit_forget_remote() {}

#endif
