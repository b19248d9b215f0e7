// Start-up of telnet: the command line with its usage text and messages,
// the display mode, the code page choice, the keyboard mode and the keys of
// terminal mode, against the in-memory console.
#include "platform/console_memory.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/exit.h"
#include "telnet/session/mainloop.h"
#include "telnet/session/startup.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "ntkit_version.h"
#include <string>
#include <vector>

namespace {

// Checks how telnet starts, in two ways. Whole-program cases fork a child that runs telnet_run
// against an in-memory console; the parent collects standard output, error stream, message box
// text and exit status through pipes and compares them. The other cases call the option parser,
// file opening, display mode, code page, prompt and key functions directly, mostly on a new
// TelnetSession on the heap. The direct calls share process-wide state (g_session, the memory
// console, the emulator table, the character tables, environment variables), so fixtures and tests
// put back what they change, while changes in a child end with it.
const char kUsageBody[] =
    "Usage: telnet [-c codepage] [-d filename] [-e envlist]\n"
    "              [-f config]   [-h height]   [-k keyboard]\n"
    "              [-l filename] [-o printer]  [-p port]    \n"
    "              [-t termtype] [-u color]    [-w width]   [hostname]\n"
    "\nOption:\n"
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
    "       -w width      specify screen width\n"
    "       -s            end the program on connection errors\n"
    "       -utf8 on|off  read the host's output as UTF-8 (default: as the locale)\n"
    "       -nc           no colour\n"
    "       -fb           merge background colours\n"
    "       -cc           erase with the current colour\n"
    "       --help        display this help message\n"
    "       --version     display the version\n"
    "       hostname [port]  the host to connect to, and its port as with -p\n";

// Returns at end of file, which a pipe reports once its last write end is closed, so the caller
// must close its own copy of the write end first. A read error ends the loop too and leaves what
// had arrived until then.
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// What a child run of telnet showed: standard output, the text written
// into message boxes (con_write_tty) and its exit status.
struct TelnetRun {
    std::string out;
    std::string box;
    // The child's error stream, kept apart from standard output because usage asked for goes to
    // one and usage errors and connection failures go to the other.
    std::string err;
    // Stays -1 when the pipes could not be made, and run_telnet also stores -1 for a child ended
    // by a signal. Real exit statuses are 0 to 255, so -1 cannot be mistaken for one.
    int status = -1;
};

// Global because dump_box is registered as an exit function without arguments. It is set in the
// child after the fork, so the parent's copy stays -1.
int g_box_fd = -1;

// The memory console lives in the child's own memory and is gone with it, so its text has to be
// written to the pipe on the way out. This runs as an exit function because telnet_run does not
// come back to its caller.
void dump_box() {
    const std::string& t = g_memory_console.ttyOutput;
    (void)!write(g_box_fd, t.data(), t.size());
}

// Runs telnet_run(args) in a child with the in-memory console (rows x
// columns), the given keys queued, and `setup` run first.
TelnetRun run_telnet(std::vector<std::string> args, const std::string& keys = "k", int rows = 25, int columns = 80,
               const std::function<void()>& setup = {}) {
    // One pipe per stream. If one cannot be made, the default TelnetRun goes back with status -1,
    // which the callers' status checks then report as a failure.
    int out[2], box[2], err[2];
    if (pipe(out) != 0 || pipe(box) != 0 || pipe(err) != 0) return {};
    // The child is needed because telnet_run ends its process. It also keeps the console,
    // environment and session changes of one run away from the parent and from later runs.
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(box[0]);
        close(err[0]);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        g_box_fd = box[1];
        // The order matters from here on: the console must exist before keys can be queued on it,
        // and setup comes after both so that it may replace console functions, yet before
        // telnet_run so that its environment variables are seen.
        memory_console_install(rows, columns);
        memory_console_push_text(keys);
        if (setup) setup();
        telnet_at_exit(dump_box);
        // Program name in the first place, as main receives it. args was taken by value, so the
        // caller's vector is unchanged.
        args.insert(args.begin(), "/usr/bin/telnet");
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so args must not be changed after this
        // loop.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        telnet_run(static_cast<int>(args.size()), argv.data());
        // 77 is none of the statuses the tests expect (0, 1 and 255), so an unexpected return from
        // telnet_run shows up as a wrong status. _exit also keeps the child from running on into
        // the parent's test code.
        _exit(77);  // telnet_run always ends the program
    }
    // Without these closes the parent itself would hold the write ends open, and read_all would
    // wait for an end of file that cannot come.
    close(out[1]);
    close(box[1]);
    close(err[1]);
    TelnetRun r;
    // The first read lasts until the child closes its standard output, normally at its exit; text
    // for the box and the error stream waits in the pipe buffers meanwhile.
    r.out = read_all(out[0]);
    r.box = read_all(box[0]);
    r.err = read_all(err[0]);
    close(out[0]);
    close(box[0]);
    close(err[0]);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe could not exit while the parent
    // waited for it. The call also removes the finished child from the process table.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Parses a sound command line and opens the files it names, as start-up does.
void parse_and_open(TelnetSession& s, std::vector<char*>& argv) {
    // A googletest ASSERT needs a void function and leaves that function alone, so after a refused
    // line no file is opened but the calling test still goes on to its own checks. argv has no
    // closing null here, so its size is the argument count.
    const StartupOptions o = startup_parse_options(s, static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(o.outcome, StartupOutcome::Go) << o.message;
    startup_open_files(s, o);
}

// Usage that was asked for is a success: status 0, text on standard output and nothing in the
// message box.
void expect_usage(const TelnetRun& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.box, "");
    // Splits at the first blank line and keeps both line ends in the heading, because kUsageBody
    // has a blank line of its own before "Option:". Without a blank line find gives npos, npos + 2
    // wraps to 1, and the one-character heading fails the comparison below.
    const std::string head = r.out.substr(0, r.out.find("\n\n") + 2);
    // The version, not a build time: the same sources give the same program.
    EXPECT_EQ(head, "Telnet - version " NTKIT_VERSION " on Linux.\n\n");
    EXPECT_EQ(r.out.substr(head.size()), kUsageBody);
}

TEST(StartupUsage, PrintedExactlyAndEndsWithZero) {
    // The first operand is the host and the second the port, so a third one asks for the usage
    // whatever it says. In the last case -? comes first, and the bad colour 9 after it is not
    // reported.
    const std::vector<std::vector<std::string>> cases = {
        {"-?"},
        {"host1", "23", "host2"},  // host, port, and a third operand
        {"host", "23", "-?"},      // -? after host and port is a third operand
        {"host", "-?"},            // -? anywhere asks for the usage
        {"-?", "-u", "9"},         // -? first wins before any check
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        expect_usage(run_telnet(args));
    }
}

// An option the program does not know is a usage error, not a host name:
// the usage on the error stream once the terminal is given back, no box,
// and the status of an option error. Upper-case -L and -U are not -l, -u.
TEST(StartupUsage, UnknownOptionIsAUsageError) {
    // bad is the argument the message must name. In the last case vt100 is consumed as the value
    // of -t, so -x is the first unknown option; in the -L case the parse stops at -L, and x is not
    // taken for a host.
    const struct {
        std::vector<std::string> args;
        std::string bad;
    } cases[] = {
        {{"-Z"}, "-Z"},
        {{"-L", "x"}, "-L"},
        {{"-U", "8"}, "-U"},
        {{"host", "-Z"}, "-Z"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"-t", "vt100", "-x", "host"}, "-x"},
    };
    for (const auto& [args, bad] : cases) {
        SCOPED_TRACE(bad);
        const TelnetRun r = run_telnet(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.box, "");
        EXPECT_EQ(r.out, "");
        const std::string body = kUsageBody;
        // The + 1 keeps one of the two line ends, so the synopsis is the four lines from "Usage:"
        // to the hostname without the blank line or the option list.
        const std::string synopsis = body.substr(0, body.find("\n\n") + 1);
        EXPECT_EQ(r.err, "telnet: unknown option " + bad + "\n" + synopsis + "Type 'telnet -?' for the options.\n");
    }
}

