// Start-up of telnet: the command line, the display mode, the code page
// tables and the keyboard mode, in the order the program needs them.
#pragma once

#include <cstdio>

#include "telnet/session/telnet_session.h"

// Entry point: opens the user's terminal as the console, then telnet_run.
int telnet_main(int argc, char** argv);

// Everything after the console is chosen (tests install the in-memory one).
int telnet_run(int argc, char** argv);

// The function that gives the user's terminal back (run before the usage
// text is printed so it lands on the normal screen).
void startup_set_console_close(void (*fn)());
// Gives the user's terminal back now (when a function was set).
void startup_close_console();

// What a parse of the command line asks for.
enum class StartupOutcome {
    Go,             // go on; then open the files named (startup_open_files)
    Usage,          // -? or --help, or a third operand: the usage text, status 0
    Version,        // --version as the first argument: the version, status 0
    UnknownOption,  // message holds the option: a usage error, status 255
    Error,          // message holds the text of the fatal box
};

struct StartupOptions {
    StartupOutcome outcome = StartupOutcome::Go;
    char message[512] = {};
    // The debug ('d') and log ('l') files named, in the order given; opened
    // only once the whole line is sound.
    char opens[2] = {};
    int nopens = 0;
};

// Parses argv[1..] into s. Prints nothing, opens nothing, never ends the
// program: the outcome says what is to be done.
StartupOptions startup_parse_options(TelnetSession& s, int argc, char** argv);

// Opens the debug and log files a sound command line named; a file that
// cannot be opened raises the yes/no box (N ends the program).
void startup_open_files(TelnetSession& s, const StartupOptions& o);

// Does what a parse asks for: opens the files and returns on Go; prints
// the usage text or the version and ends with 0; shows the error (the
// fatal box, or the usage on the error stream for an unknown option) and
// ends with status 255.
void startup_act_on_options(TelnetSession& s, const StartupOptions& o);

// Prints the usage text (to standard output unless told otherwise).
void startup_print_usage(FILE* out = stdout);

// Without a terminal: an option error is printed on the error stream with
// the usage text and ends the program with status 255; returns when the
// options are sound.
void startup_check_options(int argc, char** argv);

// Settles screenRows/screenColumns against the console's mode and changes
// the mode when needed (fatal when the size cannot be shown).
void startup_display_mode(TelnetSession& s);

// Chooses the translation: -c, else the profile; loads the module.
void startup_code_page(TelnetSession& s);
// [TELNET] keys of the profile: BACKSPACE=BS|DEL, UTF8=ON|OFF (UTF-8 host
// mode; without the key and -utf8 it follows the user's locale).
void startup_profile_keys(TelnetSession& s);
// -utf8 was given.
bool startup_utf8_chosen();
// The user's locale (LC_ALL, LC_CTYPE, LANG) names UTF-8.
bool startup_locale_is_utf8();

// Display code page 850 for a loaded module; keyboard into raw mode.
void startup_keyboard(TelnetSession& s);

// The prompt: the program name as invoked, without its directory, and "> ".
void startup_prompt(TelnetSession& s, const char* argv0);

// Formats a message into a buffer of its own and shows it in the ending
// message box (does not return).
[[noreturn]] void startup_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
