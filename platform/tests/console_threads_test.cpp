// The terminal back end reached from two threads at once, as telnet does:
// the receive thread draws and refreshes while the main thread polls keys.
#include "platform/console_terminal.h"

#include "platform/sys.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The terminal on two pipes: keys written to in[1], output read from out[0].
bool open_on_pipes(int out[2], int in[2]) {
    if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(in, O_CLOEXEC) != 0) return false;
    fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
    return console_terminal_open_fds(in[0], out[1]);
}

}  // namespace

TEST(TerminalThreads, DrawingWhileReadingKeys) {
    int out[2], in[2];
    ASSERT_TRUE(open_on_pipes(out, in));
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buf[65536];
        while (!done) {
            if (read(out[0], buf, sizeof buf) <= 0) std::this_thread::yield();
        }
    });
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i) {
            uint8_t cell[2] = {static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i & 0x7F)};
            con_write_cells(cell, 2, static_cast<uint16_t>(i % 25), static_cast<uint16_t>(i % 80));
            const uint8_t blank[2] = {' ', 7};
            if (i % 100 == 0) con_scroll_up(0, 0, 24, 79, 1, blank);
            con_refresh();
        }
    });
    int keys = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 20 == 0) {
            ASSERT_EQ(write(in[1], "k", 1), 1);
        }
        KeyEvent k;
        ASSERT_EQ(kbd_read_key(&k, 1), 0);
        if (k.status) {
            EXPECT_EQ(k.character, 'k');
            ++keys;
        }
        uint16_t r, c;
        con_get_cursor(&r, &c);
    }
    receiver.join();
    KeyEvent k;
    while (kbd_read_key(&k, 1) == 0 && k.status) ++keys;
    EXPECT_EQ(keys, 10);
    done = true;
    drain.join();
    console_terminal_close();
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
}

// A host that ends the session closes the terminal from the receive thread
// while the main thread waits for a key: the wait ends with "no console"
// instead of going on with a descriptor that is gone.
TEST(TerminalThreads, ClosingEndsAKeyWaitOnAnotherThread) {
    int out[2], in[2];
    ASSERT_TRUE(open_on_pipes(out, in));
    std::atomic<int> result{1};
    std::thread reader([&] {
        KeyEvent k;
        result = kbd_read_key(&k, 0);  // waits: no key comes
    });
    // The reader is in its wait (or about to be) when the terminal goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    console_terminal_close();
    for (int i = 0; i < 500 && result == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(result.load(), CON_ERROR_NO_CONSOLE);
    if (result == 1) {
        // Still waiting: give it a terminal and a key so that it ends.
        console_terminal_open_fds(in[0], out[1]);
        ASSERT_EQ(write(in[1], "k", 1), 1);
        reader.join();
        console_terminal_close();
    } else {
        reader.join();
    }
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
}

namespace {

std::atomic<int> g_key_polls{0};

int counting_poll(pollfd* fds, nfds_t n, int timeout_ms) {
    ++g_key_polls;
    return ntk::sys_ops_real.poll(fds, n, timeout_ms);
}

bool pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

}  // namespace

// The closer on the key waiter's CPU, and below it: once woken it runs only
// when the waiter sleeps. A waiter that takes its lock again as soon as each
// poll times out then holds the closer off for ever; the close must still
// end the wait.
TEST(TerminalThreads, CloseIsNotStarvedByAKeyWaitOnTheSameCpu) {
    const int cpu = sched_getcpu();
    ASSERT_GE(cpu, 0);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        int out[2], in[2];
        ASSERT_TRUE(open_on_pipes(out, in));
        g_key_polls = 0;
        ntk::sys_ops.poll = counting_poll;
        std::atomic<int> result{1};
        std::atomic<bool> pinned{true}, closed{false};
        std::thread reader([&] {
            if (!pin_to(cpu)) pinned = false;
            KeyEvent k;
            result = kbd_read_key(&k, 0);
        });
        while (g_key_polls == 0) std::this_thread::yield();  // the reader is in its wait
        std::thread closer([&] {
            const sched_param idle{};
            if (!pin_to(cpu) || pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0) pinned = false;
            console_terminal_close();
            closed = true;
        });
        // Generous: a close that is not starved ends within one poll.
        for (int i = 0; i < 1000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(pinned.load());
        EXPECT_TRUE(closed.load()) << "the close is still waiting after " << g_key_polls.load() << " key polls";
        if (!closed) {
            ASSERT_EQ(write(in[1], "k", 1), 1);  // a key ends the wait, and then the close
        }
        closer.join();
        reader.join();
        ntk::sys_ops.poll = ntk::sys_ops_real.poll;
        EXPECT_EQ(result.load(), CON_ERROR_NO_CONSOLE);
        for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
        if (HasFailure()) break;
    }
}
