// What a receiver on 127.0.0.1 pays per GiB for the way its data was sent:
// sendfile(2) from the page cache (the ftp fast path's put) against read(2)
// into a buffer and send(2) (the copying clients). The receiver does what
// an FTP server does with a STOR: recv 64 KiB blocks and write them to a file.
//   loopback_feed SOURCE DEST [rounds]
// SOURCE is read once per transfer (make it large: 1 GiB); DEST is the
// receiver's file (on tmpfs, on a disk, or /dev/null for no file at all).
// Rounds alternate the two ways, so a changing load falls on both alike.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr size_t BLOCK = 65536;

double cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

bool send_all(int s, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(s, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The receiver, in a child: its CPU seconds go back through the pipe.
void receive(int listener, const char* dest, int report) {
    int s = accept(listener, nullptr, nullptr);
    int out = open(dest, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (s < 0 || out < 0) _exit(1);
    std::unique_ptr<char[]> buf(new char[BLOCK]);
    double c0 = cpu_seconds();
    for (;;) {
        ssize_t n = recv(s, buf.get(), BLOCK, 0);
        if (n <= 0) break;
        if (write(out, buf.get(), static_cast<size_t>(n)) != n) _exit(1);
    }
    close(out);
    double c = cpu_seconds() - c0;
    if (write(report, &c, sizeof c) != sizeof c) _exit(1);
    _exit(0);
}

// One transfer of the whole source: {sender, receiver} CPU seconds.
bool transfer(const char* source, const char* dest, bool by_sendfile, double out[2]) {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t al = sizeof a;
    int rep[2];
    if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &al) != 0 || pipe(rep) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) receive(l, dest, rep[1]);
    close(l);
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int fd = open(source, O_RDONLY | O_CLOEXEC);
    bool ok = s >= 0 && fd >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    double c0 = cpu_seconds();
    if (ok && by_sendfile) {
        off_t pos = 0;
        for (ssize_t n; (n = sendfile(s, fd, &pos, 1 << 20)) != 0;) {
            if (n < 0) {
                ok = false;
                break;
            }
        }
    } else if (ok) {
        std::unique_ptr<char[]> buf(new char[BLOCK]);
        for (ssize_t n; ok && (n = read(fd, buf.get(), BLOCK)) != 0;) ok = n > 0 && send_all(s, buf.get(), static_cast<size_t>(n));
    }
    out[0] = cpu_seconds() - c0;
    if (s >= 0) close(s);
    if (fd >= 0) close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    ok = ok && read(rep[0], &out[1], sizeof out[1]) == sizeof out[1] && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    close(rep[0]);
    close(rep[1]);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: loopback_feed SOURCE DEST [rounds]\n");
        return 2;
    }
    int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    int fd = open(argv[1], O_RDONLY);
    off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
    if (fd >= 0) close(fd);
    if (size <= 0) {
        std::fprintf(stderr, "loopback_feed: %s: no data\n", argv[1]);
        return 1;
    }
    double gib = static_cast<double>(size) / (1 << 30);
    std::vector<double> cpu[2][2];  // [sendfile?][sender, receiver]
    for (int r = 0; r < rounds; ++r) {
        for (int way = 0; way < 2; ++way) {
            double c[2];
            if (!transfer(argv[1], argv[2], way == 1, c)) {
                std::fprintf(stderr, "loopback_feed: transfer failed\n");
                return 1;
            }
            cpu[way][0].push_back(c[0] / gib);
            cpu[way][1].push_back(c[1] / gib);
        }
    }
    std::printf("%-16s %14s %16s   (median of %d, CPU s/GiB)\n", "sent by", "sender", "receiver", rounds);
    const char* names[2] = {"read+send", "sendfile"};
    for (int way = 0; way < 2; ++way)
        std::printf("%-16s %14.3f %16.3f\n", names[way], median(cpu[way][0]), median(cpu[way][1]));
    return 0;
}
