// Threads, two-state semaphores and the command shell.
#include "platform/shell.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Checks thread start and join, the semaphore's two states, and which shell run_shell picks and
// what status it returns. The thread tests pass work to lambdas that capture locals by reference,
// so each joins before those locals go out of scope. The shell tests share one output file and the
// COMSPEC variable, both cleared after each test.
TEST(Thread, RunsWithTheStackSizeAsked) {
    size_t stack = 0;
    ntk::Thread t;
    ASSERT_TRUE(t.start([&] {
        pthread_attr_t a;
        pthread_getattr_np(pthread_self(), &a);
        pthread_attr_getstacksize(&a, &stack);
        pthread_attr_destroy(&a);
    }, 64000));
    // The object counts as running until join, so this start is refused even if the first body has
    // already returned.
    EXPECT_FALSE(t.start([] {}, 64000));  // one thread per object
    t.join();
    EXPECT_GE(stack, 64000u);
    EXPECT_LT(stack, 1024u * 1024u);  // not the default 8 MiB
}

// Main and the thread alternate strictly: each ping allows one increment, and the pong holds main
// until it is done. No post can meet a semaphore that is still set, so two states are enough for
// 1000 rounds.
TEST(BinarySemaphore, PingPongAndTwoStates) {
    ntk::BinarySemaphore ping, pong;
    std::atomic<int> turns{0};
    ntk::Thread t;
    ASSERT_TRUE(t.start([&] {
        for (int i = 0; i < 1000; ++i) {
            ping.wait();
            ++turns;
            pong.post();
        }
    }, 64000));
    for (int i = 0; i < 1000; ++i) {
        ping.post();
        pong.wait();
        EXPECT_EQ(turns.load(), i + 1);
    }
    t.join();

    ntk::BinarySemaphore s;
    EXPECT_FALSE(s.wait_for(10));
    s.post();
    s.post();  // still just set
    // The two posts above satisfy one wait; the next finds the semaphore clear and times out after
    // 10 ms.
    EXPECT_TRUE(s.wait_for(10));
    EXPECT_FALSE(s.wait_for(10));
    ntk::BinarySemaphore set(true);
    EXPECT_TRUE(set.wait_for(0));
}

class Shell : public ::testing::Test {
protected:
    std::string file = "/tmp/ntk_shell_" + std::to_string(getpid());
    void TearDown() override {
        unsetenv("COMSPEC");
        std::remove(file.c_str());
    }
    std::string read_file() {
        std::ifstream in(file);
        std::string s;
        std::getline(in, s);
        return s;
    }
};

TEST_F(Shell, ChoosesComspecThenShellAndReportsStatus) {
    setenv("COMSPEC", "/bin/bash", 1);
    // $0 holds the path the shell was started by, so the file's first line names the shell chosen.
    EXPECT_EQ(ntk::run_shell(("echo $0 > " + file).c_str()), 0);
    EXPECT_EQ(read_file(), "/bin/bash");
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/sh", 1);
    EXPECT_EQ(ntk::run_shell(("echo $0 > " + file).c_str()), 0);
    EXPECT_EQ(read_file(), "/bin/sh");
    EXPECT_EQ(ntk::run_shell("exit 3"), 3);
    // $$ is the shell's own process id, so the shell dies by signal 15 and the status is 143.
    EXPECT_EQ(ntk::run_shell("kill -TERM $$"), 128 + SIGTERM);
    setenv("COMSPEC", "/nonexistent/shell", 1);
    // SHELL is still /bin/sh here, so 127 also shows that a COMSPEC that cannot be run does not
    // fall back to it.
    EXPECT_EQ(ntk::run_shell("true"), 127);
}

}  // namespace
