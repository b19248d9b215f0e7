/* Preloaded into the optimised build's test run by scripts/test: notes,
 * once per process, which test started a thread in a program of the build
 * tree (NTKIT_THREAD_PROBE_DIR). The test is named by its command line:
 * that of the ancestor ctest started, or "?" and the program where a daemon
 * (a tmux server) stands between. Lines go to NTKIT_THREAD_LOG, and
 * scripts/tsan-audit then finds the tests that start a thread but do not
 * run under ThreadSanitizer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int noted;

/* The parent of pid and its command name, from /proc/PID/stat. */
static int parent_of(int pid, char* comm, size_t size) {
    char path[64], buf[1024];
    int fd, ppid = 0;
    ssize_t n;
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    {
        char* open_paren = strchr(buf, '(');
        char* close_paren = strrchr(buf, ')');
        if (!open_paren || !close_paren || close_paren < open_paren) return 0;
        size_t len = (size_t)(close_paren - open_paren - 1);
        if (len >= size) len = size - 1;
        memcpy(comm, open_paren + 1, len);
        comm[len] = '\0';
        if (sscanf(close_paren + 2, "%*c %d", &ppid) != 1) return 0;
    }
    return ppid;
}

static void note(void) {
    const char* log = getenv("NTKIT_THREAD_LOG");
    const char* dir = getenv("NTKIT_THREAD_PROBE_DIR");
    char exe[4096], comm[64], line[8192];
    int pid = getpid(), test = 0, depth;
    ssize_t n;
    int fd;
    if (!log || !dir || !*dir) return;
    n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    if (strncmp(exe, dir, strlen(dir)) != 0) return;
    /* Up to the process whose parent is ctest: the test's own command. */
    for (depth = 0; depth < 64 && pid > 1; ++depth) {
        int ppid = parent_of(pid, comm, sizeof comm);
        char parent_comm[64];
        if (ppid <= 1) break;
        if (parent_of(ppid, parent_comm, sizeof parent_comm) >= 0 && strcmp(parent_comm, "ctest") == 0) {
            test = pid;
            break;
        }
        pid = ppid;
    }
    if (!test) {
        /* Under a daemon (a tmux server) the test is out of sight: the
         * program is noted instead, for the tests that name it. */
        size_t e = strlen(exe);
        line[0] = '?';
        line[1] = '\x1f';
        memcpy(line + 2, exe, e);
        n = (ssize_t)(e + 2);
        line[n] = '\n';
    } else {
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/cmdline", test);
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        n = read(fd, line, sizeof line - 2);
        close(fd);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            if (line[i] == '\0') line[i] = '\x1f';
        line[n] = '\n';
    }
    fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line, (size_t)n + 1);  /* one write: parallel tests' lines do not mix */
    close(fd);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static create_fn real;
    if (!real) real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    if (!__atomic_exchange_n(&noted, 1, __ATOMIC_RELAXED)) note();
    return real(thread, attr, start, arg);
}
