// File transfers as the user commands see them: the checks before a
// transfer, the transfer command and its replies, the end of a transfer
// told once in the user's words, the abort sequence, the statistics line.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/progress.h"
#include "ftp/proxy.h"
#include "ftp/resume.h"
#include "ftp/tls.h"
#include "ftp/socket16/sockets.h"
#include "ftp/transfer.h"
#include "ftp/xfer_dbcs.h"
#include "platform/sys.h"

namespace {
using Clock = Transfer::Clock;

void close_data() {
    net_close(data);
    data = -1;
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void ptransfer(const char* direction, int64_t n, Clock::time_point t0, Clock::time_point t1,
               const char* local, const char* remote) {
    double s = seconds_between(t0, t1);
    if (local != nullptr && *local != '-') {
        // Shown in lower case; the caller's name stays as it is.
        std::printf("local: ");
        for (const char* p = local; *p != '\0'; ++p) {
            std::putchar(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
        }
        std::printf(" ");
    }
    if (remote != nullptr) std::printf("remote: %s\n", remote);
    double rs = s == 0.0 ? 1.0 : s;
    std::printf("%" PRId64 " bytes %s in %.2g seconds (%" PRId64 " Kbytes/s)\n", n, direction, s,
                static_cast<int64_t>(static_cast<double>(n) / rs * 0.0009765625));
    std::fflush(stdout);
}

void stats(Transfer& t, const char* direction, const char* local, const char* remote) {
    (void)xfer_dbcs_report(t);  // a half-converted file is not a clean success
    if (t.bytes > 0 && verbose) ptransfer(direction, t.bytes, t.t0, t.t1, local, remote);
}

// How a transfer ended, in the user's words, once. An interrupt key is
// told by the aborts.
void report_end(const Transfer& t, const char* local) {
    switch (t.end) {
    case XferEnd::NetError:
        if (t.dir == XferDir::Send) {
            std::printf("netout: %d\n", sock16::bsd_errno_from_linux(t.seen.net_errno));
            std::fflush(stdout);
        } else {
            net_perror_errno("netin", t.seen.net_errno);
        }
        break;
    case XferEnd::DiskFull:
        std::printf("local disk full. aborted\n");
        break;
    case XferEnd::LocalError:
        std::printf("local: %s: %s\n", local, std::strerror(t.seen.local_errno));
        break;
    case XferEnd::Done:
    case XferEnd::Interrupted:
        break;
    }
}

void hash_newline(const Transfer& t) {
    if (hash && t.bytes > 0) {
        std::printf("\n");
        std::fflush(stdout);
    }
}

// Silent type change around listings (no reply shown unless debugging).
// Named as `type` names it: type 1 is "euc" or "jis" under conversion.
void changetype(int newtype) {
    int oldverbose = verbose;
    if (!debug) verbose = 0;
    settype_quietly(newtype);
    verbose = oldverbose;
}

// The abort sequence of RFC 959 section 4.1.3: Telnet IP, then IAC as
// urgent data followed by DM and ABOR, so the server sees the Synch.
void send_abort_sequence() {
    // TLS has no urgent data, and Telnet bytes inside it would only spoil
    // the command: ABOR alone.
    if (net_is_protected(contconn)) {
        net_send(contconn, "ABOR\r\n", 6);
        return;
    }
    static const unsigned char ip[2] = {255, 244};
    static const unsigned char urgent[1] = {255};
    static const unsigned char dm_abor[7] = {242, 'A', 'B', 'O', 'R', '\r', '\n'};
    net_send(contconn, ip, sizeof ip);
    if (net_send(contconn, urgent, sizeof urgent, MSG_OOB) != 1) net_perror("abort");
    net_send(contconn, dm_abor, sizeof dm_abor);
}

// Receive abort (after an interrupt, a failed accept or open, a full disk).
void recv_abort(Transfer& t, const char* local, const char* remote, int oldtype) {
    // The writer only touches the file; end it before the file goes away.
    xfer_release(t);
    t.t1 = Clock::now();
    IntrScope quiet(IntrMode::Ignore);
    if (oldtype != 0) changetype(oldtype);
    if (!cpend) {
        code = -1;
        close_data();
        return;
    }
    send_abort_sequence();
    int socks[2] = {contconn, data};
    int n = empty(socks, data >= 0 ? 2 : 1, 10);
    if (n <= 0) {
        if (n < 0) net_perror("abort");
        code = -1;
        lostpeer();
        return;
    }
    if (data >= 0) {
        // Read what the server sent before it saw the ABOR.
        char drain[8192];
        while (net_recv(data, drain, sizeof drain) > 0) {
        }
    }
    (void)getreply(0);
    if (code == 552) {
        close_data();
        (void)getreply(0);
    }
    int c[1] = {contconn};
    if (contconn >= 0 && empty(c, 1, 1) > 0) (void)getreply(0);
    code = -1;
    close_data();
    stats(t, "received", local, remote);
}

// Send abort: the data connection is closed (the server's receive ends)
// and its reply read.
void send_abort(Transfer& t, bool broken, const char* local, const char* remote) {
    mflag = 0;
    std::printf("\nsend aborted\n");
    std::fflush(stdout);
    if (broken) {
        // Broken connection: give the server time to answer.
        int socks[2] = {contconn, data};
        int n = empty(socks, data >= 0 ? 2 : 1, 10);
        if (n <= 0) {
            if (n < 0) net_perror("abort");
            code = -1;
            xfer_release(t);
            lostpeer();
            return;
        }
    }
    close_data();
    bool pending = cpend != 0;
    if (pending) (void)getreply(0);
    code = -1;
    xfer_release(t);
    if (pending) stats(t, "sent", local, remote);
}

bool name_writable_dir(const char* local) {
    const char* slash = std::strrchr(local, '/');
    if (slash == nullptr) return ntk::sys_ops.access(".", W_OK) == 0;
    std::string_view dir(local, static_cast<size_t>(slash - local));
    char path[4096];
    std::snprintf(path, sizeof path, "%.*s", static_cast<int>(dir.size()), dir.data());
    return ntk::sys_ops.access(dir.empty() ? "/" : path, W_OK) == 0;
}

// Open local: the file to send. false after the message.
bool open_send_file(Transfer& t, const char* local) {
    bool from_stdin = std::strcmp(local, "-") == 0;
    int fd = from_stdin ? 0 : ntk::sys_ops.open(local, O_RDONLY, 0);
    if (fd < 0) {
        if (errno == ENOENT) {
            std::printf("File %s not found.\n", local);
        } else {
            std::printf("Error %d from SysOpenFile.\n", errno);
        }
        return false;
    }
    struct stat st {};
    if (!from_stdin && (ntk::sys_ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        std::printf("%s: not a plain file.\n", local);
        ntk::sys_ops.close(fd);
        return false;
    }
    t.fd = fd;
    t.own_fd = !from_stdin;
    t.regular = !from_stdin;
    t.size = from_stdin ? -1 : static_cast<int64_t>(st.st_size);
    return true;
}

// Open local: the file to receive into (standard output for "-"). -1 when
// it cannot be opened, with errno set.
int open_recv_file(Transfer& t, const char* local, const char* lmode, int64_t from) {
    if (std::strcmp(local, "-") == 0) {
        struct stat st {};
        t.fd = STDOUT_FILENO;
        t.own_fd = false;
        t.regular = ntk::sys_ops.fstat(t.fd, &st) == 0 && S_ISREG(st.st_mode);
        // Data goes to the descriptor itself: what stdio holds goes first.
        std::fflush(stdout);
        return 0;
    }
    int fd;
    if (lmode[0] == 'a') {
        fd = ntk::sys_ops.open(local, O_RDWR | O_CREAT, 0666);
        if (fd >= 0) {
            off_t end = ntk::sys_ops.lseek(fd, 0, SEEK_END);
            char last = 0;
            // Step back over the old end-of-file mark only.
            if (type == 1 && end > 0 && ntk::sys_ops.pread(fd, &last, 1, end - 1) == 1 && last == 0x1A) {
                (void)ntk::sys_ops.lseek(fd, end - 1, SEEK_SET);
            }
        }
    } else if (from > 0) {
        // A restarted receive keeps the first `from` bytes and writes on
        // after them; anything past them is the old copy's and goes.
        fd = ntk::sys_ops.open(local, O_WRONLY, 0);
        if (fd >= 0 && (ntk::sys_ops.ftruncate(fd, from) != 0 || ntk::sys_ops.lseek(fd, from, SEEK_SET) != from)) {
            int err = errno;
            ntk::sys_ops.close(fd);
            errno = err;
            fd = -1;
        }
    } else {
        fd = ntk::sys_ops.open(local, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (fd < 0) return -1;
    t.fd = fd;
    t.own_fd = true;
    t.regular = true;
    return 0;
}

// Checks of the local name before a receive; false (code -1) when it cannot
// be received into. May replace local by a unique name.
bool check_recv_name(char*& local) {
    if (ntk::sys_ops.access(local, W_OK) != 0) {
        int err = errno;
        const char* sep = std::strrchr(local, '\\');
        if (sep == nullptr) sep = std::strrchr(local, '/');
        if (sep != nullptr && !name_writable_dir(local)) {
            errno = err;
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", local, std::strerror(errno));
            return false;
        }
        if (ntk::sys_ops.access(local, F_OK) == 0) {
            if (!runique) {
                struct stat st {};
                if (ntk::sys_ops.stat(local, &st) != 0 || ntk::sys_ops.chmod(local, st.st_mode | S_IWUSR) != 0) {
                    std::fflush(stdout);
                    std::fprintf(stderr, "%s: %s\n", local, std::strerror(errno));
                    return false;
                }
            } else if ((local = gunique(local)) == nullptr) {
                return false;
            }
        }
    } else if (runique && (local = gunique(local)) == nullptr) {
        return false;
    }
    return true;
}

// Open data: the data connection's set-up before the command and its
// attachment after the preliminary reply; then the data settings.
void start_pump(Transfer& t) {
    t.sock = data;
    tls_attach_transfer(t);
    t.ascii = type == 1;
    t.strip_cr = t.ascii && crflag;
    t.hash = hash != 0;
    xfer_choose_stages(t);
    xfer_pump(t);
}
}  // namespace

namespace {
// A server-to-server copy cannot be protected: the servers would have to
// run TLS with each other, which RFC 4217 leaves out.
bool proxy_copy_allowed() {
    if (!tls_any_control()) return true;
    std::printf("Proxy copies between servers are not supported over TLS; not started.\n");
    code = -1;
    return false;
}
}  // namespace

void sendrequest(const char* cmd, const char* local, const char* remote) {
    if (proxy) {
        restart_point = 0;  // a server-to-server copy does not restart
        if (!proxy_copy_allowed()) return;
        proxtrans(cmd, local, remote);
        return;
    }
    if (type == 2) {
        // The transfer would send nothing and leave an empty remote file.
        std::printf("Sending in ebcdic type is not supported.\n");
        code = -1;
        return;
    }
    IntrScope handlers(IntrMode::Handler);
    (void)intr_take();  // a key noted before the transfer does not count
    // Nor a connection that broke before it (the control connection's, an
    // earlier transfer's): only this send's own break aborts it.
    (void)net_take_broken();
    Transfer t;
    t.dir = XferDir::Send;
    if (!open_send_file(t, local) || data_conn.setup() != 0) {
        restart_point = 0;
        code = -1;
        return;
    }
    int64_t from = 0;
    if (!resume_begin(XferDir::Send, &cmd, local, remote, &from) ||
        (from > 0 && ntk::sys_ops.lseek(t.fd, from, SEEK_SET) != from)) {
        close_data();
        code = -1;
        return;
    }
    int cls = remote != nullptr ? command("%s %s", cmd, remote) : command("%s", cmd);
    if (cls != 1) {
        close_data();
        code = -1;
        return;
    }
    ProgressMeter meter;
    progress_start(meter, t.size);
    // The meter shows the whole file; the data is its part after `from`.
    meter.base = from;
    if (t.size > 0) t.size -= from;
    t.meter = &meter;
    t.t0 = t.t1 = Clock::now();
    int a = data_conn.attach();
    if (a == 0 && tls_data_start(data) != 0) a = -1;
    if (a == 0) start_pump(t);
    bool broken = net_take_broken();
    report_end(t, local);
    if (a == -2 || t.end == XferEnd::Interrupted || broken) {
        (void)intr_take();
        send_abort(t, broken && a != -2 && t.end != XferEnd::Interrupted, local, remote);
        return;
    }
    if (a != 0) {
        // No data connection: the server's reply to the command ends it.
        if (cpend) (void)getreply(0);
        code = -1;
        return;
    }
    hash_newline(t);
    progress_end(meter, t.taken);
    xfer_release(t);
    close_data();
    (void)getreply(0);
    // The server may have stored what came: the put still failed.
    if (t.end != XferEnd::Done) code = -1;
    stats(t, "sent", local, remote);
}

void recvrequest(const char* cmd, char* local, const char* remote, const char* lmode) {
    bool retr = std::strcmp(cmd, "RETR") == 0;
    if (retr) FnLen(local);
    if (proxy && retr) {
        restart_point = 0;
        if (!proxy_copy_allowed()) return;
        proxtrans(cmd, local, remote);
        return;
    }
    IntrScope handlers(IntrMode::Handler);
    (void)intr_take();  // a key noted before the transfer does not count
    // A restarted receive continues the file it names, never a unique copy.
    int oldrunique = runique;
    if (restart_point > 0) runique = 0;
    bool name_ok = std::strcmp(local, "-") == 0 || check_recv_name(local);
    runique = oldrunique;
    if (!name_ok || data_conn.setup() != 0) {
        restart_point = 0;
        code = -1;
        return;
    }
    int oldtype = 0;
    if (!retr && type != 1) {
        oldtype = type;
        changetype(1);
    }
    // The size for the meter: SIZE (RFC 3659) first, else the 150 reply.
    int64_t total = -1;
    bool meter_on = retr && std::strcmp(local, "-") != 0 && progress_wanted();
    if (meter_on) {
        int oldverbose = verbose;
        if (!debug) verbose = -1;
        if (command("SIZE %s", remote) == 2 && code == 213) total = std::strtoll(reply_string + 4, nullptr, 10);
        verbose = oldverbose;
    }
    int64_t from = 0;
    if (!resume_begin(XferDir::Recv, &cmd, local, remote, &from)) {
        if (oldtype != 0) changetype(oldtype);
        close_data();
        return;
    }
    int cls = remote != nullptr ? command("%s %s", cmd, remote) : command("%s", cmd);
    if (cls != 1) {
        if (oldtype != 0) changetype(oldtype);
        close_data();
        code = -1;
        return;
    }
    if (meter_on && total < 0) total = progress_size_from_reply(reply_string);
    ProgressMeter meter;
    if (meter_on) progress_start(meter, total);
    meter.base = from;
    Transfer t;
    t.dir = XferDir::Recv;
    t.meter = meter_on ? &meter : nullptr;
    t.t0 = t.t1 = Clock::now();
    int a = data_conn.attach();
    if (a == 0 && tls_data_start(data) != 0) a = -1;
    if (a == -3) {
        // The server ended the transfer on the control connection.
        if (oldtype != 0 && connected) changetype(oldtype);
        code = -1;
        return;
    }
    if (a != 0) {
        if (a == -2) {
            (void)intr_take();
            mflag = 0;
            std::printf("\n");
            std::fflush(stdout);
        }
        recv_abort(t, local, remote, oldtype);
        return;
    }
    // A listing on the terminal shows control bytes visibly.
    t.listing_tty = !retr && std::strcmp(local, "-") == 0 && isatty(STDOUT_FILENO);
    if (open_recv_file(t, local, lmode, from) != 0) {
        std::printf("could not open local file, rc=%d\n", errno);
        recv_abort(t, local, remote, oldtype);
        return;
    }
    start_pump(t);
    if (t.end == XferEnd::Interrupted) {
        (void)intr_take();
        mflag = 0;
        std::printf("\n");
        std::fflush(stdout);
        recv_abort(t, local, remote, oldtype);
        return;
    }
    if (t.end == XferEnd::DiskFull || t.end == XferEnd::LocalError) {
        // The file is incomplete: the server is told to stop.
        report_end(t, local);
        recv_abort(t, local, remote, oldtype);
        return;
    }
    xfer_release(t);
    hash_newline(t);
    progress_end(meter, t.taken);
    report_end(t, local);
    close_data();
    (void)getreply(0);
    stats(t, "received", local, remote);
    if (oldtype != 0) changetype(oldtype);
}

char* gunique(const char* local) {
    static char result[4096];
    const char* slash = std::strrchr(local, '/');
    if (!name_writable_dir(local)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", local, std::strerror(errno));
        return nullptr;
    }
    size_t dirlen = slash != nullptr ? static_cast<size_t>(slash - local + 1) : 0;
    std::string_view base(local + dirlen);
    if (dirlen + base.size() + 8 >= sizeof result) {
        std::printf("runique: can't find unique file name.\n");
        return nullptr;
    }
    std::string_view ext;
    std::string_view stem = base;
    size_t pos;  // where the digits go, within the base name
    bool dot_added = false;
    if (size_t dot = base.rfind('.'); dot != std::string_view::npos) {
        ext = base.substr(dot);
        stem = base.substr(0, dot);
        pos = stem.size() > 7 ? 7 : stem.size();
    } else if (base.size() > 7) {
        dot_added = true;
        pos = 9;
    } else {
        pos = base.size();
    }
    for (int k = 1; k < 100; ++k) {
        char stembuf[16] = {};
        size_t keep = pos;
        if (dot_added) {
            std::memcpy(stembuf, stem.data(), 8);
            stembuf[8] = '.';
        } else {
            std::memcpy(stembuf, stem.data(), std::min(pos, sizeof stembuf - 1));
        }
        char digits[3];
        if (k < 10) {
            digits[0] = static_cast<char>('0' + k);
            digits[1] = '\0';
        } else {
            digits[0] = static_cast<char>('0' + k / 10);
            digits[1] = static_cast<char>('0' + k % 10);
            digits[2] = '\0';
            if (!ext.empty() && pos + 1 + ext.size() > 7 && keep > 0) --keep;
        }
        std::snprintf(result, sizeof result, "%.*s%.*s%s%.*s", static_cast<int>(dirlen), local,
                      static_cast<int>(keep), stembuf, digits, static_cast<int>(ext.size()),
                      ext.empty() ? "" : ext.data());
        if (ntk::sys_ops.access(result, F_OK) != 0) return result;
    }
    std::printf("runique: can't find unique file name.\n");
    return nullptr;
}

namespace {
int statfs_is_fat(const char* dir) {
    struct statfs sf {};
    if (ntk::sys_ops.statfs(dir, &sf) != 0) return -errno;
    return sf.f_type == 0x4d44 ? 1 : 0;  // MSDOS_SUPER_MAGIC: vfat and msdos
}
}  // namespace

int (*fnlen_is_fat)(const char* dir) = statfs_is_fat;

void FnLen(char* name) {
    char* base = std::strrchr(name, '\\');
    if (base == nullptr) base = std::strrchr(name, '/');
    char dir[4096];
    if (base != nullptr) {
        std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(base - name), name);
        if (dir[0] == '\0') std::strcpy(dir, "/");
        ++base;
    } else {
        std::strcpy(dir, ".");
        base = name;
    }
    int fat = fnlen_is_fat(dir);
    if (fat < 0) {
        std::printf("Return code %hd from SYSVOLQUERY.\n", static_cast<short>(-fat));
        code = -1;
        return;
    }
    if (fat == 0) return;
    char* dot = std::strchr(base, '.');
    if (dot == nullptr) {
        if (std::strlen(base) > 8) base[8] = '\0';
        return;
    }
    char ext[4] = {};
    std::snprintf(ext, sizeof ext, "%s", dot + 1);
    *dot = '\0';
    if (std::strlen(base) > 8) base[8] = '\0';
    size_t n = std::strlen(base);
    base[n] = '.';
    std::memcpy(base + n + 1, ext, std::strlen(ext) + 1);
}
