/*
 * Holds clean-up functions and one closing message until the process ends. The first telnet_exit
 * call runs the functions, flushes stdio and writes the message; a later or nested call goes
 * straight to ending the process.
 */
#include "telnet/session/exit.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {
std::array<void (*)(), 8> g_handlers{};
std::atomic<int> g_count{0};
std::atomic_flag g_exiting = ATOMIC_FLAG_INIT;
std::mutex g_note_lock;
char g_note[600] = "";
}  // namespace

void telnet_exit_note(const char* text) {
    std::lock_guard<std::mutex> hold(g_note_lock);
    std::snprintf(g_note, sizeof g_note, "%s", text ? text : "");
    // Only text reaches the user's terminal, never a control sequence.
    for (char* p = g_note; *p; ++p)
        if ((static_cast<unsigned char>(*p) < 0x20 && *p != '\n') || *p == 0x7F) *p = '?';
}

void telnet_at_exit(void (*fn)()) {
    int i = g_count.load();
    if (i < static_cast<int>(g_handlers.size())) {
        g_handlers[i] = fn;
        // Stored after the slot is filled, so telnet_exit never counts an empty entry.
        g_count.store(i + 1);
    }
}

void telnet_exit(int status) {
    if (!g_exiting.test_and_set()) {
        for (int i = g_count.load() - 1; i >= 0; --i) g_handlers[i]();
        std::fflush(nullptr);
        // The terminal is the user's again: what ended the program stays
        // on the normal screen.
        std::lock_guard<std::mutex> hold(g_note_lock);
        size_t n = std::strlen(g_note);
        while (n > 0 && (g_note[n - 1] == '\n' || g_note[n - 1] == '\r')) --n;
        if (n > 0) {
            // The note holds at most 599 characters, so this lands at index 599 at the latest;
            // write needs no terminator.
            g_note[n++] = '\n';
            ssize_t ignored = ::write(STDERR_FILENO, g_note, n);
            (void)ignored;
        }
    }
    // _Exit skips atexit handlers and static destructors; buffered output depends on the fflush
    // above.
    std::_Exit(status & 0xFF);
}