// A host of the command line that cannot be reached: the reason on the
// error stream (the user's normal screen once the terminal is given back)
// and a failure status; with -s the box shows it first. A name with no
// name server listening fails at once.
TEST(StartupConnect, UnreachableHostEndsWithItsReason) {
    char dir[] = "/tmp/telnet-connect-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The child gets its own hosts, resolver and services files through ETC, so the result does
    // not depend on the machine's configuration. localhost is found in the hosts file, while
    // nosuch.invalid has to go to the name server at 127.0.0.1.
    std::ofstream(std::string(dir) + "/hosts") << "127.0.0.1 localhost\n";
    std::ofstream(std::string(dir) + "/resolv") << "nameserver 127.0.0.1\n";
    std::ofstream(std::string(dir) + "/services") << "telnet 23/tcp\n";
    int closedPort;
    {
        const int l = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves port 0, which makes bind choose a free port; getsockname then
        // tells which one it was. This avoids a fixed number that some service on the machine
        // might be using.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        close(l);  // bound, never listening: the port refuses
    }
    const std::string port = std::to_string(closedPort);
    // err is compared as a whole. box marks the -s case, where the reason must also be found in
    // the message box and the status is 255 instead of 1.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        bool box;
    } cases[] = {
        {{"nosuch.invalid"}, 1, "Unkown host : nosuch.invalid\n", false},
        {{"127.0.0.1", port}, 1, "Telnet connect:  Connection refused\n", false},
        {{"-p", port, "localhost"}, 1, "Telnet connect:  Connection refused\n", false},
        {{"-s", "127.0.0.1", port}, 255, "Telnet connect:  Connection refused\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto start = std::chrono::steady_clock::now();
        // The queued k answers the wait for a key in the -s case. setenv runs inside the child, so
        // the parent's ETC is not touched.
        TelnetRun r = run_telnet(c.args, "k", 25, 80, [&] { setenv("ETC", dir, 1); });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.box) {
            EXPECT_NE(r.box.find("Connection refused"), std::string::npos) << r.box;
        }
        EXPECT_LT(took, 3.0);  // no resolver time-outs waited out
    }
    // rmdir removes empty directories only, so the three files go first.
    for (const char* f : {"hosts", "resolv", "services"}) unlink((std::string(dir) + "/" + f).c_str());
    rmdir(dir);
}

// message is the box text without the "Hit any key to exit " that follows it. rows is the height
// of the child's console, 25 unless a case gives another; the width is 80 for all of them.
struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
    int rows = 25;
};

// Each string is one past a limit: 82 against 81 for a code page name, 256 against 255 for a host
// name or environment list. The 77 characters have no dot, so ".cfg" is added and makes 81, over
// the limit of 80. They stand before kErrors, which copies them while it is initialised.
const std::string kLong82(82, 'c');
const std::string kLong256(256, 'h');
const std::string kConfig77(77, 'f');

// Bad numbers show how far a line got: "abc" reads as 0 and is an invalid height, 30 is a number
// the parser refuses, and 50 gets the display mode's message instead. The code page cases at the
// end fail when the module is loaded, which is after the parse.
const ErrorCase kErrors[] = {
    {{"-d"}, "Error: debug filename not specified."},
    {{"-utf8"}, "Error: utf8 mode not specified."},
    {{"-UTF8", "maybe"}, "Error: utf8 mode maybe not supported."},
    {{"-D"}, "Error: debug filename not specified."},
    {{"-e"}, "Error: environ list not specified."},
    {{"-o"}, "Error: printer port not specified."},
    {{"-O", "com1"}, "Error: printer port not supported."},
    {{"-l"}, "Error: log filename not specified."},
    {{"-c"}, "Error: codepage filename not specified."},
    {{"-p"}, "Error: port number not specified."},
    {{"-u"}, "Error: underline color not specified."},
    {{"-u", "8"}, "Error: underline color not supported."},
    {{"-u", "0"}, "Error: underline color not supported."},
    {{"-k"}, "Error: keyboard type not specified."},
    {{"-k", "16"}, "Error: keyboard type not supported."},
    {{"-k", "x"}, "Error: keyboard type not supported."},
    {{"-h"}, "Error: screen height not specified."},
    {{"-h", "abc"}, "Error: invalid screen height 0."},
    {{"-h", "30"}, "Error: 30-row is not supported."},
    {{"-w"}, "Error: screen width not specified."},
    {{"-w", "0"}, "Error: invalid screen width 0."},
    {{"-w", "132"}, "Error: 132-col is only supported under full screen XGA."},
    {{"-w", "100"}, "Error: 100-column is not supported."},
    {{"-t"}, "Error: terminal type not specified."},
    {{"-T", "vt52"}, "Error: Emulator vt52 not supported."},
    {{"-f"}, "Error: config filename not specified."},
    {{"host", "-u", "9"}, "Error: underline color not supported."},
    {{"-c", kLong82}, "Error: codepage filename longer than 81 characters."},
    {{kLong256}, "Error: host name longer than 255 characters."},
    {{"-f", kConfig77}, "Error: config filename longer than 80 characters."},
    {{"-e", kLong256}, "Error: environ list longer than 255 characters."},
    {{"-h", "50"}, "Error: Screen mode 80 x 50 is not supported."},
    {{"-c", "nosuchcodepage"}, "Error: Cannot load code page nosuchcodepage."},
    {{"-c", "testcp_no302.dll"}, "Error: Loading code page testcp_no302.dll."},
    {{"-c", "testcp_no301"}, "Error: Loading code page testcp_no301."},
};

class StartupErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StartupErrors, ShownInTheFatalBoxThenStatus255) {
    const ErrorCase& c = GetParam();
    // The module directory is set for every case although just the code page cases use it. The
    // queued k answers the box; without a key there would be nothing to end the wait.
    const TelnetRun r = run_telnet(c.args, "k", c.rows, 80, [] { setenv("NTKIT_MODULES", TEST_CODEPAGE_DIR, 1); });
    EXPECT_EQ(r.status, 255);
    // The prompt follows the message directly, with no line end between them, and standard output
    // stays empty because the failure is shown in the box.
    EXPECT_EQ(r.box, c.message + "Hit any key to exit ");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Options, StartupErrors, ::testing::ValuesIn(kErrors));

TEST(StartupAsked, DebugFileThatCannotBeOpenedAsksAndNEnds) {
    // q is neither answer, so the question has to go on waiting until n ends the program. The
    // expected box text holds the question once: a wrong key does not print it again.
    const TelnetRun r = run_telnet({"-d", "/nonexistent-dir/trace"}, "qn");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.box, "Error: Cannot open debug file /nonexistent-dir/trace.Do you want to continue? (y/n) ");
}

// Parses args into a fresh record; the check looks at the result.
struct ParseCase {
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // in the table and made of letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::function<void(const TelnetSession&)> check;
    // Put into the record before the parse, because the parser looks at it: -w 132 is accepted
    // with full screen and refused without.
    int fullScreen = 0;
};

// "@TRACE" in a case's arguments stands for a fresh temporary file.
const std::string kTrace = "@TRACE";

// Colour 6 is stored as 14 while 3 stays 3. A -p value that is no number goes to serviceName and
// leaves port at -1; a number goes to port and leaves the name "telnet". A 76-character config
// name plus ".cfg" makes 80, the longest that fits. The argument after an option that takes a
// value is its value even if it looks like an option, so "-c -t" names a code page "-t".
const ParseCase kParses[] = {
    {"underline6", {"-u", "6"}, [](auto& s) { EXPECT_EQ(s.underlineColor, 14); }},
    {"underline3", {"-u", "3"}, [](auto& s) { EXPECT_EQ(s.underlineColor, 3); }},
    {"service", {"-p", "ftp"}, [](auto& s) { EXPECT_STREQ(s.serviceName, "ftp"); EXPECT_EQ(s.port, -1); }},
    {"port", {"-p", "23"}, [](auto& s) { EXPECT_EQ(s.port, 23); EXPECT_STREQ(s.serviceName, "telnet"); }},
    {"config_suffix", {"-f", "keys"}, [](auto& s) { EXPECT_STREQ(s.configFileName, "keys.cfg"); }},
    {"config_dot", {"-F", "keys.map"}, [](auto& s) { EXPECT_STREQ(s.configFileName, "keys.map"); }},
    {"config_76", {"-f", std::string(76, 'k')},
     [](auto& s) { EXPECT_EQ(std::string(s.configFileName), std::string(76, 'k') + ".cfg"); }},
    {"termtype", {"-t", "VT100"},
     [](auto& s) {
         // The type is matched without regard to case and its name stored in lower case.
         // emulatorChosen records that the user picked it.
         EXPECT_EQ(s.emulatorIndex, EMU_VT100);
         EXPECT_STREQ(s.terminalTypeName, "vt100");
         EXPECT_EQ(s.emulatorChosen, 1);
     }},
    {"switches", {"-S", "-NC", "-Fb", "-cC"},
     [](auto& s) {
         EXPECT_EQ(s.exitOnError, 1);
         EXPECT_EQ(s.noColor, 1);
         EXPECT_EQ(s.mergeBackground, 1);
         EXPECT_EQ(s.eraseWithCurrent, 1);
     }},
    {"size", {"-h", "43", "-w", "80"}, [](auto& s) { EXPECT_EQ(s.screenRows, 43); EXPECT_EQ(s.screenColumns, 80); }},
    {"wide_full_screen", {"-w", "132"}, [](auto& s) { EXPECT_EQ(s.screenColumns, 132); }, 1},
    {"printer", {"-o", "LPT2"}, [](auto& s) { EXPECT_STREQ(s.printerName, "LPT2"); }},
    {"environ", {"-e", "TERM,USER"},
     [](auto& s) { EXPECT_STREQ(s.environArgument, "TERM,USER"); EXPECT_EQ(s.environOffered, 1); }},
    {"debug", {"-d", kTrace},
     [](auto& s) {
         // A debug file that opened shows in four places: the trace switch, the open flag, the
         // toggle bit and the stream pointer.
         EXPECT_EQ(s.traceOn, 1);
         EXPECT_EQ(s.debugFileOpen, 1);
         EXPECT_TRUE(s.toggleFlags & TOGGLE_DEBUG);
         EXPECT_NE(s.debugFile, nullptr);
     }},
    {"log", {"-l", kTrace},
     [](auto& s) {
         EXPECT_EQ(s.logOn, 1);
         EXPECT_EQ(s.logFileOpen, 1);
         EXPECT_TRUE(s.toggleFlags & TOGGLE_LOG);
     }},
    {"host_and_codepage", {"-c", "cp437.dll", "remote"},
     [](auto& s) { EXPECT_STREQ(s.codePageName, "cp437.dll"); EXPECT_STREQ(s.hostName, "remote"); }},
    {"value_that_looks_like_option", {"-c", "-t"}, [](auto& s) { EXPECT_STREQ(s.codePageName, "-t"); }},
    {"host_255", {std::string(255, 'h')}, [](auto& s) { EXPECT_EQ(std::strlen(s.hostName), 255u); }},
};

class StartupParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StartupParse, StoresIntoTheRecord) {
    const ParseCase& c = GetParam();
    memory_console_install();
    // A record of its own for each case, so values stored by one command line cannot show up in
    // the check of another, and g_session is left alone.
    auto s = std::make_unique<TelnetSession>();
    s->fullScreen = c.fullScreen;
    std::vector<std::string> args = c.args;
    char trace[] = "/tmp/telnet-startup-XXXXXX";
    // mkstemp fills in the Xs and creates the file; just the name is wanted, so the descriptor is
    // closed at once. The file is made for every case, also for those without @TRACE.
    close(mkstemp(trace));
    for (auto& a : args)
        if (a == kTrace) a = trace;
    args.insert(args.begin(), "telnet");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    parse_and_open(*s, argv);
    c.check(*s);
    // The opened streams belong to the record and nothing in the parse closes them, so the test
    // does, before removing the file.
    if (s->debugFile) std::fclose(s->debugFile);
    if (s->logFile) std::fclose(s->logFile);
    unlink(trace);
}

