// getreply on a control connection whose bytes come from the fuzzer: the
// system-call table's recv and poll read the input, send swallows the
// Telnet answers. Covers end of stream, 421, the 227 capture and the
// reply buffers. The first byte picks verbose and the end-of-file mode.
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/net.h"
#include "platform/sys.h"

namespace {
const uint8_t* g_data;
size_t g_size;
size_t g_pos;

ssize_t fake_recv(int, void* buf, size_t len, int) {
    if (g_pos >= g_size || len == 0) return 0;
    size_t n = len < g_size - g_pos ? len : g_size - g_pos;
    std::memcpy(buf, g_data + g_pos, n);
    g_pos += n;
    return static_cast<ssize_t>(n);
}
// Always readable: at the end of the input recv reports end of stream.
int fake_poll(pollfd* fds, nfds_t n, int) {
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = POLLIN;
    return static_cast<int>(n);
}
ssize_t fake_send(int, const void*, size_t len, int) { return static_cast<ssize_t>(len); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static bool started = [] {
        net_startup();
        return true;
    }();
    (void)started;
    static FILE* devnull = std::fopen("/dev/null", "w");
    FILE* saved = stdout;
    stdout = devnull;
    g_data = data + 1;
    g_size = size - 1;
    g_pos = 0;
    verbose = (data[0] & 3) - 1;
    int expecteof = (data[0] >> 2) & 1;
    contconn = net_socket();
    connected = contconn >= 0;
    ntk::sys_ops.recv = fake_recv;
    ntk::sys_ops.poll = fake_poll;
    ntk::sys_ops.send = fake_send;
    // At most a few replies per input, each ending in a class 0-9 or 4.
    for (int i = 0; i < 64 && contconn >= 0; ++i) {
        int cls = getreply(expecteof);
        if (cls < -48 || cls > 207) std::abort();
        if (std::memchr(pasv, 0, sizeof pasv) == nullptr) std::abort();
        if (std::memchr(reply_string, 0, sizeof reply_string) == nullptr) std::abort();
        if (g_pos >= g_size) break;
    }
    ntk::sys_ops = ntk::sys_ops_real;
    lostpeer();
    stdout = saved;
    return 0;
}
