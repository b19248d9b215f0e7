// Resumed transfers (RFC 3659 section 5, REST in stream mode) and the
// commands that ask for a remote file's size and time.
#include "ftp/resume.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/transfer.h"
#include "platform/sys.h"

int64_t restart_point = 0;

namespace {
// A command whose reply is not shown unless debugging (a question the
// client asks for itself). Returns the reply class.
template <typename... A>
int quiet_command(const char* fmt, A... a) {
    int oldverbose = verbose;
    if (!debug) verbose = -1;
    int cls = command(fmt, a...);
    verbose = oldverbose;
    return cls;
}

// The local file's size, -1 when it does not exist, -2 (message printed)
// when it is not a plain file or cannot be asked.
int64_t local_size(const char* local) {
    struct stat st {};
    if (ntk::sys_ops.stat(local, &st) != 0) {
        if (errno == ENOENT) return -1;
        std::printf("%s: %s\n", local, std::strerror(errno));
        return -2;
    }
    if (!S_ISREG(st.st_mode)) {
        std::printf("%s: not a plain file.\n", local);
        return -2;
    }
    return static_cast<int64_t>(st.st_size);
}

bool need_args(int& argc, char**& argv, int most, const char* prompt, const char* usagefmt) {
    if (argc < 2) {
        if (another(prompt) < 0) argc = 0;
        else {
            argc = margc;
            argv = margv;
        }
    }
    if (argc < 2 || argc > most) {
        std::printf(usagefmt, argc > 0 ? argv[0] : "");
        code = -1;
        return false;
    }
    return true;
}

// The restart point is a byte offset of the file as stored; in ASCII type
// the bytes on the wire are not the bytes of either file.
bool binary_type() {
    if (type == 3 || type == 4) return true;
    std::printf("Restarting needs binary (image) type; use \"binary\" first.\n");
    code = -1;
    return false;
}
}  // namespace

int64_t remote_size(const char* remote) {
    if (quiet_command("SIZE %s", remote) != 2) return -1;
    return parse_size_reply(reply_string);
}

bool remote_mtime(const char* remote, int64_t* when) {
    if (quiet_command("MDTM %s", remote) != 2) return false;
    return parse_mdtm_reply(reply_string, when);
}

bool resume_begin(XferDir dir, const char** cmd, const char* local, const char* remote, int64_t* from) {
    *from = 0;
    int64_t n = restart_point;
    restart_point = 0;
    if (n <= 0) return true;
    if (!binary_type()) return false;
    if (std::strcmp(local, "-") != 0) {
        int64_t have = local_size(local);
        // Both directions need the first n bytes here: a send reads on
        // from them, a receive writes on after them.
        if (have == -2 || have < n) {
            if (have != -2) {
                std::printf("%s has %" PRId64 " bytes, fewer than the restart point %" PRId64 ".\n", local,
                            have < 0 ? int64_t{0} : have, n);
            }
            code = -1;
            return false;
        }
    }
    if (command("REST %" PRId64, n) == 3) {
        *from = n;
        return true;
    }
    if (dir == XferDir::Send && std::strcmp(*cmd, "STOR") == 0 && remote != nullptr) {
        // Without REST STREAM a store can still go on at the end of the
        // remote file, when that end is the restart point.
        int64_t rs = remote_size(remote);
        if (rs == n) {
            std::printf("The server does not restart a store; appending at %" PRId64 " instead.\n", n);
            *cmd = "APPE";
            *from = n;
            return true;
        }
        std::printf("The server does not restart a store, and %s is not %" PRId64 " bytes long; not sent.\n",
                    remote, n);
    } else {
        std::printf("The server does not restart transfers; not started.\n");
    }
    code = -1;
    return false;
}

void restart(int argc, char* argv[]) {
    if (argc > 2) {
        std::printf("usage: %s [byte-count]\n", argv[0]);
        code = -1;
        return;
    }
    if (argc == 2) {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || v < 0 || errno == ERANGE) {
            std::printf("restart: %s: not a byte count.\n", argv[1]);
            code = -1;
            return;
        }
        restart_point = v;
    }
    if (restart_point > 0) {
        std::printf("Restarting at %" PRId64 "; the next get or put starts there.\n", restart_point);
    } else {
        std::printf("No restart point.\n");
    }
    code = 0;
}

