// The BSD socket calls of ftp, each one request packet to the socket
// driver; the list of the process's sockets, shut down at process end; the
// broken-connection event.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "ftp/socket16/sockets.h"
#include "platform/sys.h"

namespace sock16 {

driver_fn inet_driver = inet_emulated;

namespace {

int default_open_device(const char*) { return 0; }

int inet_handle = -1;   // "INET$"
int ifnet_handle = -1;  // "IFNET$"
uint16_t process_id = 0;

// sockhead: the sockets still open. A vector under a lock stands for the
// linked list changed inside a critical section.
std::mutex sockhead_lock;
std::vector<int>& sockhead() {
    static auto* list = new std::vector<int>;  // outlives exit processing
    return *list;
}

std::atomic<bool> broken_flag{false};
std::atomic<broken_hook> broken_fn{nullptr};

void track(int s) {
    std::lock_guard<std::mutex> g(sockhead_lock);
    sockhead().push_back(s);
}

void untrack(int s) {
    std::lock_guard<std::mutex> g(sockhead_lock);
    auto& l = sockhead();
    auto it = std::find(l.begin(), l.end(), s);
    if (it != l.end()) l.erase(it);
}

// At process end: give the stack a moment to pass on data still queued,
// then shut down and close what is left.
void cleanupsockets() {
    std::vector<int> left;
    {
        std::lock_guard<std::mutex> g(sockhead_lock);
        left.swap(sockhead());
    }
    if (left.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int s : left) {
        ntk::sys_ops.shutdown(s, SHUT_RDWR);
        ntk::sys_ops.close(s);
    }
}

void raise_broken() {
    broken_flag.store(true);
    if (broken_hook h = broken_fn.load()) h();
}

// Socket numbers travel in a 16-bit word: anything outside it would
// name another descriptor (-1 would become 0, standard input).
bool bad_socket(int s) {
    if (s >= 0 && s <= 0xFFFF) return false;
    set_tcperrno(BSD_EBADF);
    return true;
}

// Lengths travel in 16-bit words too, so a request never touches more than
// 65535 bytes of a buffer; that much is what the buffer checks look at.
uint16_t clamp16(int v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

// Sends the packet; the call's result, or -1 with the error number set.
template <typename P>
int request(uint16_t function, P& p) {
    p.result = 0;
    p.error = 0;
    if (inet_handle < 0 || inet_driver(INET_CATEGORY, function, &p, sizeof p) != 0) {
        set_tcperrno(BSD_ENETDOWN);
        return -1;
    }
    if (p.error != 0) {
        if (function == FN_SEND && p.error == BSD_EPIPE) raise_broken();
        set_tcperrno(p.error);
        return -1;
    }
    return p.result;
}

// An address buffer and its length word, both written by the driver.
bool name_args_ok(sockaddr* addr, int* len) {
    if (!addr && !len) return true;
    return len && chkacc(len, sizeof *len, true) && *len >= 0 &&
           chkacc(addr, static_cast<size_t>(*len), true);
}

int fail(int err) {
    set_tcperrno(err);
    return -1;
}

}  // namespace

device_open_fn open_device = default_open_device;

int sock_startup() {
    static std::mutex once;
    static bool attempted = false;
    std::lock_guard<std::mutex> g(once);
    if (attempted) return 0;
    attempted = true;
    inet_handle = open_device("INET$");
    if (inet_handle < 0) return 1;
    ifnet_handle = open_device("IFNET$");
    if (ifnet_handle < 0) {
        inet_handle = -1;
        return 1;
    }
    process_id = static_cast<uint16_t>(getpid());
    std::atexit(cleanupsockets);
    return 0;
}

int socket(int family, int type, int protocol) {
    if (sock_startup() != 0) return fail(BSD_EPROTONOSUPPORT);
    socket_request_socket p{clamp16(family), clamp16(type), clamp16(protocol), 0, 0};
    int s = request(FN_SOCKET, p);
    if (s >= 0) track(s);
    return s;
}

int bind(int s, const sockaddr* addr, int len) {
    if (bad_socket(s)) return -1;
    socket_request_addr p{clamp16(s), addr, clamp16(len), 0, 0};
    return request(FN_BIND, p) < 0 ? -1 : 0;
}

int connect(int s, const sockaddr* addr, int len) {
    if (bad_socket(s)) return -1;
    socket_request_addr p{clamp16(s), addr, clamp16(len), 0, 0};
    return request(FN_CONNECT, p) < 0 ? -1 : 0;
}

int listen(int s, int backlog) {
    if (bad_socket(s)) return -1;
    socket_request_listen p{clamp16(s), clamp16(backlog), 0, 0};
    return request(FN_LISTEN, p) < 0 ? -1 : 0;
}

int accept(int s, sockaddr* addr, int* len) {
    if (bad_socket(s)) return -1;
    if (!name_args_ok(addr, len)) return fail(BSD_EINVAL);
    socket_request_name p{clamp16(s), addr, len, 0, 0};
    int r = request(FN_ACCEPT, p);
    if (r >= 0) track(r);
    return r;
}

int getsockname(int s, sockaddr* addr, int* len) {
    if (bad_socket(s)) return -1;
    if (!len || !name_args_ok(addr, len)) return fail(BSD_EINVAL);
    socket_request_name p{clamp16(s), addr, len, 0, 0};
    return request(FN_GETSOCKNAME, p) < 0 ? -1 : 0;
}

int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (bad_socket(s)) return -1;
    if (len < 0 || !chkacc(buf, clamp16(len), false)) return fail(BSD_EINVAL);
    socket_request_sendto p{clamp16(s), buf, clamp16(len), clamp16(flags), to, clamp16(tolen),
                            process_id, 0, 0};
    return request(FN_SENDTO, p);
}

int send(int s, const void* buf, int len, int flags) {
    if (bad_socket(s)) return -1;
    if (len < 0 || !chkacc(buf, clamp16(len), false)) return fail(BSD_EINVAL);
    socket_request_send p{clamp16(s), buf, clamp16(len), clamp16(flags), process_id, 0, 0};
    return request(FN_SEND, p);
}

int recv(int s, void* buf, int len, int flags) {
    if (bad_socket(s)) return -1;
    if (len < 0 || !chkacc(buf, clamp16(len), true)) return fail(BSD_EINVAL);
    socket_request_recv p{clamp16(s), buf, clamp16(len), clamp16(flags), 0, 0};
    return request(FN_RECV, p);
}

int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen) {
    if (bad_socket(s)) return -1;
    if (len < 0 || !chkacc(buf, clamp16(len), true)) return fail(BSD_EINVAL);
    if (!name_args_ok(from, fromlen)) return fail(BSD_EINVAL);
    socket_request_recvfrom p{clamp16(s), buf, clamp16(len), clamp16(flags), from, fromlen, 0, 0};
    return request(FN_RECVFROM, p);
}

