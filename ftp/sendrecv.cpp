// Data connections and the transfer engine: the main thread moves blocks
// between the network (or the file) and the ring, one worker thread per
// transfer moves them between the ring and the other end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/progress.h"
#include "ftp/ring.h"
#include "ftp/safetext.h"
#include "ftp/textconv.h"
#include "platform/sys.h"

namespace {
// Lives as long as the process: the signal thread may wake it at any time,
// so it is never destroyed at exit.
Ring& ring = *new Ring;
using Clock = std::chrono::steady_clock;
// Most buffers a worker empties in one system call.
constexpr int BATCH = Ring::NBUF / 2;

// Worker results, read by the main thread only after joining it.
int64_t bytes = 0;
int send_errno = 0;
bool disk_overflow = false;
Clock::time_point stop;

struct Worker {
    std::thread t;
    void join() {
        if (t.joinable()) t.join();
    }
};
Worker worker;

void ring_wakeup() { ring.wake(); }

// Keys now reach the transfer's waits; one noted before it does not count.
void arm_interrupts() {
    intr_set_wakeup(ring_wakeup);
    (void)intr_take();
}

void hash_mark() {
    std::putchar('#');
    std::fflush(stdout);
}

// The full buffers from i on that a worker empties in one system call, up to
// half the ring, so that the main thread fills the other half meanwhile;
// each converted in place first. len keeps the block sizes: the calls
// advance iov as they go.
struct Run {
    int n;
    iovec iov[Ring::NBUF];
    size_t len[Ring::NBUF];
};

template <class Convert>
Run take_run(int i, Convert convert) {
    Run r;
    r.n = ring.full_run(i, BATCH);
    for (int k = 0; k < r.n; ++k) {
        int j = (i + k) % Ring::NBUF;
        r.len[k] = convert(ring.buf[j], static_cast<size_t>(ring.cnt[j]));
        r.iov[k] = iovec{ring.buf[j], r.len[k]};
    }
    return r;
}

// The run went out: count it, mark it, hand its buffers back. Returns the
// next buffer to wait for.
int give_back_run(int i, const Run& r, bool hash) {
    for (int k = 0; k < r.n; ++k) {
        bytes += static_cast<int64_t>(r.len[k]);
        if (hash) hash_mark();
    }
    ring.release_free_run(i, r.n);
    return (i + r.n) % Ring::NBUF;
}

// --- sender ------------------------------------------------------------------
struct SendJob {
    int sock;
    bool ascii;
    bool hash;
};

void send_thread(SendJob job) {
    for (int i = 0;;) {
        if (!ring.acquire_full(i)) break;
        if (ring.cnt[i] <= 0) {
            ring.release_free(i);
            break;
        }
        Run run = take_run(i, [&](char* b, size_t n) { return job.ascii ? lf_to_crlf(b, n) : n; });
        // More data already waiting: let TCP fill whole segments (MSG_MORE)
        // instead of ending one at every send.
        int more = ring.peek_full((i + run.n) % Ring::NBUF) ? MSG_MORE : 0;
        if (net_send_data_v(job.sock, run.iov, run.n, more) < 0) {
            send_errno = net_errno();
            std::printf("netout: %d\n", send_errno);
            std::fflush(stdout);
            ring.fail();
            break;
        }
        i = give_back_run(i, run, job.hash);
    }
    ring.finish();
}

// --- writer ------------------------------------------------------------------
struct WriteJob {
    int fd;
    bool ascii;      // line-end conversion
    bool strip_cr;   // CRLF -> LF (crflag)
    bool hash;
};

bool write_block(int fd, const char* p, size_t n) {
    return ntk::sys_write_all(fd, p, n) == static_cast<ssize_t>(n);
}

// All of iov[0..cnt) to fd, looping over short writes and EINTR. The
// entries are advanced in place.
bool write_blocks(int fd, iovec* iov, int cnt) {
    while (cnt > 0) {
        ssize_t r = ntk::sys_ops.writev(fd, iov, cnt);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ntk::iov_advance(iov, cnt, static_cast<size_t>(r));
    }
    return true;
}

void write_thread(WriteJob job) {
    CrlfState st;
    bool ok = true;
    for (int i = 0;;) {
        if (!ring.acquire_full(i)) break;
        long n = ring.cnt[i];
        if (n <= 0) {
            char tail[2];
            size_t k = job.ascii && job.strip_cr ? crlf_flush(st, tail) : 0;
            // No 0x1A end-of-file mark: Linux text files end where their
            // data ends, just as their lines end in LF rather than CRLF.
            if (k > 0 && !write_block(job.fd, tail, k)) ok = false;
            ring.release_free(i);
            break;
        }
        Run run = take_run(i, [&](char* b, size_t n) { return job.ascii && job.strip_cr ? crlf_to_lf(st, b, n) : n; });
        if (!write_blocks(job.fd, run.iov, run.n)) {
            ok = false;
            break;
        }
        i = give_back_run(i, run, job.hash);
    }
    ntk::sys_ops.close(job.fd);
    stop = Clock::now();
    if (!ok) {
        disk_overflow = true;
        ring.fail();
    }
    ring.finish();
}

// Stop the worker before anything it uses goes away: the data socket is
// shut down first (a blocked send returns), the ring cancelled, the thread
// joined; only then may the caller close the socket and the file.
void stop_worker() {
    if (data >= 0) net_shutdown(data, SHUT_RDWR);
    ring.cancel();
    worker.join();
}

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

// Silent type change around listings (no reply shown unless debugging).
void changetype(int newtype) {
    static const char* const names[] = {nullptr, "ascii", "ebcdic", "binary", "tenex"};
    if (newtype < 1 || newtype > 4) return;
    int oldverbose = verbose;
    if (!debug) verbose = 0;
    htable = 0;
    char t[] = "type";
    char name[16];
    std::snprintf(name, sizeof name, "%s", names[newtype]);
    char* args[] = {t, name, nullptr};
    settype(2, args);
    htable = 1;
    verbose = oldverbose;
}

// Wait for the data connection with the interrupt keys live. 0 ready,
// -2 interrupted, -1 error.
int wait_data_ready() {
    if (data_passive) return 0;  // connected already; nothing to accept
    int s[1] = {data};
    int r = net_wait(s, 1, -1, true);
    return r > 0 ? 0 : (r == -2 ? -2 : -1);
}

// The abort sequence of RFC 959 section 4.1.3: Telnet IP, then IAC as
// urgent data followed by DM and ABOR, so the server sees the Synch.
void send_abort_sequence() {
    static const unsigned char ip[2] = {255, 244};
    static const unsigned char urgent[1] = {255};
    static const unsigned char dm_abor[7] = {242, 'A', 'B', 'O', 'R', '\r', '\n'};
    net_send(contconn, ip, sizeof ip);
    if (net_send(contconn, urgent, sizeof urgent, MSG_OOB) != 1) net_perror("abort");
    net_send(contconn, dm_abor, sizeof dm_abor);
}

// Receive abort (after an interrupt, a failed accept or open, a full disk).
void recv_abort(Clock::time_point t0, const char* local, const char* remote, int oldtype) {
    // The writer only touches the file; end it before the file goes away.
    ring.cancel();
    worker.join();
    Clock::time_point t1 = Clock::now();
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
        while (net_recv(data, ring.buf[0], Ring::BLOCK) > 0) {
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
    if (bytes > 0 && verbose) ptransfer("received", bytes, t0, t1, local, remote);
}

bool name_writable_dir(const char* local) {
    const char* slash = std::strrchr(local, '/');
    if (slash == nullptr) return access(".", W_OK) == 0;
    std::string_view dir(local, static_cast<size_t>(slash - local));
    char path[4096];
    std::snprintf(path, sizeof path, "%.*s", static_cast<int>(dir.size()), dir.data());
    return access(dir.empty() ? "/" : path, W_OK) == 0;
}
}  // namespace

int initconn() {
    switch (passive_open()) {
    case PassiveResult::Connected: return 0;
    case PassiveResult::Failed: close_data(); return 1;
    case PassiveResult::UseActive: break;
    }
    if (ctlfamily == AF_INET6) return active_open6();
    data_addr = myctladdr;
    if (sendport) data_addr.sin_port = 0;
    close_data();
    data = net_socket();
    if (data < 0) {
        net_perror("ftp: socket");
        return 1;
    }
    auto bad = [] {
        close_data();
        return 1;
    };
    if (!sendport && net_setsockopt(data, SOL_SOCKET, SO_REUSEADDR, 1) < 0) {
        net_perror("ftp: setsockopt (resuse address)");
        return bad();
    }
    if (net_rbind(data, data_addr) < 0) {
        net_perror("ftp: bind");
        return bad();
    }
    if ((options & 1) && net_setsockopt(data, SOL_SOCKET, SO_DEBUG, 1) < 0) {
        net_perror("ftp: setsockopt (ignored)");
    }
    if (net_rgetsockname(data, &data_addr) < 0) {
        net_perror("ftp: getsockname");
        return bad();
    }
    if (net_rlisten(data, 1) < 0) net_perror("ftp: listen");
    if (sendport) {
        const auto* a = reinterpret_cast<const unsigned char*>(&data_addr.sin_addr);
        const auto* p = reinterpret_cast<const unsigned char*>(&data_addr.sin_port);
        if (command("PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], p[0], p[1]) == 2) return 0;
        return bad();
    }
    return 0;
}

void dataconn() {
    if (data_passive) return;
    if (ctlfamily == AF_INET6) {
        dataconn6();
        return;
    }
    sockaddr_in from{};
    int s = net_raccept(data, &from);
    if (s < 0) {
        net_perror("ftp: accept");
        close_data();
        return;
    }
    // Through a relay (BIND) the data socket itself carries the connection.
    if (net_last_direct()) {
        net_close(data);
        data = s;
    }
}

void sendrequest(const char* cmd, const char* local, const char* remote) {
    if (proxy) {
        std::printf("proxy: not available in this version.\n");
        code = -1;
        return;
    }
    if (type == 2) {
        // The transfer would send nothing and leave an empty remote file.
        std::printf("Sending in ebcdic type is not supported.\n");
        code = -1;
        return;
    }
    IntrScope handlers(IntrMode::Handler);
    arm_interrupts();
    bool from_stdin = std::strcmp(local, "-") == 0;
    int fd = from_stdin ? 0 : open(local, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            std::printf("File %s not found.\n", local);
        } else {
            std::printf("Error %d from SysOpenFile.\n", errno);
        }
        code = -1;
        return;
    }
    struct stat st {};
    if (!from_stdin && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        std::printf("%s: not a plain file.\n", local);
        ntk::sys_ops.close(fd);
        code = -1;
        return;
    }
    auto close_file = [&] {
        if (!from_stdin) ntk::sys_ops.close(fd);
    };
    if (initconn() != 0) {
        close_file();
        code = -1;
        return;
    }
    int cls = remote != nullptr ? command("%s %s", cmd, remote) : command("%s", cmd);
    if (cls != 1) {
        close_data();
        close_file();
        code = -1;
        return;
    }
    ProgressMeter meter;
    progress_start(meter, from_stdin ? -1 : static_cast<int64_t>(st.st_size));
    int64_t offset = 0;
    Clock::time_point t0 = Clock::now(), t1 = t0;
    bytes = 0;
    send_errno = 0;
    bool interrupted = false;
    if (wait_data_ready() == -2) {
        interrupted = true;
    } else {
        dataconn();
    }
    if (!interrupted && data >= 0) {
        ring.reset();
        bool ascii = type == 1;
        worker.t = std::thread(send_thread, SendJob{data, ascii, hash != 0});
        for (int i = 0;; i = (i + 1) % Ring::NBUF) {
            int a = ring.acquire_free(i, true);
            if (a == -2) {
                interrupted = true;
                break;
            }
            if (a < 0) break;
            ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.read(fd, ring.buf[i], Ring::BLOCK); });
            if (n > 0) {
                offset += n;
                progress_update(meter, offset);
            }
            // Only the file's very last byte can be its end-of-file mark.
            if (ascii && n > 0 && !from_stdin && offset == st.st_size && ring.buf[i][n - 1] == 0x1A) --n;
            ring.cnt[i] = n < 0 ? 0 : static_cast<long>(n);
            ring.release_full(i);
            if (n <= 0) {
                if (n < 0) std::printf("local: %s: %s\n", local, std::strerror(errno));
                break;
            }
        }
        if (!interrupted && ring.wait_finished(true) == -2) interrupted = true;
        if (interrupted) {
            stop_worker();
        } else {
            worker.join();
        }
        t1 = Clock::now();
    }
    bool broken = net_take_broken();
    if (interrupted || broken) {
        if (!interrupted) {
            // Broken connection: give the server time to answer.
            mflag = 0;
            std::printf("\nsend aborted\n");
            std::fflush(stdout);
            int socks[2] = {contconn, data};
            int n = empty(socks, data >= 0 ? 2 : 1, 10);
            if (n <= 0) {
                if (n < 0) net_perror("abort");
                code = -1;
                close_file();
                lostpeer();
                return;
            }
        } else {
            (void)intr_take();
            mflag = 0;
            std::printf("\nsend aborted\n");
            std::fflush(stdout);
        }
        if (!cpend) {
            close_data();
            close_file();
            code = -1;
            return;
        }
        close_data();
        (void)getreply(0);
        code = -1;
        close_file();
        if (bytes > 0 && verbose) ptransfer("sent", bytes, t0, t1, local, remote);
        return;
    }
    if (hash && bytes > 0) {
        std::printf("\n");
        std::fflush(stdout);
    }
    progress_end(meter, offset);
    close_file();
    close_data();
    (void)getreply(0);
    if (send_errno != 0) code = -1;
    if (bytes > 0 && verbose) ptransfer("sent", bytes, t0, t1, local, remote);
}