INSTANTIATE_TEST_SUITE_P(Options, StartupParse, ::testing::ValuesIn(kParses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupAsked, YContinuesWithoutTheFile) {
    memory_console_install();
    // The answer must be queued before the parse helper runs, since opening the log file asks the
    // question there.
    memory_console_push_text("y");
    auto s = std::make_unique<TelnetSession>();
    char a0[] = "telnet", a1[] = "-l", a2[] = "/nonexistent-dir/log";
    std::vector<char*> argv = {a0, a1, a2};
    parse_and_open(*s, argv);
    // Going on without the file leaves logging off, so later code does not meet a log switch
    // without a stream.
    EXPECT_EQ(s->logOn, 0);
    EXPECT_EQ(s->logFileOpen, 0);
    EXPECT_EQ(g_memory_console.ttyOutput, "Error: Cannot open log file /nonexistent-dir/log.Do you want to continue? (y/n) ");
}

// The parser alone: what each command line asks start-up to do, with no
// box, no file and no exit. Every option with and without its value, the
// bad numbers (read as atoi reads them), the letter cases, and where an
// error stops the line.
struct OutcomeCase {
    const char* name;
    std::vector<std::string> args;
    StartupOutcome outcome;
    // The full error text for Error, the offending argument alone for UnknownOption, and empty for
    // the other outcomes.
    std::string message;
    std::string opens = "";  // files to open after the parse, in order
};

// --version counts as the first argument and is an unknown option later on. An unknown option of
// 401 characters is reported cut to 256, the dash and 255 letters. Numbers stop at the first
// character that does not fit: "6abc" is 6, "+1" is 1, " 43" is 43 and "80x" is 80. The first
// error ends the line, so -Z after "-u 9" is not reached. With -d given twice around -l the order
// is "ld": debug is opened once, at its later place.
const OutcomeCase kOutcomes[] = {
    {"none", {}, StartupOutcome::Go, ""},
    {"question_first", {"-?", "-u", "9"}, StartupOutcome::Usage, ""},
    {"help_first", {"--help", "-Z"}, StartupOutcome::Usage, ""},
    {"version_first", {"--version", "-Z"}, StartupOutcome::Version, ""},
    {"version_later_is_unknown", {"host", "--version"}, StartupOutcome::UnknownOption, "--version"},
    {"question_after_host", {"host", "-?"}, StartupOutcome::Usage, ""},
    {"third_operand", {"h", "23", "x"}, StartupOutcome::Usage, ""},
    {"host_and_port", {"h", "2323"}, StartupOutcome::Go, ""},
    {"host_and_service", {"h", "telnets"}, StartupOutcome::Go, ""},
    {"lone_dash_is_a_host", {"-"}, StartupOutcome::Go, ""},
    {"unknown", {"-Z", "-u", "9"}, StartupOutcome::UnknownOption, "-Z"},
    {"upper_L_is_unknown", {"-L", "x"}, StartupOutcome::UnknownOption, "-L"},
    {"unknown_after_error_not_reached", {"-u", "9", "-Z"}, StartupOutcome::Error,
     "Error: underline color not supported."},
    {"unknown_long", {std::string("-") + std::string(400, 'z')}, StartupOutcome::UnknownOption,
     "-" + std::string(255, 'z')},
    {"every_switch", {"-S", "-nc", "-FB", "-Cc", "-utf8", "ON", "-UTF8", "off"}, StartupOutcome::Go, ""},
    {"every_value", {"-c", "cp", "-e", "A,B", "-f", "keys", "-h", "25", "-k", "15", "-o", "lpt4", "-p", "23",
                     "-t", "NVT", "-u", "7", "-w", "80", "host"},
     StartupOutcome::Go, ""},
    {"numbers_as_atoi", {"-u", "6abc", "-k", "+1", "-h", " 43", "-w", "80x"}, StartupOutcome::Go, ""},
    {"underline_negative", {"-u", "-1"}, StartupOutcome::Error, "Error: underline color not supported."},
    {"keyboard_zero", {"-k", "0"}, StartupOutcome::Error, "Error: keyboard type not supported."},
    {"keyboard_word", {"-k", "ten"}, StartupOutcome::Error, "Error: keyboard type not supported."},
    {"height_word", {"-h", "x"}, StartupOutcome::Error, "Error: invalid screen height 0."},
    {"height_negative", {"-h", "-24"}, StartupOutcome::Error, "Error: -24-row is not supported."},
    {"width_132_window", {"-w", "132"}, StartupOutcome::Error,
     "Error: 132-col is only supported under full screen XGA."},
    {"width_81", {"-w", "81"}, StartupOutcome::Error, "Error: 81-column is not supported."},
    {"width_missing_after_others", {"-s", "-w"}, StartupOutcome::Error, "Error: screen width not specified."},
    {"termtype_unknown", {"-t", "vt52"}, StartupOutcome::Error, "Error: Emulator vt52 not supported."},
    {"termtype_missing", {"-T"}, StartupOutcome::Error, "Error: terminal type not specified."},
    {"printer_com", {"-o", "com1"}, StartupOutcome::Error, "Error: printer port not supported."},
    {"utf8_maybe", {"-utf8", "maybe"}, StartupOutcome::Error, "Error: utf8 mode maybe not supported."},
    {"service_too_long", {"-p", std::string(82, 's')}, StartupOutcome::Error,
     "Error: service name longer than 81 characters."},
    {"port_operand_too_long", {"h", std::string(82, 's')}, StartupOutcome::Error,
     "Error: service name longer than 81 characters."},
    {"debug_name_too_long", {"-d", std::string(81, 'd')}, StartupOutcome::Error,
     "Error: debug filename longer than 80 characters."},
    {"log_name_too_long", {"-l", std::string(81, 'l')}, StartupOutcome::Error,
     "Error: log filename longer than 80 characters."},
    {"config_80_with_dot", {"-f", std::string(76, 'f') + ".cfg"}, StartupOutcome::Go, ""},
    {"config_77_no_dot", {"-f", std::string(77, 'f')}, StartupOutcome::Error,
     "Error: config filename longer than 80 characters."},
    {"debug_then_log", {"-d", "t", "-l", "g"}, StartupOutcome::Go, "", "dl"},
    {"log_then_debug", {"-l", "g", "-D", "t"}, StartupOutcome::Go, "", "ld"},
    {"debug_twice_opens_once", {"-d", "a", "-l", "g", "-d", "b"}, StartupOutcome::Go, "", "ld"},
    {"value_missing_last", {"-l"}, StartupOutcome::Error, "Error: log filename not specified."},
};

// googletest finds this through the type's namespace and prints the case name in its messages
// instead of the raw bytes of the record.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class StartupOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(StartupOutcomes, WhatTheLineAsksFor) {
    const OutcomeCase& c = GetParam();
    auto s = std::make_unique<TelnetSession>();
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "telnet");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const StartupOptions o = startup_parse_options(*s, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.outcome, c.outcome);
    EXPECT_EQ(std::string(o.message), c.message);
    // The list of files is compared for accepted lines alone, as a refused line is not to open
    // anything. It is read with its count nopens, so no closing zero is relied on.
    if (c.outcome == StartupOutcome::Go) {
        EXPECT_EQ(std::string(o.opens, static_cast<size_t>(o.nopens)), c.opens);
    }
    // The parse opens nothing itself.
    EXPECT_EQ(s->debugFile, nullptr);
    EXPECT_EQ(s->logFile, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Options, StartupOutcomes, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// The fields a sound line of every option leaves, numbers read as atoi
// reads them.
TEST(StartupOutcomeFields, EveryValueLandsInItsField) {
    auto s = std::make_unique<TelnetSession>();
    // Mixes letter cases and loose numbers in one line: -u 6abc is 6 and so stored as 14, and +15
    // is 15. The printer name keeps its spelling, while the terminal type is stored in lower case.
    std::vector<std::string> args = {"telnet", "-c", "cp", "-e", "A,B", "-F", "keys", "-h", " 43", "-k", "+15",
                                     "-o", "lpt4", "-t", "NVT", "-u", "6abc", "-w", "80x", "-S", "-nc", "-FB",
                                     "-Cc", "-utf8", "ON", "host", "telnets"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ASSERT_EQ(startup_parse_options(*s, static_cast<int>(argv.size()), argv.data()).outcome, StartupOutcome::Go);
    EXPECT_STREQ(s->codePageName, "cp");
    EXPECT_STREQ(s->environArgument, "A,B");
    EXPECT_EQ(s->environOffered, 1);
    EXPECT_STREQ(s->configFileName, "keys.cfg");
    EXPECT_EQ(s->screenRows, 43);
    EXPECT_EQ(s->keyboardType, 15);
    EXPECT_STREQ(s->printerName, "lpt4");
    EXPECT_EQ(s->emulatorIndex, EMU_NVT);
    EXPECT_STREQ(s->terminalTypeName, "nvt");
    EXPECT_EQ(s->underlineColor, 14);
    EXPECT_EQ(s->screenColumns, 80);
    EXPECT_EQ(s->exitOnError, 1);
    EXPECT_EQ(s->noColor, 1);
    EXPECT_EQ(s->mergeBackground, 1);
    EXPECT_EQ(s->eraseWithCurrent, 1);
    EXPECT_EQ(s->utf8Host, 1);
    // Takes no record, so the fact that -utf8 was given is remembered outside TelnetSession.
    // startup_profile_keys must leave the mode alone in that case.
    EXPECT_TRUE(startup_utf8_chosen());
    EXPECT_STREQ(s->hostName, "host");
    // A port operand that is not a number is treated as with -p: it is stored as a service name
    // and port stays -1.
    EXPECT_STREQ(s->serviceName, "telnets");
    EXPECT_EQ(s->port, -1);
}

// A line that is refused creates none of the files it names: the error is
// found before anything is opened.
TEST(StartupFiles, RefusedLineCreatesNoFile) {
    char dir[] = "/tmp/telnet-refused-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string trace = std::string(dir) + "/trace";
    // Two kinds of refusal, a bad value and an unknown option. -d stands first in both, so a
    // parser that opened files as it went would already have created the trace file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", trace, "-h", "30"}, std::vector<std::string>{"-d", trace, "-Z"}}) {
        SCOPED_TRACE(args[2]);
        const TelnetRun r = run_telnet(args);
        EXPECT_EQ(r.status, 255);
        struct stat st {};
        EXPECT_NE(stat(trace.c_str(), &st), 0) << "created " << trace;
        // Does nothing when the test passes. After a failure it keeps the file of the first case
        // from failing the second, and lets rmdir succeed.
        unlink(trace.c_str());
    }
    rmdir(dir);
}

// Display mode: a console of the given size, the size asked for, and what
// the screen becomes.
struct ModeCase {
    const char* name;
    int consoleRows, consoleColumns;
    // 0 means the size was not asked for, and that dimension follows the console.
    int askRows, askColumns;
    int fullScreen;
    int wantRows, wantColumns;
    // 1 where the wanted size differs from the console's own, and 0 where the console can stay as
    // it is.
    int changed;
};

// The screen is held between 5x20 and 256x512: 300x600 becomes 256x512 and 3x10 becomes 5x20, both
// counted as mode changes. 5x20 itself passes unchanged.
const ModeCase kModes[] = {
    {"same", 25, 80, 0, 0, 0, 25, 80, 0},
    {"asked_24", 25, 80, 24, 0, 0, 24, 80, 1},
    // Without -h / -w the screen is the window as it is.
    {"wide_terminal", 60, 200, 0, 0, 0, 60, 200, 0},
    {"odd_terminal", 30, 100, 0, 0, 0, 30, 100, 0},
    {"tall_terminal", 45, 132, 0, 0, 0, 45, 132, 0},
    {"small_terminal", 5, 20, 0, 0, 0, 5, 20, 0},
    {"under_80x24", 20, 80, 0, 0, 0, 20, 80, 0},
    {"largest_terminal", 200, 500, 0, 0, 0, 200, 500, 0},
    {"past_the_largest", 300, 600, 0, 0, 0, 256, 512, 1},
    {"below_the_smallest", 3, 10, 0, 0, 0, 5, 20, 1},
    // -h fixes the rows; the columns still follow.
    {"asked_25_of_60x200", 60, 200, 25, 0, 0, 25, 200, 1},
    {"asked_80_of_60x200", 60, 200, 0, 80, 0, 60, 80, 1},
    {"full_screen_43", 50, 80, 43, 0, 1, 43, 80, 1},
};

class StartupMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StartupMode, SizeAndModeChange) {
    const ModeCase& c = GetParam();
    memory_console_install(c.consoleRows, c.consoleColumns);
    auto s = std::make_unique<TelnetSession>();
    s->screenRows = c.askRows;
    s->screenColumns = c.askColumns;
    s->fullScreen = c.fullScreen;
    startup_display_mode(*s);
    EXPECT_EQ(s->screenRows, c.wantRows);
    EXPECT_EQ(s->screenColumns, c.wantColumns);
    EXPECT_EQ(s->modeChanged, c.changed);
    // The console must really have been set, not just the record. savedMode still has the rows
    // from before the change, which is what a later restore needs.
    EXPECT_EQ(g_memory_console.rows, c.wantRows);
    EXPECT_EQ(g_memory_console.columns, c.wantColumns);
    EXPECT_EQ(s->savedMode.rows, c.consoleRows);
    EXPECT_TRUE(s->terminalModes & MODE_COLOR_DISPLAY);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartupMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupModeFullScreen, ResolutionColourAndAnsi) {
    memory_console_install(25, 80);
    // One colour bit means no colour. No size is asked for here, so the mode need not change and
    // the colour flag has to stay off.
    g_memory_console.mode.colorBits = 1;  // monochrome
    auto s = std::make_unique<TelnetSession>();
    s->fullScreen = 1;
    startup_display_mode(*s);
    EXPECT_FALSE(s->terminalModes & MODE_COLOR_DISPLAY);

    memory_console_install(50, 132);
    g_memory_console.mode.colorBits = 1;
    s = std::make_unique<TelnetSession>();
    s->fullScreen = 1;
    // Asking for 43 rows on a console of 50 forces a mode change, and the new mode has 4 colour
    // bits, so the colour flag comes on although the console began as monochrome. 1056 is 132 * 8;
    // the 80-column mode further down gives 720, which is 80 * 9.
    s->screenRows = 43;
    s->emulatorIndex = EMU_ANSI;
    startup_display_mode(*s);
    EXPECT_EQ(g_memory_console.mode.hres, 1056);
    EXPECT_EQ(g_memory_console.mode.vres, 350);
    EXPECT_EQ(g_memory_console.mode.colorBits, 4);
    EXPECT_EQ(g_memory_console.mode.type, 1);
    EXPECT_TRUE(s->terminalModes & MODE_COLOR_DISPLAY);

    memory_console_install(50, 80);
    s = std::make_unique<TelnetSession>();
    s->fullScreen = 1;
    s->screenRows = 25;
    startup_display_mode(*s);
    EXPECT_EQ(g_memory_console.mode.hres, 720);
    EXPECT_EQ(g_memory_console.mode.vres, 400);
}