int shutdown(int s, int how) {
    if (bad_socket(s)) return -1;
    socket_request_shutdown p{clamp16(s), clamp16(how), 0, 0};
    return request(FN_SHUTDOWN, p) < 0 ? -1 : 0;
}

int setsockopt(int s, int level, int option, const void* value, int len) {
    if (bad_socket(s)) return -1;
    socket_request_setsockopt p{clamp16(s), clamp16(level), clamp16(option), value, clamp16(len), 0, 0};
    return request(FN_SETSOCKOPT, p) < 0 ? -1 : 0;
}

int sock_close(int s) {
    if (bad_socket(s)) return -1;
    untrack(s);
    socket_request_close p{clamp16(s), 0, 0};
    return request(FN_CLOSE, p) < 0 ? -1 : 0;
}

int select(int* socks, int nread, int nwrite, int nexcept, long timeout_ms) {
    if (nread < 0 || nwrite < 0 || nexcept < 0 || nread + nwrite + nexcept > 3 * BSD_FD_SETSIZE)
        return fail(BSD_EINVAL);
    int total = nread + nwrite + nexcept;
    if (total > 0 && !chkacc(socks, sizeof(int) * static_cast<size_t>(total), true))
        return fail(BSD_EINVAL);
    int32_t t = timeout_ms < 0 ? -1 : timeout_ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(timeout_ms);
    socket_request_select p{socks, clamp16(nread), clamp16(nwrite), clamp16(nexcept), t, 0, 0};
    return request(FN_SELECT, p);
}

broken_hook set_broken_connection_hook(broken_hook hook) { return broken_fn.exchange(hook); }
bool take_broken_connection() { return broken_flag.exchange(false); }
bool broken_connection_pending() { return broken_flag.load(); }

int tracked_socket_count() {
    std::lock_guard<std::mutex> g(sockhead_lock);
    return static_cast<int>(sockhead().size());
}

bool is_tracked_socket(int s) {
    std::lock_guard<std::mutex> g(sockhead_lock);
    auto& l = sockhead();
    return std::find(l.begin(), l.end(), s) != l.end();
}

}  // namespace sock16
