#include "ftp/intr.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sys.h"

namespace {
std::atomic<IntrMode> g_mode{IntrMode::Default};
std::atomic<int> g_pending{0};
std::atomic<void (*)()> g_wakeup{nullptr};
std::atomic<void (*)()> g_exit_hook{nullptr};
int g_pipe[2] = {-1, -1};
// Signals taken by sigwait, and those the signal thread has finished with.
std::atomic<unsigned> g_taken{0};
std::atomic<unsigned> g_done{0};
pthread_t g_main;

// SIGUSR1 only breaks the main thread out of a blocking call (EINTR).
void kick_handler(int) {}

void die_by(int sig) {
    if (auto h = g_exit_hook.load()) h();
    std::fflush(stdout);
    // End as the unhandled signal would, so the parent sees the same status.
    std::signal(sig, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void signal_loop(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        g_taken.fetch_add(1);
        switch (g_mode.load()) {
        case IntrMode::Default:
            die_by(sig);
            break;
        case IntrMode::Ignore:
            break;
        case IntrMode::Cancel:
            if (auto h = g_exit_hook.load()) h();
            std::printf("cancelled\n");
            std::fflush(stdout);
            _exit(1);
        case IntrMode::Handler: {
            g_pending.store(sig);
            char b = 1;
            (void)!ntk::sys_ops.write(g_pipe[1], &b, 1);
            if (auto w = g_wakeup.load()) w();
            pthread_kill(g_main, SIGUSR1);
            break;
        }
        }
        g_done.fetch_add(1);
    }
}
}  // namespace

void intr_start() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_main = pthread_self();
    struct sigaction sa {};
    sa.sa_handler = kick_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
    sigaction(SIGUSR1, &sa, nullptr);
    if (ntk::sys_ops.pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
    std::thread(signal_loop, set).detach();
}

IntrMode intr_set(IntrMode m) { return g_mode.exchange(m); }

int intr_take() {
    int s = g_pending.exchange(0);
    if (s != 0 && g_pipe[0] >= 0) {
        char b[16];
        while (ntk::sys_ops.read(g_pipe[0], b, sizeof b) > 0) {
        }
    }
    return s;
}

bool intr_pending() { return g_pending.load() != 0; }

void intr_settle() {
    // Linux queues a blocked signal even while it is ignored; setting the
    // action to SIG_IGN is what discards a pending one.
    for (int sig : {SIGINT, SIGQUIT}) {
        struct sigaction ign {}, old {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(sig, &ign, &old);
        sigaction(sig, &old, nullptr);
    }
    for (int i = 0; i < 1000 && g_done.load() != g_taken.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
int intr_fd() { return g_pipe[0]; }
void intr_set_wakeup(void (*f)()) { g_wakeup.store(f); }
void intr_set_exit_hook(void (*f)()) { g_exit_hook.store(f); }
