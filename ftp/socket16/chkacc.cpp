// Buffer checks made before a request. The kernel is asked whether the
// pages are readable or writable (one byte per page, copied from self to
// self with process_vm_readv/writev), so a bad pointer is reported as an
// error instead of faulting, and no memory is touched from user space.
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ftp/socket16/sockets.h"

namespace sock16 {

namespace {

size_t page_size() {
    static const size_t ps = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return ps;
}

}  // namespace

bool chkacc(const void* p, size_t len, bool write) {
    if (len == 0) return true;
    auto start = reinterpret_cast<uintptr_t>(p);
    if (start == 0 || start + len < start) return false;
    const size_t ps = page_size();
    const uintptr_t first = start & ~(ps - 1);
    const uintptr_t last = (start + len - 1) & ~(ps - 1);
    const size_t pages = (last - first) / ps + 1;

    // One byte of every page the buffer touches.
    std::vector<iovec> remote(pages);
    for (size_t i = 0; i < pages; ++i) {
        uintptr_t a = i == 0 ? start : first + i * ps;
        remote[i] = iovec{reinterpret_cast<void*>(a), 1};
    }
    std::vector<unsigned char> copy(pages);
    iovec local{copy.data(), pages};
    const pid_t self = getpid();

    ssize_t n = process_vm_readv(self, &local, 1, remote.data(), pages, 0);
    if (n != static_cast<ssize_t>(pages)) return false;
    if (!write) return true;
    // Writing the same bytes back proves the pages writable and leaves the
    // buffer as it was.
    n = process_vm_writev(self, &local, 1, remote.data(), pages, 0);
    return n == static_cast<ssize_t>(pages);
}

}  // namespace sock16