TEST(StartupModeRefused, SetModeAnswering355IsFatal) {
    // Static because the setup function captures nothing and g_console keeps the table's address
    // after setup has returned.
    static ConsoleOps refusing;
    const TelnetRun r = run_telnet({"-h", "24"}, "k", 25, 80, [] {
        // Copies the working table and replaces one function, so the rest of the console behaves
        // as usual. -h 24 on a 25-row console needs a change of mode, which brings the refusal
        // into play.
        refusing = memory_console_ops;
        refusing.set_mode = [](const ModeRecord*) { return static_cast<int>(CON_ERROR_MODE); };
        g_console = &refusing;
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.box, "Error: Screen mode 80 x 24 is not supported.Hit any key to exit ");
}

// A private ETC directory holding NTKIT.INI with the given text.
class EtcDir {
public:
    explicit EtcDir(const std::string& ini) {
        char dir[] = "/tmp/telnet-etc-XXXXXX";
        path_ = mkdtemp(dir);
        // An empty text writes no file at all, which gives the case of a missing profile. The
        // unnamed stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        if (!ini.empty()) std::ofstream(path_ + "/NTKIT.INI") << ini;
        setenv("ETC", path_.c_str(), 1);
    }
    // Removing the file simply fails when none was written. The file has to go before the
    // directory, and ETC is unset, so two of these objects must not overlap.
    ~EtcDir() {
        unsetenv("ETC");
        std::remove((path_ + "/NTKIT.INI").c_str());
        rmdir(path_.c_str());
    }

private:
    std::string path_;
};

// A code page module rewrites the process-wide character tables: each case
// puts them (and the module directory) back however it ends, so the cases
// after it in the same process see the built-in tables.
class CodePageTables {
public:
    // Must be built before the code page is loaded, because it copies the tables as they are at
    // that moment.
    explicit CodePageTables(const char* modules) {
        setenv("NTKIT_MODULES", modules, 1);
        std::memcpy(supplemental_, charset_dec_supplemental, sizeof supplemental_);
        std::memcpy(outgoing_, outgoing_default, sizeof outgoing_);
    }
    ~CodePageTables() {
        std::memcpy(charset_dec_supplemental, supplemental_, sizeof supplemental_);
        std::memcpy(outgoing_default, outgoing_, sizeof outgoing_);
        unsetenv("NTKIT_MODULES");
    }
    // The built-in table as saved, for comparison while the live one holds a module's values.
    const uint8_t* supplemental() const { return supplemental_; }

private:
    // Covers the bytes 0x80 to 0xFF, so the index is the byte less 0x80. The outgoing table below
    // covers all 256 values and is indexed by the byte itself.
    uint8_t supplemental_[128];
    uint8_t outgoing_[256];
};

TEST(StartupCodePage, ProfileChoosesTranslation) {
    CodePageTables tables(TEST_CODEPAGE_DIR);
    {
        EtcDir etc("[BASE]\nTCPCODEP=None\n");
        auto s = std::make_unique<TelnetSession>();
        startup_code_page(*s);
        EXPECT_EQ(s->noTranslation, 1);
        EXPECT_EQ(s->codePageLoaded, 0);
    }
    {
        EtcDir etc("");
        auto s = std::make_unique<TelnetSession>();
        // With no profile and no -c the emulator decides: ansi turns translation off, while the
        // new record below keeps it on with an empty code page name.
        s->emulatorIndex = EMU_ANSI;
        startup_code_page(*s);
        EXPECT_EQ(s->noTranslation, 1);  // ansi without a code page
        s = std::make_unique<TelnetSession>();
        startup_code_page(*s);
        EXPECT_EQ(s->noTranslation, 0);
        EXPECT_STREQ(s->codePageName, "");
    }
    {
        // Section and key are in lower case here and in upper case above; both must be found.
        EtcDir etc("[base]\ntcpcodep=testcp.dll\n");
        auto s = std::make_unique<TelnetSession>();
        startup_code_page(*s);
        EXPECT_EQ(s->codePageLoaded, 1);
        EXPECT_STREQ(s->codePageName, "testcp.dll");
        EXPECT_EQ(charset_dec_supplemental[0], 0x81);  // the module's table

        memory_console_install();
        // Runs after the load on a newly installed console, so the code page and keyboard mask
        // checked below were set by this call.
        startup_keyboard(*s);
        EXPECT_EQ(g_memory_console.codepage, 850);
        EXPECT_EQ(g_memory_console.kbd.mask, 0x0105);
    }
    {
        EtcDir etc("[BASE]\nTCPCODEP=none\n");
        auto s = std::make_unique<TelnetSession>();
        std::strcpy(s->codePageName, "NONE");  // -c wins over the profile
        startup_code_page(*s);
        EXPECT_EQ(s->noTranslation, 1);
    }
}

// A code page module the project ships agrees with the built-in tables on
// the characters Latin-1 and the DEC supplemental set share.
TEST(StartupCodePage, ShippedLatin1Module) {
    CodePageTables tables(SHIPPED_MODULE_DIR);
    const uint8_t* supplemental = tables.supplemental();
    auto s = std::make_unique<TelnetSession>();
    std::strcpy(s->codePageName, "latin1");
    startup_code_page(*s);
    EXPECT_EQ(s->codePageLoaded, 1);
    for (int latin1 : {0xC4, 0xC9, 0xD6, 0xDC, 0xDF, 0xE0, 0xE4, 0xE7, 0xE9, 0xF6, 0xFC}) {
        EXPECT_EQ(charset_dec_supplemental[latin1 - 0x80], supplemental[latin1 - 0x80]) << std::hex << latin1;
        // Follows a character both ways: the first table turns the Latin-1 byte into the console's
        // byte, and the outgoing table must turn that back. For 0xE9 the index is 0xE9 - 0x80 =
        // 0x69, and the entry found there has to lead back to 0xE9.
        const int console = supplemental[latin1 - 0x80];
        EXPECT_EQ(outgoing_default[console], latin1) << std::hex << console;
    }
}

TEST(StartupPrompt, ProgramNameWithoutDirectory) {
    auto s = std::make_unique<TelnetSession>();
    startup_prompt(*s, "/usr/local/bin/telnet");
    EXPECT_STREQ(s->prompt, "telnet> ");
    startup_prompt(*s, "tn");
    EXPECT_STREQ(s->prompt, "tn> ");
    // A name that is too long is cut to the size of prompt less 3, which leaves room for "> " and
    // the closing zero.
    startup_prompt(*s, std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(s->prompt), std::string(sizeof s->prompt - 3, 'x') + "> ");
}

// Keys of terminal mode: what reaches the emulator and what the host gets.
std::vector<KeyEvent> g_keys;
std::string g_sent;

// Stands in the VT220 row as its keyboard function, so a key in g_keys is one that terminal_key
// passed on to the emulator.
int record_key(const KeyEvent* key) {
    g_keys.push_back(*key);
    return 0;
}
// Given to terminal_key as its sender. The flag must be 1, which marks the bytes as protocol:
// telnet commands begin with 0xFF, and as data that byte would be doubled.
int record_send(const uint8_t* bytes, int count, int protocol) {
    EXPECT_EQ(protocol, 1);
    g_sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    return count;
}

class TerminalKeys : public ::testing::Test {
protected:
    void SetUp() override {
        memory_console_install();
        // Works on a copy so that the program's own rows stay as they are. rows_ is a member
        // because the installed table has to live until TearDown takes it out again.
        std::copy(emulator_rows, emulator_rows + kEmulatorCount, rows_);
        rows_[EMU_VT220].keyboard = record_key;
        emulator_table_install(rows_);
        g_keys.clear();
        g_sent.clear();
        g_session.emulatorIndex = EMU_VT220;
        g_session.backspaceAsDelete = 0;
        g_session.localChars = 1;
        g_session.escapeChar = 0x1D;
        g_session.eraseChar = 0x08;
        g_session.killChar = 0x15;
        g_session.interruptChar = 0x03;
        g_session.quitChar = 0x1C;
        g_session.flushChar = 0x0F;
    }
    void TearDown() override {
        emulator_table_install(nullptr);
        // 0xFF switches a special character off. g_session outlives the test, so later tests would
        // otherwise see these bytes turned into commands.
        g_session.eraseChar = g_session.killChar = g_session.interruptChar = g_session.quitChar =
            g_session.flushChar = 0xFF;
    }
    // The other fields are zero, including the scan code, so a test about a particular key sets
    // scan itself.
    static KeyEvent key(uint8_t ch, uint8_t status = KEY_STATUS_FINAL) {
        KeyEvent k{};
        k.character = ch;
        k.status = status;
        return k;
    }
    EmulatorEntry rows_[kEmulatorCount] = {};  // the program's rows, VT220 keys recorded
};

TEST_F(TerminalKeys, SpecialCharactersBecomeTelnetCommands) {
    for (uint8_t ch : {0x08, 0x15, 0x03, 0x1C, 0x0F}) EXPECT_EQ(terminal_key(key(ch), record_send), 0);
    // The typed order is erase, kill, interrupt, quit, flush. Each gives IAC and its command: F7
    // erase character, F8 erase line, F4 interrupt process, F3 break, F5 abort output.
    EXPECT_EQ(g_sent, "\xFF\xF7\xFF\xF8\xFF\xF4\xFF\xF3\xFF\xF5");
    EXPECT_TRUE(g_keys.empty());

    // With local characters off, the interrupt character is an ordinary key and reaches the
    // emulator.
    g_session.localChars = 0;
    terminal_key(key(0x03), record_send);
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0].character, 0x03);
}

