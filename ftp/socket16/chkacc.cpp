// Buffer checks made before a request. The kernel is asked whether the
// pages are readable or writable, so a bad pointer is reported as an error
// instead of faulting, and no memory is touched from user space: one byte
// of every page the buffer spans is copied with process_vm_readv, either
// out to a scratch area (readable?) or onto itself (readable and
// writable?, the buffer keeping its contents).
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "ftp/socket16/sockets.h"

namespace sock16 {

namespace {

constexpr size_t kBatch = 32;  // pages asked about in one system call

uintptr_t page_size() {
    static const uintptr_t ps = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return ps;
}

// Buffers from alloc_buffer: mapped read-write until free_buffer, so a
// request on one needs no kernel check. 64 slots cover the transfer rings
// of both connections with room to spare.
struct Owned {
    uintptr_t start = 0, end = 0;
};
std::mutex owned_lock;
std::array<Owned, 64> owned;

bool in_owned(uintptr_t start, uintptr_t end) {
    std::lock_guard<std::mutex> g(owned_lock);
    for (const auto& o : owned)
        if (o.start != 0 && start >= o.start && end <= o.end) return true;
    return false;
}

}  // namespace

void* alloc_buffer(size_t size) {
    if (size == 0) return nullptr;
    const uintptr_t ps = page_size();
    const size_t body = (size + ps - 1) & ~(ps - 1);
    // One inaccessible page after the buffer stops an overrun at once.
    void* m = mmap(nullptr, body + ps, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto base = reinterpret_cast<uintptr_t>(m);
    mprotect(reinterpret_cast<void*>(base + body), ps, PROT_NONE);
    std::lock_guard<std::mutex> g(owned_lock);
    for (auto& o : owned) {
        if (o.start == 0) {
            o = Owned{base, base + body};
            return m;
        }
    }
    munmap(m, body + ps);
    return nullptr;
}

void free_buffer(void* p) {
    if (!p) return;
    const auto base = reinterpret_cast<uintptr_t>(p);
    uintptr_t end = 0;
    {
        std::lock_guard<std::mutex> g(owned_lock);
        for (auto& o : owned) {
            if (o.start == base) {
                end = o.end;
                o = Owned{};
                break;
            }
        }
    }
    if (end != 0) munmap(p, end - base + page_size());
}

bool chkacc(const void* p, size_t len, bool write) {
    if (len == 0) return true;
    const auto start = reinterpret_cast<uintptr_t>(p);
    if (start == 0 || start + len < start) return false;
    if (in_owned(start, start + len)) return true;
    const uintptr_t ps = page_size();
    const uintptr_t end = start + len;  // one past the last byte
    const pid_t self = getpid();

    iovec remote[kBatch];
    iovec local[kBatch];
    unsigned char scratch[kBatch];
    uintptr_t a = start;
    while (a < end) {
        size_t n = 0;
        for (; n < kBatch && a < end; ++n) {
            remote[n] = iovec{reinterpret_cast<void*>(a), 1};
            local[n] = write ? remote[n] : iovec{&scratch[n], 1};
            a = (a & ~(ps - 1)) + ps;  // first byte of the next page
        }
        ssize_t got = process_vm_readv(self, local, n, remote, n, 0);
        if (got != static_cast<ssize_t>(n)) return false;
    }
    return true;
}

}  // namespace sock16
