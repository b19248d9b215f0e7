// Starting the user's command shell.
#pragma once

namespace ntk {

// Runs $COMSPEC if set, else $SHELL, else /bin/sh: interactive without a
// command, else "shell -c command". Waits for it; returns its exit status,
// 128 + the signal number when a signal ended it, 127 when the shell could

int run_shell(const char* command_or_null);

}  // namespace ntk