TEST_F(TerminalKeys, EscapeBackspaceExchangeAndOtherKeys) {
    // The result 1 tells the key loop to leave terminal mode; handled keys give 0.
    EXPECT_EQ(terminal_key(key(0x1D), record_send), 1);
    g_session.backspaceAsDelete = 1;
    terminal_key(key(0x08), record_send);  // exchanged before erase is looked at
    terminal_key(key(0x7F), record_send);
    g_session.eraseChar = 0xFF;
    terminal_key(key(0xFF), record_send);  // 0xFF typed is not a disabled special
    terminal_key(key(0xE0, KEY_STATUS_FINAL | KEY_STATUS_EXTENDED), record_send);
    // Both exchanged keys, the typed 0xFF and the extended key must arrive. eraseChar was 0x08
    // during the exchange, yet neither key became an erase command, as the empty g_sent shows. The
    // last key has to keep its extended flag, which sets it apart from a typed 0xE0.
    ASSERT_EQ(g_keys.size(), 4u);
    EXPECT_EQ(g_keys[0].character, 0x7F);
    EXPECT_EQ(g_keys[1].character, 0x08);
    EXPECT_EQ(g_keys[2].character, 0xFF);
    EXPECT_EQ(g_keys[3].status & KEY_STATUS_EXTENDED, KEY_STATUS_EXTENDED);
    EXPECT_EQ(g_sent, "");
}

