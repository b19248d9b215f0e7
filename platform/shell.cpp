/*
 * Runs a shell as a child process and waits for it, ignoring SIGINT and SIGQUIT in the parent from
 * before the fork until the wait is over. The parent then puts its earlier signal handling back,
 * also when fork fails.
 */
#include "platform/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ntk {

int run_shell(const char* command) {
    const char* shell = std::getenv("COMSPEC");
    if (!shell || !*shell) shell = std::getenv("SHELL");
    if (!shell || !*shell) shell = "/bin/sh";

    // The shell gets the keyboard signals; we wait for it without them.
    struct sigaction ignore{}, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = ::fork();
    if (pid == 0) {
        // Ignored signals stay ignored across exec, so without this the shell would inherit that
        // state.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        if (command)
            ::execl(shell, shell, "-c", command, static_cast<char*>(nullptr));
        else
            ::execl(shell, shell, static_cast<char*>(nullptr));
        // Reached only if exec failed; _exit keeps the child from flushing stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = -1;
    if (pid > 0) {
        int ws = 0;
        pid_t r;
        do r = ::waitpid(pid, &ws, 0);
        while (r < 0 && errno == EINTR);
        if (r == pid) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return status;
}

}  // namespace ntk