void recvrequest(const char* cmd, char* local, const char* remote, const char* lmode) {
    bool retr = std::strcmp(cmd, "RETR") == 0;
    if (retr) FnLen(local);
    if (proxy && retr) {
        std::printf("proxy: not available in this version.\n");
        code = -1;
        return;
    }
    IntrScope handlers(IntrMode::Handler);
    arm_interrupts();
    bool to_stdout = std::strcmp(local, "-") == 0;
    if (!to_stdout) {
        if (access(local, W_OK) != 0) {
            int err = errno;
            const char* sep = std::strrchr(local, '\\');
            if (sep == nullptr) sep = std::strrchr(local, '/');
            if (sep != nullptr && !name_writable_dir(local)) {
                errno = err;
                std::fflush(stdout);
                std::fprintf(stderr, "%s: %s\n", local, std::strerror(errno));
                code = -1;
                return;
            }
            if (access(local, F_OK) == 0) {
                if (!runique) {
                    struct stat st {};
                    if (stat(local, &st) != 0 || chmod(local, st.st_mode | S_IWUSR) != 0) {
                        std::fflush(stdout);
                        std::fprintf(stderr, "%s: %s\n", local, std::strerror(errno));
                        code = -1;
                        return;
                    }
                } else if ((local = gunique(local)) == nullptr) {
                    code = -1;
                    return;
                }
            }
        } else if (runique && (local = gunique(local)) == nullptr) {
            code = -1;
            return;
        }
    }
    if (initconn() != 0) {
        code = -1;
        return;
    }
    int oldtype = 0;
    if (!retr && type != 1) {
        oldtype = type;
        changetype(1);
    }
    auto restore_type = [&] {
        if (oldtype != 0) changetype(oldtype);
        oldtype = 0;
    };
    // The size for the meter: SIZE (RFC 3659) first, else the 150 reply.
    int64_t total = -1;
    bool meter_on = retr && !to_stdout && progress_wanted();
    if (meter_on) {
        int oldverbose = verbose;
        if (!debug) verbose = -1;
        if (command("SIZE %s", remote) == 2 && code == 213) total = std::strtoll(reply_string + 4, nullptr, 10);
        verbose = oldverbose;
    }
    int cls = remote != nullptr ? command("%s %s", cmd, remote) : command("%s", cmd);
    if (cls != 1) {
        restore_type();
        close_data();
        code = -1;
        return;
    }
    if (meter_on && total < 0) total = progress_size_from_reply(reply_string);
    ProgressMeter meter;
    if (meter_on) progress_start(meter, total);
    int64_t got = 0;
    Clock::time_point t0 = Clock::now();
    bytes = 0;
    disk_overflow = false;
    bool interrupted = false;
    if (wait_data_ready() == -2) {
        interrupted = true;
    } else {
        dataconn();
    }
    if (interrupted || data < 0) {
        if (interrupted) {
            (void)intr_take();
            mflag = 0;
            std::printf("\n");
            std::fflush(stdout);
        }
        recv_abort(t0, local, remote, oldtype);
        return;
    }
    bool ascii = type == 1;
    bool strip = ascii && crflag;
    int recv_err = 0;
    Clock::time_point t1;
    if (to_stdout) {
        CrlfState st;
        char* b = ring.buf[0];
        // A listing on the terminal shows control bytes visibly; into a
        // pipe or file it stays byte-exact.
        bool on_tty = !retr && isatty(1);
        SafeText sst;
        static char shown[Ring::BLOCK * 4 + SAFE_MAX_PER_BYTE];
        for (;;) {
            ssize_t n = net_recv_intr(data, b, Ring::BLOCK);
            if (n == -2) {
                interrupted = true;
                break;
            }
            if (n <= 0) {
                if (n < 0) recv_err = net_errno();
                break;
            }
            size_t len = strip ? crlf_to_lf(st, b, static_cast<size_t>(n)) : static_cast<size_t>(n);
            if (on_tty) {
                size_t k = safe_block(sst, b, len, shown);
                if (std::fwrite(shown, 1, k, stdout) != k) break;
            } else if (std::fwrite(b, 1, len, stdout) != len) {
                break;
            }
            bytes += static_cast<int64_t>(len);
            if (hash) hash_mark();
        }
        if (strip) {
            char tail[1];
            if (crlf_flush(st, tail) != 0) {
                if (on_tty) {
                    std::fwrite(shown, 1, safe_block(sst, tail, 1, shown), stdout);
                } else {
                    std::fwrite(tail, 1, 1, stdout);
                }
            }
        }
        if (on_tty) std::fwrite(shown, 1, safe_flush(sst, shown), stdout);
        std::fflush(stdout);
        t1 = Clock::now();
    } else {
        int fd;
        if (lmode[0] == 'a') {
            fd = open(local, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) {
                off_t end = lseek(fd, 0, SEEK_END);
                char last = 0;
                // Step back over the old end-of-file mark only.
                if (ascii && end > 0 && pread(fd, &last, 1, end - 1) == 1 && last == 0x1A) {
                    lseek(fd, end - 1, SEEK_SET);
                }
            }
        } else {
            fd = open(local, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        }
        if (fd < 0) {
            std::printf("could not open local file, rc=%d\n", errno);
            recv_abort(t0, local, remote, oldtype);
            return;
        }
        ring.reset();
        worker.t = std::thread(write_thread, WriteJob{fd, ascii, strip, hash != 0});
        t0 = Clock::now();
        for (int i = 0;; i = (i + 1) % Ring::NBUF) {
            int a = ring.acquire_free(i, true);
            if (a == -2) {
                interrupted = true;
                break;
            }
            if (a < 0) break;  // the writer stopped: disk full
            ssize_t n = net_recv_intr(data, ring.buf[i], Ring::BLOCK);
            if (n == -2) {
                interrupted = true;
                break;
            }
            if (n < 0) recv_err = net_errno();
            ring.cnt[i] = n < 0 ? -1 : static_cast<long>(n);
            ring.release_full(i);
            if (n <= 0) break;
            got += n;
            progress_update(meter, got);
        }
        if (!interrupted && ring.wait_finished(true) == -2) interrupted = true;
        if (interrupted) {
            stop_worker();
        } else {
            worker.join();
        }
        t1 = stop;
    }
    if (interrupted) {
        (void)intr_take();
        mflag = 0;
        std::printf("\n");
        std::fflush(stdout);
        recv_abort(t0, local, remote, oldtype);
        return;
    }
    if (disk_overflow) {
        std::printf("local disk full. aborted\n");
        recv_abort(t0, local, remote, oldtype);
        return;
    }
    if (hash && bytes > 0) {
        std::printf("\n");
        std::fflush(stdout);
    }
    progress_end(meter, got);
    if (recv_err != 0) {
        errno = recv_err;
        std::fflush(stdout);
        std::fprintf(stderr, "netin: %s\n", std::strerror(recv_err));
    }
    close_data();
    (void)getreply(0);
    if (bytes > 0 && verbose) ptransfer("received", bytes, t0, t1, local, remote);
    restore_type();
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
        if (access(result, F_OK) != 0) return result;
    }
    std::printf("runique: can't find unique file name.\n");
    return nullptr;
}

namespace {
int statfs_is_fat(const char* dir) {
    struct statfs sf {};
    if (statfs(dir, &sf) != 0) return -errno;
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