// The Backspace key (scan code 0x0E) sends DEL unless the profile asks for
// BS; Ctrl-H stays BS; the bs switch then exchanges what the key gives.
TEST_F(TerminalKeys, BackspaceKeySendsDeleteByDefault) {
    // Erase is switched off, since 0x08 would otherwise be sent as a telnet command and not reach
    // the emulator.
    g_session.eraseChar = 0xFF;
    const struct {
        int32_t sendsDelete, exchange;
        uint8_t scan;
        // The key's own meaning is settled first and the exchange comes second. With both switches
        // on, scan 0x0E turns 0x08 into 0x7F and the exchange turns it back to 0x08. Scan 0x23
        // skips the first step, so there the exchange alone gives 0x7F.
        uint8_t expected;
    } cases[] = {
        {1, 0, 0x0E, 0x7F}, {1, 1, 0x0E, 0x08}, {0, 0, 0x0E, 0x08},
        {0, 1, 0x0E, 0x7F}, {1, 0, 0x23, 0x08}, {1, 1, 0x23, 0x7F},
    };
    for (const auto& c : cases) {
        g_keys.clear();
        g_session.backspaceSendsDelete = c.sendsDelete;
        g_session.backspaceAsDelete = c.exchange;
        KeyEvent k = key(0x08);
        k.scan = c.scan;
        terminal_key(k, record_send);
        ASSERT_EQ(g_keys.size(), 1u);
        EXPECT_EQ(g_keys[0].character, c.expected) << int(c.sendsDelete) << int(c.exchange) << int(c.scan);
    }
    // SetUp does not set backspaceSendsDelete, so the default is put back here for the tests that
    // follow.
    g_session.backspaceSendsDelete = 1;
    g_session.backspaceAsDelete = 0;
}

