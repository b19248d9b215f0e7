// Entry point of telnet: the user's terminal becomes the console before
// anything else, so even an option error can raise the message box.
#include "telnet/session/exit.h"
#include "telnet/session/startup.h"

#include <cstdio>

#if __has_include("platform/console_terminal.h")
#include "platform/console_terminal.h"
#define TELNET_HAVE_TERMINAL 1
#endif

namespace {

void close_terminal() {
#ifdef TELNET_HAVE_TERMINAL
    static bool closed = false;
    if (closed) return;
    closed = true;
    console_terminal_close();
#endif
}

}  // namespace

int telnet_main(int argc, char** argv) {
#ifdef TELNET_HAVE_TERMINAL
    if (console_terminal_open() != 0) {
        std::fprintf(stderr, "telnet: standard input and output must be a terminal\n");
        return 255;
    }
#endif
    telnet_at_exit(close_terminal);
    startup_set_console_close(close_terminal);
    return telnet_run(argc, argv);
}
