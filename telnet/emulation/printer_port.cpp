// Where the printer is on Linux. PRN goes to the print spooler: `lp` is
// started with a fixed argument vector (no shell) and fed through a socket
// pair, so a spooler that dies cannot raise SIGPIPE here. LPT1-LPT4 are the
// USB or parallel printer devices. Devices and files are opened for
// appending: an earlier printout in a file is never truncated.
#include "telnet/emulation/printer.h"

#include "platform/ascii.h"
#include "platform/profile.h"
#include "platform/sys.h"
#include "telnet/emulation/host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void copy(char* out, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text);
}

bool exists(const char* path) { return ntk::sys_ops.access(path, F_OK) == 0; }

int open_append(const char* path) {
    // Non-blocking for the open only: a FIFO without a reader is "not
    // ready" instead of hanging the receive thread.
    const int fd = ntk::sys_ops.open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    const int flags = ntk::sys_ops.fcntl(fd, F_GETFL, 0);
    if (flags >= 0) (void)ntk::sys_ops.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Starts lp reading from one end of a socket pair; returns the other end.
int spawn_spooler(pid_t* pid) {
    int sv[2];
    if (ntk::sys_ops.socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    // lp's "request id is ..." must not reach the user's screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "lp";
    char* argv[] = {arg0, nullptr};
    const int rc = posix_spawnp(pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ntk::sys_ops.close(sv[1]);
    if (rc != 0) {
        ntk::sys_ops.close(sv[0]);
        return -1;
    }
    ntk::sys_ops.shutdown(sv[0], SHUT_RD);
    return sv[0];
}

}  // namespace

void printer_path(const char* name, char* out, size_t size) {
    static constexpr const char* kPorts[] = {"PRN", "LPT1", "LPT2", "LPT3", "LPT4"};
    for (int i = 0; i < 5; ++i) {
        if (!ntk::ascii_iequal(name, kPorts[i])) continue;
        char value[256];
        if (ntk::profile_read_etc("TELNET", kPorts[i], value, sizeof value) > 0) {
            copy(out, size, value);
            return;
        }
        if (i == 0) {
            copy(out, size, "");
            return;
        }
        char usb[32], parallel[32];
        std::snprintf(usb, sizeof usb, "/dev/usb/lp%d", i - 1);
        std::snprintf(parallel, sizeof parallel, "/dev/lp%d", i - 1);
        copy(out, size, !exists(usb) && exists(parallel) ? parallel : usb);
        return;
    }
    copy(out, size, name);
}

bool PrinterPort::open() {
    close();
    char path[512];
    printer_path(emu_host().printerName, path, sizeof path);
    if (path[0] == 0) {
        fd_ = spawn_spooler(&spooler_);
        if (fd_ < 0) spooler_ = -1;
    } else {
        fd_ = open_append(path);
    }
    return fd_ >= 0;
}

void PrinterPort::write(const void* bytes, size_t count) {
    if (fd_ < 0 || count == 0) return;
    if (spooler_ < 0) {
        (void)ntk::sys_write_all(fd_, bytes, count);
        return;
    }
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.send(fd_, p, count, MSG_NOSIGNAL); });
        if (n <= 0) return;
        p += n;
        count -= static_cast<size_t>(n);
    }
}

void PrinterPort::close() {
    if (fd_ >= 0) ntk::sys_ops.close(fd_);
    fd_ = -1;
    if (spooler_ > 0) {
        int status = 0;
        while (::waitpid(spooler_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    spooler_ = -1;
}
