// The telnet command line: telnet [options] [hostname].
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/message_box.h"
#include "telnet/session/exit.h"
#include "telnet/session/startup.h"
#include "telnet/session/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ntkit_version.h"

namespace {

// Set when there is no terminal for a message box: option errors go to the
// error stream with the usage text, and the program ends with the status
// of a fatal message.
bool g_errors_to_stream = false;

constexpr int kOptionErrorStatus = 255;

constexpr char kSynopsis[] =
    "Usage: telnet [-c codepage] [-d filename] [-e envlist]\n"
    "              [-f config]   [-h height]   [-k keyboard]\n"
    "              [-l filename] [-o printer]  [-p port]    \n"
    "              [-t termtype] [-u color]    [-w width]   [hostname]\n";

[[noreturn]] void stream_error(const char* text) {
    std::fprintf(stderr, "telnet: %s\n", text);
    startup_print_usage(stderr);
    std::fflush(nullptr);
    std::_Exit(kOptionErrorStatus);
}

// An option this program does not know: a usage error on the normal
// screen, not a box (nothing is wrong with a value the user meant).
[[noreturn]] void unknown_option(const char* opt) {
    char text[300];
    std::snprintf(text, sizeof text, "unknown option %.256s", opt);
    if (!g_errors_to_stream) startup_close_console();
    // The synopsis only: the whole text would scroll the message away.
    std::fprintf(stderr, "telnet: %s\n%sType 'telnet -?' for the options.\n", text, kSynopsis);
    telnet_exit(kOptionErrorStatus);
}

// Shows "Do you want to continue?"; returns only on Y.
void ask(const char* format, const char* value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    // Does not return, so without a terminal a file that cannot be opened ends the program instead
    // of raising a question.
    if (g_errors_to_stream) stream_error(text);
    message_box(text, 0, 1);
}

// Compares the whole name without regard to case: LPT1 is accepted, lpt5 is not.
bool is_printer(const char* name) {
    static const char* const kPorts[] = {"prn", "lpt1", "lpt2", "lpt3", "lpt4"};
    for (const char* p : kPorts)
        if (strcasecmp(name, p) == 0) return true;
    return false;
}

// The fields of the debug or the log file.
struct OutputFile {
    const char* name;
    FILE** file;
    int32_t* on;
    int32_t* open;
    uint32_t toggle;
    const char* failure;
};

OutputFile output_file(TelnetSession& s, char which) {
    if (which == 'd')
        return {s.debugFileName, &s.debugFile, &s.traceOn, &s.debugFileOpen, TOGGLE_DEBUG,
                "Error: Cannot open debug file %s."};
    return {s.logFileName, &s.logFile, &s.logOn, &s.logFileOpen, TOGGLE_LOG, "Error: Cannot open log file %s."};
}

// Opens a trace or log file for appending (not inherited by the shell);
// on failure asks whether to go on without it.
void open_output(TelnetSession& s, const OutputFile& out) {
    if (FILE* f = session_open_append(out.name)) {
        *out.file = f;
        *out.on = 1;
        *out.open = 1;
        s.toggleFlags |= out.toggle;
    } else {
        ask(out.failure, out.name);
    }
}

// What to do with a parse, by its outcome.
void act_on(TelnetSession& s, const StartupOptions& o) {
    switch (o.outcome) {
    case StartupOutcome::Go: startup_open_files(s, o); return;
    case StartupOutcome::Usage:
    case StartupOutcome::Version:
        if (g_errors_to_stream) return;  // the caller says why it cannot go on
        startup_close_console();
        if (o.outcome == StartupOutcome::Usage) startup_print_usage();
        else std::printf("telnet (ntkit) %s\n", NTKIT_VERSION);
        telnet_exit(0);
    case StartupOutcome::UnknownOption: unknown_option(o.message);
    case StartupOutcome::Error: startup_fatal("%s", o.message);
    }
}

}  // namespace

// Formats into a local buffer, cutting the text at 511 characters, and then picks the way out: the
// error stream while startup_check_options is running, else the message box.
void startup_fatal(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (g_errors_to_stream) stream_error(text);
    message_box(text, 1, 0);
    telnet_exit(-1);  // message_box ends the program; kept for the compiler
}

void startup_check_options(int argc, char** argv) {
    static TelnetSession scratch;
    g_errors_to_stream = true;
    act_on(scratch, startup_parse_options(scratch, argc, argv));
    g_errors_to_stream = false;
    for (FILE* f : {scratch.debugFile, scratch.logFile})
        if (f) std::fclose(f);
}

