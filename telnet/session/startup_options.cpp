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

// Longest values the record's fields take.
constexpr size_t kHostMax = sizeof TelnetSession{}.hostName - 1;           // 255
constexpr size_t kFileMax = sizeof TelnetSession{}.debugFileName - 1;      // 80
constexpr size_t kCodePageMax = sizeof TelnetSession{}.codePageName - 1;   // 81
constexpr size_t kEnvironMax = sizeof TelnetSession{}.environArgument - 1; // 255
constexpr size_t kServiceMax = sizeof TelnetSession{}.serviceName - 1;     // 81

// Shows "Do you want to continue?"; returns only on Y.
void ask(const char* format, const char* value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    if (g_errors_to_stream) stream_error(text);
    message_box(text, 0, 1);
}

// Copies value into a field of size+1 bytes, refusing what does not fit.
void store(char* field, size_t max, const char* value, const char* what) {
    if (std::strlen(value) > max) startup_fatal("Error: %s longer than %zu characters.", what, max);
    std::memcpy(field, value, std::strlen(value) + 1);
}

bool is_printer(const char* name) {
    static const char* const kPorts[] = {"prn", "lpt1", "lpt2", "lpt3", "lpt4"};
    for (const char* p : kPorts)
        if (strcasecmp(name, p) == 0) return true;
    return false;
}

// The fields of the debug or the log file.
struct OutputFile {
    FILE** file;
    int32_t* on;
    int32_t* open;
    uint32_t toggle;
};

// Opens a trace or log file for appending (not inherited by the shell);
// on failure asks whether to go on without it.
void open_output(TelnetSession& s, const char* name, OutputFile out, const char* failure) {
    if (FILE* f = session_open_append(name)) {
        *out.file = f;
        *out.on = 1;
        *out.open = 1;
        s.toggleFlags |= out.toggle;
    } else {
        ask(failure, name);
    }
}

}  // namespace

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
    (void)startup_parse_options(scratch, argc, argv);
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

bool g_utf8Chosen = false;

// A number is the port; a value that reads as 0 names a service.
void store_port(TelnetSession& s, const char* value) {
    int port = std::atoi(value);
    if (port == 0) {
        store(s.serviceName, kServiceMax, value, "service name");
        s.port = -1;
    } else {
        s.port = port;
    }
}

}  // namespace

bool startup_utf8_chosen() { return g_utf8Chosen; }

int startup_parse_options(TelnetSession& s, int argc, char** argv) {
    g_utf8Chosen = false;
    if (argc > 1 && std::strcmp(argv[1], "-?") == 0) return 1;
    bool haveHost = false, havePort = false;
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        // The value of an option is the next argument, whatever it looks like.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto is = [opt](const char* name) { return std::strcmp(opt, name) == 0; };
        auto is_any_case = [opt](const char* name) { return strcasecmp(opt, name) == 0; };
        auto need = [&](const char* message) {
            if (!value) startup_fatal("%s", message);
            ++i;
        };

        if (is_any_case("-d")) {
            need("Error: debug filename not specified.");
            store(s.debugFileName, kFileMax, value, "debug filename");
            open_output(s, s.debugFileName, OutputFile{&s.debugFile, &s.traceOn, &s.debugFileOpen, TOGGLE_DEBUG},
                        "Error: Cannot open debug file %s.");
        } else if (is_any_case("-s")) {
            s.exitOnError = 1;
        } else if (is_any_case("-e")) {
            need("Error: environ list not specified.");
            store(s.environArgument, kEnvironMax, value, "environ list");
            s.environOffered = 1;
        } else if (is_any_case("-o")) {
            need("Error: printer port not specified.");
            if (!is_printer(value)) startup_fatal("Error: printer port not supported.");
            store(s.printerName, kFileMax, value, "printer port");
        } else if (is("-l")) {
            need("Error: log filename not specified.");
            store(s.logFileName, kFileMax, value, "log filename");
            open_output(s, s.logFileName, OutputFile{&s.logFile, &s.logOn, &s.logFileOpen, TOGGLE_LOG},
                        "Error: Cannot open log file %s.");
        } else if (is("-c")) {
            need("Error: codepage filename not specified.");
            store(s.codePageName, kCodePageMax, value, "codepage filename");
        } else if (is("-p")) {
            need("Error: port number not specified.");
            store_port(s, value);
        } else if (is("-u")) {
            need("Error: underline color not specified.");
            int color = std::atoi(value);
            if (color < 1 || color > 7) startup_fatal("Error: underline color not supported.");
            s.underlineColor = color == 6 ? 14 : color;  // brown shows as yellow
        } else if (is("-k")) {
            need("Error: keyboard type not specified.");
            int type = std::atoi(value);
            if (type < 1 || type > 15) startup_fatal("Error: keyboard type not supported.");
            s.keyboardType = type;
        } else if (is("-h")) {
            need("Error: screen height not specified.");
            int rows = std::atoi(value);
            if (rows == 0) startup_fatal("Error: invalid screen height %d.", rows);
            if (rows != 24 && rows != 25 && rows != 43 && rows != 50)
                startup_fatal("Error: %d-row is not supported.", rows);
            s.screenRows = rows;
        } else if (is("-w")) {
            need("Error: screen width not specified.");
            int columns = std::atoi(value);
            if (columns == 0) startup_fatal("Error: invalid screen width %d.", columns);
            if (columns == 132 && s.fullScreen == 0)
                startup_fatal("Error: 132-col is only supported under full screen XGA.");
            if (columns != 80 && columns != 132) startup_fatal("Error: %d-column is not supported.", columns);
            s.screenColumns = columns;
        } else if (is_any_case("-t")) {
            need("Error: terminal type not specified.");
            int row = emulator_lookup(value);
            if (row < 0) startup_fatal("Error: Emulator %s not supported.", value);
            s.emulatorIndex = row;
            std::snprintf(s.terminalTypeName, sizeof s.terminalTypeName, "%s", emulator_names[row]);
            s.emulatorChosen = 1;
        } else if (is_any_case("-f")) {
            need("Error: config filename not specified.");
            const bool addSuffix = std::strchr(value, '.') == nullptr;
            const size_t length = std::strlen(value) + (addSuffix ? 4 : 0);
            if (length > kFileMax)
                startup_fatal("Error: config filename longer than %zu characters.", kFileMax);
            std::snprintf(s.configFileName, sizeof s.configFileName, "%s%s", value, addSuffix ? ".cfg" : "");
        } else if (is_any_case("-utf8")) {
            need("Error: utf8 mode not specified.");
            if (strcasecmp(value, "on") != 0 && strcasecmp(value, "off") != 0)
                startup_fatal("Error: utf8 mode %s not supported.", value);
            s.utf8Host = strcasecmp(value, "on") == 0;
            g_utf8Chosen = true;
        } else if (is_any_case("-nc")) {
            s.noColor = 1;
        } else if (is_any_case("-fb")) {
            s.mergeBackground = 1;
        } else if (is_any_case("-cc")) {
            s.eraseWithCurrent = 1;
        } else if (is("-?")) {
            return 1;  // after other arguments too
        } else if (opt[0] == '-' && opt[1] != '\0') {
            // No host name begins with a hyphen (RFC 952, RFC 1123 2.1).
            unknown_option(opt);
        } else {
            // telnet host [port]: a second operand is the port, as -p.
            if (havePort) return 1;
            if (haveHost) {
                store_port(s, opt);
                havePort = true;
                continue;
            }
            store(s.hostName, kHostMax, opt, "host name");
            haveHost = true;
        }
    }
    return 0;
}