TEST_F(TerminalKeys, BackspaceProfileKey) {
    char dir[] = "/tmp/telnet-profile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ini = std::string(dir) + "/NTKIT.INI";
    const char* old = getenv("ETC");
    // Copied before setenv, which may make the pointer from getenv invalid. old itself is used
    // later just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("ETC", dir, 1);
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
             {"[TELNET]\nBACKSPACE=bs\n", 0}, {"[TELNET]\nBACKSPACE=DEL\n", 1}, {"[BASE]\n", 1}}) {
        // Mode "w" empties the file, so each case replaces the profile of the one before. The
        // third has no BACKSPACE key and shows the default, DEL.
        std::FILE* f = std::fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        auto s = std::make_unique<TelnetSession>();
        startup_profile_keys(*s);
        EXPECT_EQ(s->backspaceSendsDelete, expected) << text;
    }
    if (old) setenv("ETC", saved.c_str(), 1); else unsetenv("ETC");
    unlink(ini.c_str());
    rmdir(dir);
}

// UTF-8 host mode: -utf8 wins, then [TELNET] UTF8= of the profile, then the
// user's locale; the toggle bit follows.
TEST(StartupUtf8, OptionThenProfileThenLocale) {
    char dir[] = "/tmp/telnet-utf8-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ini = std::string(dir) + "/NTKIT.INI";
    // set tells an unset variable from an empty one, so the environment can be put back exactly as
    // it was.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"ETC", "", false}, {"LC_ALL", "", false}, {"LC_CTYPE", "", false}, {"LANG", "", false}};
    for (Saved& v : saved)
        if (const char* e = getenv(v.name)) v.value = e, v.set = true;
    setenv("ETC", dir, 1);
    // An empty lcAll must not hide LANG, while "C" there wins over a UTF-8 LANG. In the last three
    // cases the option and the profile or the locale disagree, and the option decides.
    const struct {
        const char* lcAll;
        const char* lang;
        const char* profile;  // nullptr: no key
        std::vector<std::string> args;
        int32_t expected;
    } cases[] = {
        {"", "en_US.UTF-8", nullptr, {}, 1},
        {"", "de_DE.utf8", nullptr, {}, 1},
        {"", "C", nullptr, {}, 0},
        {"", "", nullptr, {}, 0},
        {"C", "en_US.UTF-8", nullptr, {}, 0},  // LC_ALL first
        {"", "en_US.UTF-8", "off", {}, 0},
        {"", "C", "ON", {}, 1},
        {"", "C", "on", {"-utf8", "off"}, 0},
        {"", "en_US.UTF-8", nullptr, {"-utf8", "OFF"}, 0},
        {"", "C", "off", {"-UTF8", "on"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lang + "/" + (c.profile ? c.profile : "-"));
        setenv("LC_ALL", c.lcAll, 1);
        // LC_CTYPE ranks between LC_ALL and LANG, so a value from the user's own environment could
        // override the LANG of a case.
        unsetenv("LC_CTYPE");
        setenv("LANG", c.lang, 1);
        {
            // The block closes the stream, so the profile is complete on disk before
            // startup_profile_keys reads it.
            std::ofstream f(ini);
            f << "[TELNET]\n";
            if (c.profile) f << "UTF8=" << c.profile << "\n";
        }
        auto s = std::make_unique<TelnetSession>();
        std::vector<std::string> args = {"telnet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        ASSERT_EQ(startup_parse_options(*s, static_cast<int>(argv.size()), argv.data()).outcome, StartupOutcome::Go);
        // Has to come after the parse, as it fills in the mode from the profile or the locale if
        // the command line did not choose one.
        startup_profile_keys(*s);
        EXPECT_EQ(s->utf8Host, c.expected);
        EXPECT_EQ((s->toggleFlags & TOGGLE_UTF8) != 0, c.expected == 1);
    }
    for (const Saved& v : saved)
        if (v.set) setenv(v.name, v.value.c_str(), 1); else unsetenv(v.name);
    unlink(ini.c_str());
    rmdir(dir);
}

TEST_F(TerminalKeys, KeyLoopHandsKeysOnUntilEscape) {
    // The literal is split because a hexadecimal escape takes as many digits as follow, and c
    // would be read as part of it. 0x1D is the escape character set in SetUp.
    memory_console_push_text("ab\x1D" "c");
    terminal_key_loop();
    // The escape character ends the loop and is not handed to the emulator, so two keys arrive,
    // not three.
    ASSERT_EQ(g_keys.size(), 2u);
    EXPECT_EQ(g_keys[0].character, 'a');
    EXPECT_EQ(g_keys[1].character, 'b');
    EXPECT_EQ(g_memory_console.keys.size(), 1u);  // 'c' stays for command mode
    EXPECT_GE(g_memory_console.refreshes, 2);
}

}  // namespace

// -d and -l files hold typed passwords: created private, appended to.
TEST(StartupFiles, TraceAndLogCreatedPrivateAndAppended) {
    memory_console_install();
    char dir[] = "/tmp/telnet-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string trace = std::string(dir) + "/trace", log = std::string(dir) + "/log";
    {
        // The log exists beforehand with one line in it, so that appending can be told from
        // starting over.
        std::FILE* old = std::fopen(log.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("kept\n", old);
        std::fclose(old);
    }
    auto s = std::make_unique<TelnetSession>();
    std::vector<std::string> args = {"telnet", "-d", trace, "-l", log};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // With this mask a file made by plain fopen would get 0644, so the 0600 expected below must
    // come from the opening code and not from a strict mask of the user's. The old mask returns
    // right after.
    const mode_t old_mask = umask(022);
    parse_and_open(*s, argv);
    umask(old_mask);
    std::fputs("more\n", s->logFile);
    // Closing writes out the buffered line, which must happen before the log is read back.
    std::fclose(s->debugFile);
    std::fclose(s->logFile);
    struct stat st {};
    ASSERT_EQ(stat(trace.c_str(), &st), 0);
    // Only the trace file is checked for its mode, because the log was created by the test itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "kept\nmore\n");
    unlink(trace.c_str());
    unlink(log.c_str());
    rmdir(dir);
}