void startup_print_usage(FILE* out) {
    std::fprintf(out, "Telnet - version %s on %s.\n\n", NTKIT_VERSION, NTKIT_SYSTEM);
    std::fputs(kSynopsis, out);
    std::fputs("\nOption:\n"
               "       -?            display this help message\n"
               "       -c codepage   specify code page translation table\n"
               "       -d filename   specify debugging filename\n"
               "       -e envlist    specify environment variables\n"
               "       -f config     specify configuration filename in <ETC> directory\n"
               "       -h height     specify screen height\n"
               "       -k keyboard   specify keyboard type\n"
               "       -l filename   specify logging filename\n"
               "       -o printer    specify local printer port name\n"
               "       -p port       specify remote port number\n"
               "       -t termtype   specify terminal emulator type\n"
               "       -u color      specify color for underline\n"
               "       -w width      specify screen width\n",
               out);
    // Options of this program beyond the classic list.
    std::fputs("       -s            end the program on connection errors\n"
               "       -utf8 on|off  read the host's output as UTF-8 (default: as the locale)\n"
               "       -nc           no colour\n"
               "       -fb           merge background colours\n"
               "       -cc           erase with the current colour\n"
               "       --help        display this help message\n"
               "       --version     display the version\n"
               "       hostname [port]  the host to connect to, and its port as with -p\n",
               out);
    std::fflush(out);
}

namespace {

// Tells startup_profile_keys that utf8Host came from the command line and must not be replaced by
// the profile or the locale.
bool g_utf8Chosen = false;

// Longest values the record's fields take.
constexpr size_t kHostMax = sizeof TelnetSession{}.hostName - 1;           // 255
// The byte taken off is for the closing NUL. sizeof does not evaluate its operand, so no
// TelnetSession is built for these constants.
constexpr size_t kFileMax = sizeof TelnetSession{}.debugFileName - 1;      // 80
constexpr size_t kCodePageMax = sizeof TelnetSession{}.codePageName - 1;   // 81
constexpr size_t kEnvironMax = sizeof TelnetSession{}.environArgument - 1; // 255
constexpr size_t kServiceMax = sizeof TelnetSession{}.serviceName - 1;     // 81

StartupOptions& fail(StartupOptions& o, const char* format, ...) __attribute__((format(printf, 2, 3)));
StartupOptions& fail(StartupOptions& o, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(o.message, sizeof o.message, format, ap);
    va_end(ap);
    o.outcome = StartupOutcome::Error;
    return o;
}

// Copies value into a field of max+1 bytes, refusing what does not fit.
bool store(StartupOptions& o, char* field, size_t max, const char* value, const char* what) {
    if (std::strlen(value) > max) {
        fail(o, "Error: %s longer than %zu characters.", what, max);
        return false;
    }
    std::memcpy(field, value, std::strlen(value) + 1);
    return true;
}

// A number is the port; a value that reads as 0 names a service.
bool store_port(StartupOptions& o, TelnetSession& s, const char* value) {
    int port = std::atoi(value);
    if (port == 0) {
        if (!store(o, s.serviceName, kServiceMax, value, "service name")) return false;
        s.port = -1;
    } else {
        s.port = port;
    }
    return true;
}

// Notes a file to open once the whole line is sound, in the order given.
void open_later(StartupOptions& o, char which) {
    for (int i = 0; i < o.nopens; ++i) {
        if (o.opens[i] != which) continue;
        for (int j = i; j + 1 < o.nopens; ++j) o.opens[j] = o.opens[j + 1];
        --o.nopens;
        break;
    }
    o.opens[o.nopens++] = which;
}

}  // namespace

bool startup_utf8_chosen() { return g_utf8Chosen; }

void startup_open_files(TelnetSession& s, const StartupOptions& o) {
    for (int i = 0; i < o.nopens; ++i) open_output(s, output_file(s, o.opens[i]));
}

void startup_act_on_options(TelnetSession& s, const StartupOptions& o) { act_on(s, o); }

