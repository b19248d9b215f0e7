// rexec: run a command on a remote host (the rexec protocol on port 512:
// NUL-terminated port of the error stream, user, password and command; one
// status byte back).
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "hostres/internal.h"
#include "platform/safetext.h"
#include "platform/sock.h"

namespace hostres {

namespace {

// Connects to the first of the host's addresses that accepts, sends the error-stream port or an
// empty text, then user, password and command, and waits for the status byte. A zero byte hands
// the control socket, and the error stream if asked for, to the caller; a failure after connecting
// closes both and gives -1. This static buffer is shared by all calls, so a later call with a
// numeric host overwrites the text an earlier caller was given.
char rexec_host_buf[120];  // numeric host text handed back to the caller

// rexecd's refusals are one short line ("Login incorrect.", "Permission
// denied."); a kilobyte holds any of them, and no server gets to write
// more than that to the user's terminal.
constexpr int max_error_line = 1024;

// Copies the server's error line to the error stream: at most
// max_error_line bytes of it, control characters shown visibly so that no
// server can send the terminal an escape sequence, and always ended by a
// newline.
void copy_error_line(int s) {
    SafeText st;
    char out[SAFE_MAX_PER_BYTE];
    char c;
    for (int n = 0; n < max_error_line && sockcore::recv(s, &c, 1, 0) == 1 && c != '\n'; ++n)
        std::fwrite(out, 1, safe_feed(st, static_cast<uint8_t>(c), out), stderr);
    std::fwrite(out, 1, safe_flush(st, out), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool send_text(int s, const char* text) {
    // "ls" goes out as 3 bytes and an empty text as 1; a shorter send counts as failure and is not
    // continued.
    const int n = static_cast<int>(std::strlen(text)) + 1;  // with its NUL
    return sockcore::send(s, text, n, 0) == n;
}

// Error-stream connection: a listener on the control connection's local
// address; only a connection from the server itself is taken.
int open_error_stream(int s, const sockaddr_in& server) {
    const int s2 = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    if (s2 < 0) return -1;
    sockaddr_in local{};
    int len = sizeof local;
    // The listener takes the local address the control connection already uses, one the server can
    // reach.
    if (sockcore::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) < 0) {
        sockcore::sock_perror("getsockname");
        sockcore::sock_close(s2);
        return -1;
    }
    // Port 0 lets the system pick a free port; it is read back after the bind.
    local.sin_port = 0;
    if (sockcore::bind(s2, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 || sockcore::listen(s2, 1) < 0) {
        sockcore::sock_perror("getsockname");
        sockcore::sock_close(s2);
        return -1;
    }
    len = sizeof local;
    if (sockcore::getsockname(s2, reinterpret_cast<sockaddr*>(&local), &len) < 0 || len != sizeof local) {
        sockcore::sock_perror("getsockname");
        sockcore::sock_close(s2);
        return -1;
    }
    // Five digits at most and the NUL need 6 of the 8 bytes.
    char num[8];
    std::snprintf(num, sizeof num, "%u", ntohs(local.sin_port));
    if (!send_text(s, num)) {
        sockcore::sock_close(s2);
        return -1;
    }
    // Blocks without a time limit; a connection from another address is closed and the wait goes
    // on.
    for (;;) {
        sockaddr_in from{};
        int flen = sizeof from;
        const int s3 = sockcore::accept(s2, reinterpret_cast<sockaddr*>(&from), &flen);
        if (s3 < 0) {
            sockcore::sock_perror("accept");
            sockcore::sock_close(s2);
            return -1;
        }
        if (from.sin_addr.s_addr == server.sin_addr.s_addr) {
            sockcore::sock_close(s2);
            return s3;
        }
        sockcore::sock_close(s3);
    }
}

}  // namespace

int32_t rexec(char** ahost, int32_t rport, const char* user, const char* passwd, const char* cmd,
              int32_t* fd2p) {
    if (ahost == nullptr || *ahost == nullptr || user == nullptr || passwd == nullptr || cmd == nullptr)
        return -1;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = static_cast<in_port_t>(rport);
    hostent* hp = nullptr;
    char** addrp = nullptr;
    uint32_t numeric;
    if (inet_parse(*ahost, &numeric)) {
        // Longer texts are cut to the buffer.
        std::snprintf(rexec_host_buf, sizeof rexec_host_buf, "%s", *ahost);
        *ahost = rexec_host_buf;
        sin.sin_addr.s_addr = numeric;
    } else {
        hp = gethostbyname(*ahost);
        if (hp == nullptr) {
            std::fprintf(stderr, "%s: unknown host\n", *ahost);
            return -1;
        }
        *ahost = hp->h_name;
        addrp = hp->h_addr_list;
        std::memcpy(&sin.sin_addr, addrp[0], 4);
    }
    int s;
    for (;;) {
        s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            sockcore::sock_perror("rexec: socket");
            return -1;
        }
        if (sockcore::connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) break;
        sockcore::sock_close(s);
        if (addrp != nullptr && addrp[1] != nullptr) {
            ++addrp;
            std::memcpy(&sin.sin_addr, addrp[0], 4);
            continue;
        }
        sockcore::sock_perror(*ahost);
        return -1;
    }

    int s3 = -1;
    if (fd2p == nullptr) {
        if (sockcore::send(s, "", 1, 0) != 1) goto bad;
    } else {
        s3 = open_error_stream(s, sin);
        if (s3 < 0) goto bad;
        *fd2p = s3;
    }
    if (!send_text(s, user) || !send_text(s, passwd) || !send_text(s, cmd)) goto bad;
    {
        char c;
        if (sockcore::recv(s, &c, 1, 0) != 1) {
            sockcore::sock_perror(*ahost);
            goto bad;
        }
        if (c == 0) return s;
        copy_error_line(s);
    }
bad:
    if (s3 >= 0) sockcore::sock_close(s3);
    sockcore::sock_close(s);
    return -1;
}

}  // namespace hostres
