// Entry point of telnet: the user's terminal becomes the console before
// anything else, so even an option error can raise the message box.
#include "telnet/session/exit.h"
#include "telnet/session/startup.h"

#include <cstdio>
#include <cstring>

#include "ntkit_version.h"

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
    // The usage text and the version need no terminal (telnet -? | less).
    if (argc > 1 && (std::strcmp(argv[1], "-?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        startup_print_usage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("telnet (ntkit) %s\n", NTKIT_VERSION);
        return 0;
    }
#ifdef TELNET_HAVE_TERMINAL
    if (!console_terminal_open()) {
        // No box without a terminal: option errors are told on the stream.
        startup_check_options(argc, argv);
        std::fprintf(stderr, "telnet: standard input and output must be a terminal\n");
        return 255;
    }
#endif
    telnet_at_exit(close_terminal);
    startup_set_console_close(close_terminal);
    return telnet_run(argc, argv);
}