// "remote-file [ local-file ]": asks for the remote name when missing and
// expands the local one (the remote name when none is given) into local.
static bool remote_and_local(int& argc, char**& argv, char* local, size_t size) {
    if (!need_args(argc, argv, 3, "(remote-file) ", "usage: %s remote-file [ local-file ]\n")) return false;
    char* name = argc > 2 ? argv[2] : argv[1];
    if (!globulize(&name)) {
        code = -1;
        return false;
    }
    std::snprintf(local, size, "%s", name);
    return true;
}

void reget(int argc, char* argv[]) {
    static char local[260];
    if (!remote_and_local(argc, argv, local, sizeof local)) return;
    char* remote = argv[1];
    int64_t have = local_size(local);
    if (have == -2) {
        code = -1;
        return;
    }
    if (have > 0) {
        if (!binary_type()) return;
        int64_t rs = remote_size(remote);
        if (rs >= 0 && have == rs) {
            std::printf("%s is complete (%" PRId64 " bytes); nothing to receive.\n", local, have);
            code = 0;
            return;
        }
        if (rs >= 0 && have > rs) {
            std::printf("%s (%" PRId64 " bytes) is longer than %s (%" PRId64 " bytes); not resumed.\n", local, have,
                        remote, rs);
            code = -1;
            return;
        }
        restart_point = have;
    }
    recvrequest("RETR", local, remote, "w");
    restart_point = 0;
}

void reput(int argc, char* argv[]) {
    if (!need_args(argc, argv, 3, "(local-file) ", "usage: %s local-file [ remote-file ]\n")) return;
    char* local = argv[1];
    if (!globulize(&local)) {
        code = -1;
        return;
    }
    const char* remote = argc > 2 ? argv[2] : local;
    int64_t have = local_size(local);
    if (have < 0) {
        if (have == -1) std::printf("File %s not found.\n", local);
        code = -1;
        return;
    }
    if (!binary_type()) return;
    int64_t rs = remote_size(remote);
    if (rs > have) {
        std::printf("%s (%" PRId64 " bytes) is longer than %s (%" PRId64 " bytes); not resumed.\n", remote, rs, local,
                    have);
        code = -1;
        return;
    }
    if (rs == have) {
        std::printf("%s is complete (%" PRId64 " bytes); nothing to send.\n", remote, rs);
        code = 0;
        return;
    }
    // No size (a new file, or a server without SIZE): the whole file.
    restart_point = rs > 0 ? rs : 0;
    sendrequest("STOR", local, remote);
    restart_point = 0;
}

void sizecmd(int argc, char* argv[]) {
    if (!need_args(argc, argv, 2, "(remote-file) ", "usage: %s remote-file\n")) return;
    if (command("SIZE %s", argv[1]) != 2) return;
    int64_t n = parse_size_reply(reply_string);
    if (n < 0) {
        std::printf("%s: the server's size reply could not be read.\n", argv[1]);
        code = -1;
        return;
    }
    std::printf("%s\t%" PRId64 "\n", argv[1], n);
}

void modtime(int argc, char* argv[]) {
    if (!need_args(argc, argv, 2, "(remote-file) ", "usage: %s remote-file\n")) return;
    if (command("MDTM %s", argv[1]) != 2) return;
    int64_t when = 0;
    if (!parse_mdtm_reply(reply_string, &when)) {
        std::printf("%s: the server's time reply could not be read.\n", argv[1]);
        code = -1;
        return;
    }
    char text[40];
    format_utc(when, text, sizeof text);
    std::printf("%s\t%s\n", argv[1], text);
}

void newer(int argc, char* argv[]) {
    static char local[260];
    if (!remote_and_local(argc, argv, local, sizeof local)) return;
    char* remote = argv[1];
    int64_t when = 0;
    bool known = remote_mtime(remote, &when);
    struct stat st {};
    bool have = ntk::sys_ops.stat(local, &st) == 0;
    if (have && !known) {
        std::printf("%s: the server does not tell its modification time; not received.\n", remote);
        code = -1;
        return;
    }
    if (have && static_cast<int64_t>(st.st_mtime) >= when) {
        std::printf("%s is not older than %s; not received.\n", local, remote);
        code = 0;
        return;
    }
    recvrequest("RETR", local, remote, "w");
    // The copy takes the remote time, so that the next newer compares like
    // with like.
    if (known && code >= 200 && code < 300) {
        timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(when), 0}};
        (void)utimensat(AT_FDCWD, local, times, 0);
    }
}
