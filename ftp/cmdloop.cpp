// Reading, splitting and running command lines; losing the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/lineedit.h"
#include "ftp/net.h"
#include "ftp/proxy.h"
#include "ftp/tokenize.h"

// Besides the codes in ftp_var.h, read_line answers -4 for a line holding a
// NUL byte: such a line is read to its end and refused as a whole (buf is
// left empty), so nothing after the NUL can turn into a command.
constexpr int LINE_HAS_NUL = -4;

int read_line(char* buf, size_t size) {
    std::fflush(stdout);
    size_t n = 0;
    bool got_any = false;  // any byte of this line, kept or not
    bool too_long = false;
    bool has_nul = false;
    for (;;) {
        int c = std::getchar();
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);  // woken for an interrupt key; read on
                continue;
            }
            if (std::ferror(stdin) || !got_any) return -1;
            break;  // a last line without a newline still counts
        }
        if (c == '\n') break;
        got_any = true;
        if (c == '\0') {
            has_nul = true;
        } else if (n + 1 < size) {
            buf[n++] = static_cast<char>(c);
        } else {
            too_long = true;  // the rest of the line is read and dropped
        }
    }
    if (has_nul || too_long) {
        // Refused whole: longer than the buffer, it is not run cut short.
        if (size > 0) buf[0] = '\0';
        return has_nul ? LINE_HAS_NUL : -3;
    }
    if (n > 0 && buf[n - 1] == '\r') --n;
    if (size > 0) buf[n] = '\0';
    return 0;
}

void makeargv() {
    Tokens t{margv, MAXARGS, argbuf, sizeof argbuf};
    line_toolong = 0;
    if (tokenize(line, t) == TokResult::TooMany) {
        std::printf("?Too many arguments\n");
        line_toolong = 1;
        margc = 0;
        margv[0] = nullptr;
        altarg = nullptr;
        return;
    }
    margc = t.argc;
    altarg = t.altarg >= 0 ? line + t.altarg : nullptr;
}

namespace {
// Split the grown line again. Under proxy it begins with the proxy
// command's own word, which the running command must not see as its name.
void resplit() {
    makeargv();
    if (proxy && margc > 0) {
        for (int i = 0; i < margc; ++i) margv[i] = margv[i + 1];
        --margc;
    }
}
}  // namespace

int another(const char* prompt) {
    size_t len = std::strlen(line);
    if (len + 2 >= sizeof line) {
        std::printf("sorry, arguments too long\n");
        return -1;
    }
    line[len++] = ' ';
    line[len] = '\0';
    std::printf("%s", prompt);
    int r = read_line(line + len, sizeof line - len);
    if (r == -3) {
        std::printf("sorry, arguments too long\n");
        line[len - 1] = '\0';
        resplit();
        return -1;
    }
    if (r == LINE_HAS_NUL) {
        std::printf("?Invalid character in command\n");
        line[len - 1] = '\0';
        resplit();
        return -1;
    }
    if (r == -1) line[len] = '\0';
    resplit();
    return 0;
}

void call(cmd_handler f, ...) {
    char* args[MAXARGS];
    int n = 0;
    va_list ap;
    va_start(ap, f);
    while (n < static_cast<int>(MAXARGS) - 1) {
        char* s = va_arg(ap, char*);
        if (s == nullptr) break;
        args[n++] = s;
    }
    va_end(ap);
    args[n] = nullptr;
    f(n, args);
}

void cmdscanner(int top) {
    if (!top) std::printf("\n");
    intr_set(IntrMode::Default);
    for (;;) {
        int r;
        if (edit_active()) {
            // Ctrl-C here discards the line being typed, nothing more.
            r = edit_line("ftp> ", line, sizeof line);
            if (r == -2) continue;
        } else {
            if (fromatty) {
                std::printf("ftp> ");
                std::fflush(stdout);
            }
            r = read_line(line, sizeof line);
        }
        if (r == -1) {
            char q[] = "quit";
            char* qv[] = {q, nullptr};
            quit(1, qv);
        }
        if (r == -3) {
            std::printf("?Line too long\n");
            continue;
        }
        if (r == LINE_HAS_NUL) {
            std::printf("?Invalid character in command\n");
            continue;
        }
        if (line[0] == '\0') break;
        makeargv();
        if (margc == 0) continue;
        const cmd* c = getcmd(margv[0]);
        if (c == AMBIGUOUS) {
            std::printf("?Ambiguous command\n");
            continue;
        }
        if (c == nullptr) {
            std::printf("?Invalid command\n");
            continue;
        }
        if (c->c_conn && !connected) {
            std::printf("Not connected.\n");
            continue;
        }
        c->c_handler(margc, margv);
        edit_forget_remote();
        if (bell && c->c_bell) std::putchar('\007');
        if (c->c_handler != help) break;
    }
    intr_set(IntrMode::Handler);
}

namespace {
void drop_socket(int& s) {
    if (s >= 0) {
        net_shutdown(s, SHUT_RDWR);
        net_close(s);
        s = -1;
    }
}
}  // namespace

void lostpeer() {
    if (connected) {
        drop_socket(contconn);
        drop_socket(data);
        connected = 0;
    }
    // Marked closed even when the connection was half set up, so nothing is
    // ever sent on a descriptor number the system has handed out again.
    drop_socket(contconn);
    drop_socket(data);
    // The other side goes too; the current side stays current, so a
    // command running on it cannot carry on against the other server.
    int side = proxy;
    pswitch(!side);
    if (connected) {
        drop_socket(contconn);
        connected = 0;
    }
    proxflag = 0;
    pswitch(side);
}
