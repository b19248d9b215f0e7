#include "telnet/session/exit.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::array<void (*)(), 8> g_handlers{};
std::atomic<int> g_count{0};
std::atomic_flag g_exiting = ATOMIC_FLAG_INIT;
}  // namespace

void telnet_at_exit(void (*fn)()) {
    int i = g_count.load();
    if (i < static_cast<int>(g_handlers.size())) {
        g_handlers[i] = fn;
        g_count.store(i + 1);
    }
}

void telnet_exit(int status) {
    if (!g_exiting.test_and_set()) {
        for (int i = g_count.load() - 1; i >= 0; --i) g_handlers[i]();
        std::fflush(nullptr);
    }
    std::_Exit(status & 0xFF);
}
