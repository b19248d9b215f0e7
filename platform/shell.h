// Starting the user's command shell.
#pragma once

namespace ntk {

// Runs $COMSPEC if set, else $SHELL, else /bin/sh: interactive without a
// command, else "shell -c command". Waits for it; returns its exit status,
// 128 + the signal number when a signal ended it, 127 when the shell could
// not be run, or -1 when no process could be made. The caller hands the
// terminal over around it (console_terminal_suspend / _resume).
int run_shell(const char* command_or_null);

}  // namespace ntk
