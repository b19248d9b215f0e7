// Secrets typed without echo. The terminal is /dev/tty in non-canonical
// mode with echo off; its settings come back on every way out, an
// interrupt key included (through the exit hook of the signal thread).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "platform/sys.h"

namespace {
constexpr size_t PASS_MAX = 50;
char passbuf[PASS_MAX + 1];
termios saved_tio;
std::atomic<int> tty_fd{-1};

void restore_tty() {
    int fd = tty_fd.exchange(-1);
    if (fd >= 0) {
        tcsetattr(fd, TCSAFLUSH, &saved_tio);
        ntk::sys_ops.close(fd);
    }
}

int read_key(int fd) {
    unsigned char c;
    ssize_t r = ntk::sys_retry([&] { return ntk::sys_ops.read(fd, &c, 1); });
    return r == 1 ? c : -1;
}

void put_str(int fd, const char* s) { (void)ntk::sys_write_all(fd, s, std::strlen(s)); }
}  // namespace

char* mygetpass(const char* prompt) {
    std::printf("%s ", prompt);
    std::fflush(stdout);
    size_t n = 0;
    int fd = ntk::sys_ops.open("/dev/tty", O_RDWR | O_NOCTTY, 0);
    termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        if (fd >= 0) ntk::sys_ops.close(fd);
        // No terminal: take one line from standard input as it comes.
        int c;
        while ((c = std::getchar()) != EOF && c != '\n' && c != '\r') {
            if (n < PASS_MAX) passbuf[n++] = static_cast<char>(c);
        }
        passbuf[n] = '\0';
        std::printf("\n");
        return passbuf;
    }
    saved_tio = tio;
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tty_fd.store(fd);
    intr_set_exit_hook(restore_tty);
    tcsetattr(fd, TCSAFLUSH, &tio);
    for (;;) {
        int c = read_key(fd);
        if (c < 0 || c == '\r' || c == '\n' || c == 4) break;
        if (c == 8 || c == 127) {
            if (n > 0) {
                --n;
                put_str(fd, "\b \b");
            }
            continue;
        }
        if (c == 0x1b) {
            // A function key's escape sequence is not part of the secret.
            int d = read_key(fd);
            if (d == '[' || d == 'O') {
                while ((d = read_key(fd)) >= 0 && !(d >= 0x40 && d <= 0x7e)) {
                }
            }
            continue;
        }
        // Keys past the limit are discarded until Enter.
        if (n < PASS_MAX) {
            passbuf[n++] = static_cast<char>(c);
            put_str(fd, ".");
        }
    }
    passbuf[n] = '\0';
    restore_tty();
    intr_set_exit_hook(nullptr);
    std::printf("\n");
    return passbuf;
}