StartupOptions startup_parse_options(TelnetSession& s, int argc, char** argv) {
    StartupOptions o;
    g_utf8Chosen = false;
    if (argc > 1 && (std::strcmp(argv[1], "-?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        o.outcome = StartupOutcome::Usage;
        return o;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        o.outcome = StartupOutcome::Version;
        return o;
    }
    bool haveHost = false, havePort = false;
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        // The value of an option is the next argument, whatever it looks like.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto is = [opt](const char* name) { return std::strcmp(opt, name) == 0; };
        auto is_any_case = [opt](const char* name) { return strcasecmp(opt, name) == 0; };
        // Takes the value; false (with the message) when there is none.
        auto need = [&](const char* message) {
            if (!value) {
                fail(o, "%s", message);
                return false;
            }
            ++i;
            return true;
        };

        if (is_any_case("-d")) {
            if (!need("Error: debug filename not specified.") ||
                !store(o, s.debugFileName, kFileMax, value, "debug filename"))
                return o;
            open_later(o, 'd');
        } else if (is_any_case("-s")) {
            s.exitOnError = 1;
        } else if (is_any_case("-e")) {
            if (!need("Error: environ list not specified.") ||
                !store(o, s.environArgument, kEnvironMax, value, "environ list"))
                return o;
            s.environOffered = 1;
        } else if (is_any_case("-o")) {
            if (!need("Error: printer port not specified.")) return o;
            if (!is_printer(value)) return fail(o, "Error: printer port not supported.");
            if (!store(o, s.printerName, kFileMax, value, "printer port")) return o;
        } else if (is("-l")) {
            if (!need("Error: log filename not specified.") ||
                !store(o, s.logFileName, kFileMax, value, "log filename"))
                return o;
            open_later(o, 'l');
        } else if (is("-c")) {
            if (!need("Error: codepage filename not specified.") ||
                !store(o, s.codePageName, kCodePageMax, value, "codepage filename"))
                return o;
        } else if (is("-p")) {
            if (!need("Error: port number not specified.") || !store_port(o, s, value)) return o;
        } else if (is("-u")) {
            if (!need("Error: underline color not specified.")) return o;
            int color = std::atoi(value);
            if (color < 1 || color > 7) return fail(o, "Error: underline color not supported.");
            s.underlineColor = color == 6 ? 14 : color;  // brown shows as yellow
        } else if (is("-k")) {
            if (!need("Error: keyboard type not specified.")) return o;
            int type = std::atoi(value);
            if (type < 1 || type > 15) return fail(o, "Error: keyboard type not supported.");
            s.keyboardType = type;
        } else if (is("-h")) {
            if (!need("Error: screen height not specified.")) return o;
            int rows = std::atoi(value);
            if (rows == 0) return fail(o, "Error: invalid screen height %d.", rows);
            if (rows != 24 && rows != 25 && rows != 43 && rows != 50)
                return fail(o, "Error: %d-row is not supported.", rows);
            s.screenRows = s.fixedRows = rows;
        } else if (is("-w")) {
            if (!need("Error: screen width not specified.")) return o;
            int columns = std::atoi(value);
            if (columns == 0) return fail(o, "Error: invalid screen width %d.", columns);
            if (columns == 132 && s.fullScreen == 0)
                return fail(o, "Error: 132-col is only supported under full screen XGA.");
            if (columns != 80 && columns != 132) return fail(o, "Error: %d-column is not supported.", columns);
            s.screenColumns = s.fixedColumns = columns;
        } else if (is_any_case("-t")) {
            if (!need("Error: terminal type not specified.")) return o;
            int row = emulator_lookup(value);
            if (row < 0) return fail(o, "Error: Emulator %s not supported.", value);
            s.emulatorIndex = row;
            std::snprintf(s.terminalTypeName, sizeof s.terminalTypeName, "%s", emulator_names[row]);
            s.emulatorChosen = 1;
        } else if (is_any_case("-f")) {
            if (!need("Error: config filename not specified.")) return o;
            const bool addSuffix = std::strchr(value, '.') == nullptr;
            const size_t length = std::strlen(value) + (addSuffix ? 4 : 0);
            if (length > kFileMax) return fail(o, "Error: config filename longer than %zu characters.", kFileMax);
            std::snprintf(s.configFileName, sizeof s.configFileName, "%s%s", value, addSuffix ? ".cfg" : "");
        } else if (is_any_case("-utf8")) {
            if (!need("Error: utf8 mode not specified.")) return o;
            if (strcasecmp(value, "on") != 0 && strcasecmp(value, "off") != 0)
                return fail(o, "Error: utf8 mode %s not supported.", value);
            s.utf8Host = strcasecmp(value, "on") == 0;
            g_utf8Chosen = true;
        } else if (is_any_case("-nc")) {
            s.noColor = 1;
        } else if (is_any_case("-fb")) {
            s.mergeBackground = 1;
        } else if (is_any_case("-cc")) {
            s.eraseWithCurrent = 1;
        } else if (is("-?")) {
            o.outcome = StartupOutcome::Usage;  // after other arguments too
            return o;
        } else if (opt[0] == '-' && opt[1] != '\0') {
            // No host name begins with a hyphen (RFC 952, RFC 1123 2.1).
            o.outcome = StartupOutcome::UnknownOption;
            std::snprintf(o.message, sizeof o.message, "%.256s", opt);
            return o;
        } else {
            // telnet host [port]: a second operand is the port, as -p.
            if (havePort) {
                o.outcome = StartupOutcome::Usage;
                return o;
            }
            if (haveHost) {
                if (!store_port(o, s, opt)) return o;
                havePort = true;
                continue;
            }
            if (!store(o, s.hostName, kHostMax, opt, "host name")) return o;
            haveHost = true;
        }
    }
    return o;
}
