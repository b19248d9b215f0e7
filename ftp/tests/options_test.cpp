// The command line: every switch, -c with and without its word, the long
// forms, unknown options, and the operands (host, port, user@host, ftp://
// and ftps:// URLs) as the first open gets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/ftp_var.h"
#include "ftp/options.h"
#include "ftp/pasv.h"
#include "ftp/tls.h"
#include "ftp/xlate.h"
#include "ntkit_version.h"

namespace {

// The settings the command line may change, as main starts them.
void fresh_settings() {
    // These are globals that survive from one test to the next, so each test here calls this
    // before parsing. The nine numbers and tls_mode must agree with kStart, or the "none" row
    // fails although the parser changed nothing.
    options = debug = trace = verbose = 0;
    doglob = interactive = autologin = 1;
    keep_ascii = 0;
    passivemode = PASSIVE_AUTO;
    tls_mode = TlsMode::Try;
    // The last three are not part of Settings; FirstOpenAndLogin compares them one by one. Without
    // this reset a user or password from one URL row would show up in the next row.
    tls_implicit = 0;
    login_user[0] = '\0';
    login_pass = nullptr;
}

// Builds the writable argc/argv pair that main would get. The strings in words own the characters
// and ptrs only points into them, so the object must outlive the parse, and a copy's ptrs would
// still point into the original.
struct Argv {
    std::vector<std::string> words;
    std::vector<char*> ptrs;
    // The pointers are taken only once the strings sit in their final place. Adding to words later
    // could move them and leave ptrs dangling.
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        for (auto& s : words) ptrs.push_back(s.data());
        // The closing null follows the convention for main's argv. It is not counted by argc():
        // for "ftp -c tbl" argc() is 3 while ptrs has 4 entries.
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

// A snapshot of the globals that lets one comparison cover them all. It is filled by position in
// now(), kStart and the all_in_one row, and nine neighbours of the same type mean a swapped pair
// would still compile.
struct Settings {
    int options, debug, trace, verbose, doglob, interactive, autologin, keep_ascii, passivemode;
    TlsMode tls;
    // The defaulted comparison goes over every member, so a field added later is compared without
    // a change here.
    bool operator==(const Settings&) const = default;
};
Settings now() {
    return {options, debug, trace, verbose, doglob, interactive, autologin, keep_ascii, passivemode, tls_mode};
}
// googletest finds this through the namespace of Settings and uses it to print both sides of a
// failed comparison; otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Settings& s) {
    return o << "options=" << s.options << " debug=" << s.debug << " trace=" << s.trace << " verbose=" << s.verbose
             << " glob=" << s.doglob << " interactive=" << s.interactive << " autologin=" << s.autologin
             << " ascii=" << s.keep_ascii << " passive=" << s.passivemode << " tls=" << static_cast<int>(s.tls);
}
// Has to stand above kSwitches: objects of one source file are initialised from top to bottom, and
// the rows copy this value.
const Settings kStart{0, 0, 0, 0, 1, 1, 1, 0, PASSIVE_AUTO, TlsMode::Try};
// Expected settings are written as the difference from kStart. The parameter is a plain function
// pointer, so a lambda passed here cannot capture anything. For "-dd" the change sets options to 1
// and debug to 2, and the other eight fields keep their start values.
Settings with(void (*change)(Settings&)) {
    Settings s = kStart;
    change(s);
    return s;
}

// The two sides of the length limit: 255 characters are taken as the table name, 256 are refused
// with a warning and the table stays "default".
const std::string kTable255(255, 't');
const std::string kTable256(256, 't');
// A warning, not an error: table_256_warned still goes on with status -1. When an unknown option
// follows, its line is appended to this one in the same message.
const std::string kTooLong = "ftp: -c: table name longer than 255 characters ignored\n";

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    Settings settings;
    std::string table;  // "default" when -c took nothing
    // Counts from the program name at index 0, so "-c tbl host" gives 3. Rows that end the program
    // carry a 1 here that is not compared.
    int first;          // index of the first operand (when going on)
    // Otherwise the exit status: 0 for -h, --help and --version, 1 for -? and for unknown options.
    int status;         // -1: go on
    FtpStream messageTo;
    std::string message;
    FtpStream help;
};

// Rows are filled by position, in the order of the SwitchCase members. The expected settings
// matter in rows that stop as well, because letters read before the stop have already taken
// effect.
const SwitchCase kSwitches[] = {
    {"none", {}, kStart, "default", 1, -1, FtpStream::None, "", FtpStream::None},
    {"debug", {"-d"}, with([](Settings& s) { s.options = 1; s.debug = 1; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"debug_twice", {"-dd"}, with([](Settings& s) { s.options = 1; s.debug = 2; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"glob", {"-g"}, with([](Settings& s) { s.doglob = 0; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"interactive", {"-i"}, with([](Settings& s) { s.interactive = 0; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"netrc", {"-n"}, with([](Settings& s) { s.autologin = 0; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"trace", {"-t", "-t"}, with([](Settings& s) { s.trace = 2; }), "default", 3, -1, FtpStream::None, "", FtpStream::None},
    {"verbose", {"-vv"}, with([](Settings& s) { s.verbose = 2; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"ascii", {"-A"}, with([](Settings& s) { s.keep_ascii = 1; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"active", {"-P"}, with([](Settings& s) { s.passivemode = PASSIVE_OFF; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"tls", {"-T"}, with([](Settings& s) { s.tls = TlsMode::Required; }), "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"all_in_one", {"-dgintvAPT"},
     with([](Settings& s) {
         // Replaces the whole struct, in member order: the four counters become 1, the three
         // settings that start at 1 become 0, then keep_ascii, passive mode and TLS. The letter c
         // is left out of this word since it would take an argument.
         s = {1, 1, 1, 1, 0, 0, 0, 1, PASSIVE_OFF, TlsMode::Required};
     }),
     "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"host_and_port", {"-vd", "host", "21"}, with([](Settings& s) { s.verbose = 1; s.options = 1; s.debug = 1; }),
     "default", 2, -1, FtpStream::None, "", FtpStream::None},
    {"table", {"-c", "tbl", "host"}, kStart, "tbl", 3, -1, FtpStream::None, "", FtpStream::None},
    // -c takes the next word whatever it is; the letters after c still count.
    {"table_word_is_option", {"-c", "-v"}, kStart, "-v", 3, -1, FtpStream::None, "", FtpStream::None},
    {"table_then_letters", {"-cv", "tbl", "host"}, with([](Settings& s) { s.verbose = 1; }), "tbl", 3, -1,
     FtpStream::None, "", FtpStream::None},
    {"table_last_ignored", {"-v", "-c"}, with([](Settings& s) { s.verbose = 1; }), "default", 3, -1, FtpStream::None,
     "", FtpStream::None},
    {"table_255", {"-c", kTable255}, kStart, kTable255, 3, -1, FtpStream::None, "", FtpStream::None},
    {"table_256_warned", {"-c", kTable256, "host"}, kStart, "default", 3, -1, FtpStream::Err, kTooLong, FtpStream::None},
    {"lone_dash", {"-", "host"}, kStart, "default", 2, -1, FtpStream::None, "", FtpStream::None},
    // Switches end at the first operand.
    {"after_host", {"host", "-x", "--help"}, kStart, "default", 1, -1, FtpStream::None, "", FtpStream::None},
    {"question", {"-?"}, kStart, "default", 1, 1, FtpStream::None, "", FtpStream::Out},
    {"question_after_letters", {"-v?", "-x"}, with([](Settings& s) { s.verbose = 1; }), "default", 1, 1,
     FtpStream::None, "", FtpStream::Out},
    {"h", {"-h"}, kStart, "default", 1, 0, FtpStream::None, "", FtpStream::Out},
    {"long_help", {"--help", "-x"}, kStart, "default", 1, 0, FtpStream::None, "", FtpStream::Out},
    {"long_version", {"--version"}, kStart, "default", 1, 0, FtpStream::Out, "ftp (ntkit) " NTKIT_VERSION "\n",
     FtpStream::None},
    {"long_version_not_first", {"-v", "--version"}, with([](Settings& s) { s.verbose = 1; }), "default", 1, 1,
     FtpStream::Err, "ftp: -: unknown option\n", FtpStream::Err},
    {"unknown", {"-x", "host"}, kStart, "default", 1, 1, FtpStream::Err, "ftp: x: unknown option\n", FtpStream::Err},
    {"unknown_after_letters", {"-vdx"}, with([](Settings& s) { s.verbose = 1; s.options = 1; s.debug = 1; }),
     "default", 1, 1, FtpStream::Err, "ftp: x: unknown option\n", FtpStream::Err},
    {"upper_case_is_another_letter", {"-V"}, kStart, "default", 1, 1, FtpStream::Err, "ftp: V: unknown option\n",
     FtpStream::Err},
    {"warning_then_unknown", {"-c", kTable256, "-y"}, kStart, "default", 1, 1, FtpStream::Err,
     kTooLong + "ftp: y: unknown option\n", FtpStream::Err},
};

// googletest prefers this when it prints a parameter, so listings and failures show the row's name
// instead of a dump of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class FtpSwitches : public ::testing::TestWithParam<SwitchCase> {};

// Each row runs as a test of its own: reset the globals, parse, then compare the globals, the
// table buffer and the returned outcome.
TEST_P(FtpSwitches, SettingsAndWhatMainDoes) {
    const SwitchCase& c = GetParam();
    fresh_settings();
    std::vector<std::string> words{"ftp"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    Argv a(words);
    // Filled beforehand, so that text still reading "default" afterwards shows that no name was
    // stored.
    char table[XTBL_NAME_SIZE] = "default";
    // No valid index is -1, so a parser that goes on without setting first is caught.
    int first = -1;
    const FtpStartOutcome o = ftp_parse_switches(a.argc(), a.ptrs.data(), table, sizeof table, &first);
    EXPECT_EQ(now(), c.settings);
    EXPECT_EQ(std::string(table), c.table);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.messageTo, c.messageTo);
    EXPECT_EQ(std::string(o.message), c.message);
    EXPECT_EQ(o.help, c.help);
    if (c.status < 0) {
        EXPECT_EQ(first, c.first);
    }
    // The words themselves are left as they were.
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(std::string(a.ptrs[i]), words[i]);
}

// The row name becomes the end of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLine, FtpSwitches, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

struct TargetCase {
    const char* name;
    std::vector<std::string> args;
    // Expected without the leading "open" that the parser puts in front; the test checks that word
    // separately.
    std::vector<std::string> open;  // open's words after "open"; empty: no open
    const char* user;               // login_user
    const char* pass;               // login_pass (null: none)
    int implicit;                   // tls_implicit
    bool url;
    const char* path;               // the URL's path
    // With 0 or more the test returns after the outcome, so the login, URL and path columns of the
    // refused rows are not compared.
    int status;
    FtpStream messageTo;
    std::string message;
};

// Unlike in kSwitches, the words start with the first operand and the parser gets no program name.
const TargetCase kTargets[] = {
    {"nothing", {}, {}, "", nullptr, 0, false, "", -1, FtpStream::None, ""},
    {"host", {"host"}, {"host"}, "", nullptr, 0, false, "", -1, FtpStream::None, ""},
    {"host_port", {"host", "2121"}, {"host", "2121"}, "", nullptr, 0, false, "", -1, FtpStream::None, ""},
    // open itself says what it makes of more words.
    {"host_port_more", {"host", "21", "x"}, {"host", "21", "x"}, "", nullptr, 0, false, "", -1, FtpStream::None, ""},
    {"user_at_host", {"bob@host", "21"}, {"host", "21"}, "bob", nullptr, 0, false, "", -1, FtpStream::None, ""},
    {"last_at_splits", {"a@b@host"}, {"host"}, "a@b", nullptr, 0, false, "", -1, FtpStream::None, ""},
    {"url_anonymous", {"ftp://host/"}, {"host"}, "anonymous", "anonymous@", 0, true, "", -1, FtpStream::None, ""},
    {"url_user_pass_port", {"ftp://u:p@host:2121/pub/file.txt"}, {"host", "2121"}, "u", "p", 0, true, "pub/file.txt",
     -1, FtpStream::None, ""},
    {"url_user_asks_password", {"ftp://u@host/dir/"}, {"host"}, "u", nullptr, 0, true, "dir/", -1, FtpStream::None,
     ""},
    {"url_words_after_unused", {"ftp://host/f", "2121", "x"}, {"host"}, "anonymous", "anonymous@", 0, true, "f", -1,
     FtpStream::None, ""},
    {"ftps_implicit_990", {"FTPS://host/f"}, {"host", "990"}, "anonymous", "anonymous@", 1, true, "f", -1,
     FtpStream::None, ""},
    {"ftps_own_port", {"ftps://h:2990/"}, {"h", "2990"}, "anonymous", "anonymous@", 1, true, "", -1, FtpStream::None,
     ""},
    {"url_ipv6", {"ftp://[::1]:21/d/"}, {"::1", "21"}, "anonymous", "anonymous@", 0, true, "d/", -1, FtpStream::None,
     ""},
    // Refusals say why, never the URL (it may hold a password).
    {"url_bad_port", {"ftp://u:secret@h:99999/"}, {}, "", nullptr, 0, false, "", 1, FtpStream::Err,
     "ftp: bad URL: bad port\n"},
    {"url_bad_host", {"ftp:///x"}, {}, "", nullptr, 0, false, "", 1, FtpStream::Err, "ftp: bad URL: bad host\n"},
    {"url_control_in_path", {"ftp://h/a%0d%0aDELE%20x"}, {}, "", nullptr, 0, false, "", 1, FtpStream::Err,
     "ftp: bad URL: bad path\n"},
    {"url_file_dotdot", {"ftp://h/%2e%2e"}, {}, "", nullptr, 0, false, "", 1, FtpStream::Out,
     "..: \"..\" in file name, skipped\n"},
    {"url_file_dash", {"ftp://h/d/-"}, {}, "", nullptr, 0, false, "", 1, FtpStream::Out,
     "-: name of standard output, skipped\n"},
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class FtpTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FtpTarget, FirstOpenAndLogin) {
    const TargetCase& c = GetParam();
    fresh_settings();
    Argv a(c.args);
    // One object serves all rows, so the assignment below has to clear what the previous row left
    // in it.
    static FtpFirstOpen target;
    target = FtpFirstOpen{};
    const FtpStartOutcome o = ftp_parse_target(a.argc(), a.ptrs.data(), &target);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.messageTo, c.messageTo);
    EXPECT_EQ(std::string(o.message), c.message);
    if (c.status >= 0) return;
    std::vector<std::string> words;
    for (int i = 1; i < target.argc; ++i) words.push_back(target.argv[i]);
    EXPECT_EQ(words, c.open);
    if (!c.open.empty()) {
        // Stops the test on a mismatch because the next lines index argv by this count. For "host
        // 2121" it is 3: "open", the host, the port, and then the null at argv[3].
        ASSERT_EQ(target.argc, static_cast<int>(c.open.size()) + 1);
        EXPECT_STREQ(target.argv[0], "open");
        EXPECT_EQ(target.argv[target.argc], nullptr);
    } else {
        EXPECT_EQ(target.argc, 0);
    }
    EXPECT_STREQ(login_user, c.user);
    if (c.pass == nullptr) {
        EXPECT_EQ(login_pass, nullptr);
    } else {
        EXPECT_STREQ(login_pass, c.pass);
    }
    EXPECT_EQ(tls_implicit, c.implicit);
    EXPECT_EQ(target.is_url, c.url);
    if (c.url) {
        EXPECT_STREQ(target.url.path, c.path);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FtpTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A user name longer than the field is cut, not written past it.
TEST(FtpTargetLimits, LongUserAndManyWords) {
    fresh_settings();
    // The check below needs more characters than the field can hold: it works while login_user has
    // at most 201 bytes.
    std::vector<std::string> args{std::string(200, 'u') + "@host"};
    // With the host this makes 41 operands, 42 words counting "open", which must reach MAXARGS - 1
    // for the cut to happen.
    for (int i = 0; i < 40; ++i) args.push_back("w");
    Argv a(args);
    static FtpFirstOpen target;
    const FtpStartOutcome o = ftp_parse_target(a.argc(), a.ptrs.data(), &target);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(std::string(login_user), std::string(sizeof login_user - 1, 'u'));
    // One slot less than the array, because the last one is kept for the null checked below.
    EXPECT_EQ(target.argc, static_cast<int>(MAXARGS) - 1);
    EXPECT_STREQ(target.argv[1], "host");
    EXPECT_EQ(target.argv[MAXARGS - 1], nullptr);
}

}  // namespace
