// Command mode as typed: each line and exactly what it prints.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/session/cmd_handlers.h"
#include "telnet/session/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

using namespace session_test;

namespace {

// Remembers where the terminal output ends before the line runs and hands back just what was added
// after it, so output of earlier lines cannot satisfy a later check. The newline is added here, so
// callers pass the line without it.
std::string run(const std::string& line) {
    size_t before = g_memory_console.ttyOutput.size();
    command_run_line((line + "\n").c_str());
    return tty_text(before);
}

// One case: the lines to type and the exact text expected. The name becomes the test's suffix
// through the lambda at the end of the table, so it must be unique and made of letters, digits and
// underscores, as GoogleTest demands.
struct Typed {
    const char* name;
    std::vector<std::string> lines;  // typed in turn; the last one's output is checked
    std::string output;
};

class Typing : public ::testing::TestWithParam<Typed> {
protected:
    // The expectations assume default switches. Without a new record for each case, a "toggle
    // wrap" left by one case would turn the answer of the next from "Won't" into "Will".
    void SetUp() override { fresh_session(); }
};

TEST_P(Typing, Prints) {
    const Typed& t = GetParam();
    std::string out;
    // Each pass overwrites out, so preparing lines run unchecked. For "toggle utf8" typed twice,
    // the "Will decode" answer is dropped and the "Won't decode" answer is compared.
    for (const std::string& l : t.lines) out = run(l);
    EXPECT_EQ(out, t.output);
}

// Names are padded to ten columns before the tab; "flushoutput" has eleven letters and is printed
// whole, not cut. The three rows with a blank name are text rows that take up places in the table,
// which is why flushoutput is row 4 in LookupRules.
const std::string kSetHelp =
    "Set operating parameters\n"
    "escape    \tCharacter to escape back to telnet command mode\n"
    "          \t\n"
    "          \tThe following need 'localchars' to be toggled true\n"
    "          \t\n"
    "flushoutput\tCharacter to cause an Abort Output\n"
    "interrupt \tCharacter to cause an Interrupt Process\n"
    "quit      \tCharacter to cause an Abort process\n"
    "erase     \tCharacter to use to erase a character\n"
    "kill      \tCharacter to use to erase a line\n";

// None of these cases opens a connection, so "send ayt" and "close" must be refused. A word may be
// shortened while it fits one name: "st" runs status, but "set e a" fits both escape and erase,
// and "toggle l" both localchars and log. A blank after a word starts another, empty word, so
// "status " fails just like "status x". Toggle answers describe the state after the switch turned:
// autoflush starts on, so the first toggle says "Won't" and the second "Will". A new sub-command
// sharing a first letter can change which shortened forms are ambiguous.
INSTANTIATE_TEST_SUITE_P(
    Lines, Typing,
    ::testing::Values(
        Typed{"s_ambiguous", {"s"}, "?Ambiguous Command\n"},
        Typed{"se_ambiguous", {"se"}, "?Ambiguous Command\n"},
        Typed{"unknown", {"frobnicate"}, "?Invalid Command\n"},
        Typed{"st_is_status", {"st"},
              "No connection.\nEmulator type: vt220\nEscape character is '^]'.\nHost text is in the code page.\n"},
        // Before any connection: the emulator the next one starts with.
        Typed{"status_names_chosen_emulator", {"emulate nvt", "status"},
              "No connection.\nEmulator type: nvt\nEscape character is '^]'.\nHost text is in the code page.\n"},
        Typed{"status_utf8", {"toggle utf8", "status"},
              "No connection.\nEmulator type: vt220\nEscape character is '^]'.\nHost text is UTF-8.\n"},
        Typed{"toggle_utf8_twice", {"toggle utf8", "toggle utf8"},
              "Won't decode UTF-8 text from the host\n"},
        Typed{"toggle_utf8", {"toggle utf8"}, "Will decode UTF-8 text from the host\n"},
        Typed{"status_with_word", {"status x"}, "?Invalid status command ('? status' for help)\n"},
        Typed{"status_trailing_blank", {"status "}, "?Invalid status command ('? status' for help)\n"},
        Typed{"set_alone", {"set"}, "set requires an argument ('? set' for list of arguments)\n"},
        Typed{"set_two_words", {"set escape"}, "set requires an argument ('? set' for list of arguments)\n"},
        Typed{"set_four_words", {"set escape a b"}, "set requires an argument ('? set' for list of arguments)\n"},
        Typed{"set_invalid", {"set zz a"}, "?Invalid set command ('? set' for list of arguments)\n"},
        Typed{"set_ambiguous", {"set e a"}, "?Ambiguous set command ('? set ' for list of arguments)\n"},
        Typed{"set_escape", {"set escape x"}, "set escape character to 'x' \n"},
        Typed{"set_erase", {"set erase x"}, "set erase character to 'x' \n"},
        Typed{"set_kill_needs_localchars", {"toggle localchars", "set kill x"},
              "toggle localchars before setting kill character\n"},
        Typed{"toggle_alone", {"toggle"}, "toggle requires an argument ('? toggle' for list of arguments)\n"},
        Typed{"toggle_invalid", {"toggle zz"}, "?Invalid toggle command ('? toggle' for list of arguments)\n"},
        Typed{"toggle_ambiguous", {"toggle l"}, "?Ambiguous toggle command ('? toggle ' for list of arguments)\n"},
        Typed{"toggle_autoflush_first", {"toggle autoflush"}, "Won't flush output when sending interrupt characters\n"},
        Typed{"toggle_autoflush_twice", {"toggle autoflush", "toggle autoflush"},
              "Will flush output when sending interrupt characters\n"},
        Typed{"toggle_crlf", {"toggle crlf"}, "Won't send carriage returns as telnet <CR><LF>\n"},
        Typed{"toggle_crmod", {"toggle crmod"}, "Will map carriage returns on output\n"},
        Typed{"toggle_localchars", {"toggle localchars"}, "Won't recognize certain control characters\n"},
        Typed{"toggle_echo_first", {"toggle echo"}, "Will local echo characters\n"},
        Typed{"toggle_bs", {"toggle bs"}, "Will toggle backspace key to ascii delete\n"},
        Typed{"toggle_wrap", {"toggle wrap"}, "Won't wrap long output lines\n"},
        Typed{"toggle_extra_word", {"toggle bs x"}, "toggle bs command needs only one argument\n"},
        Typed{"toggle_log_two_words", {"toggle log a b"}, "toggle log command needs no or one argument\n"},
        Typed{"display_set", {"set escape ~", "display set"},
              "escape        '~'.\nflushoutput   'off'.\ninterrupt     'off'.\nquit          'off'.\n"
              "erase         'off'.\nkill          'off'.\n"},
        Typed{"display_toggle", {"toggle wrap", "toggle bs", "display toggle"},
              "Will flush output when sending interrupt characters\n"
              "Will send carriage returns as telnet <CR><LF>\n"
              "Won't map carriage returns on output\n"
              "Will recognize certain control characters\n"
              "Will local echo characters\n"
              "Will toggle backspace key to ascii delete\n"
              "Won't wrap long output lines\n"
              "Won't open log file \n"
              "Won't open debug file \n"
              "Won't decode UTF-8 text from the host\n"},
        Typed{"display_invalid", {"display zz"}, "?Invalid display command ('? display' for list of arguments)\n"},
        Typed{"emulate_no_word", {"emulate"}, "Specify an emulator type (vt220, vt100, ansi, pxt, nvt) "},
        Typed{"emulate_unknown", {"emulate vt52"}, "Emulator vt52 not supported.\n"},
        Typed{"emulate_any_case", {"emulate VT100"}, "Now emulating vt100\n"},
        Typed{"send_unconnected", {"send ayt"}, "?Need to be connected first.\n"},
        Typed{"close_unconnected", {"close"}, "?Need to be connected first.\n"},
        Typed{"environ_alone", {"environ"}, "environ requires an argument ('? environ' for list of arguments)\n"},
        Typed{"environ_invalid", {"environ zz"}, "?Invalid environ command ('? environ' for list of arguments)\n"},
        Typed{"environ_ambiguous", {"environ u"}, "?Ambiguous environ command ('? environ ' for list of arguments)\n"},
        Typed{"environ_define_short", {"environ define a"}, "environ define command needs two arguments\n"},
        Typed{"environ_define_long", {"environ define a b c"}, "environ define command needs two arguments only\n"},
        Typed{"environ_undefine_short", {"environ undefine"}, "environ undefine command needs one argument\n"},
        Typed{"environ_export_long", {"environ export a b"}, "environ export command needs one argument only\n"},
        Typed{"environ_unexport_short", {"environ unexport"}, "environ unexport command needs one argument\n"},
        Typed{"environ_send_short", {"environ send"}, "environ send command needs one argument\n"},
        Typed{"environ_send_unconnected", {"environ send term"}, "?Need to be connected first.\n"},
        Typed{"environ_list_long", {"environ list a b"}, "environ list command needs one or no argument\n"},
        Typed{"environ_list_unknown", {"environ list nosuch"}, "variable nosuch not found\n"},
        Typed{"environ_define_lower_cased", {"environ define TERM VT100", "environ list term"},
              "* term                 vt100\n"},
        Typed{"environ_unexported_blank", {"environ define a 1", "environ unexport a", "environ list"},
              "  a                    1\n"},
        Typed{"help_set", {"help set"}, kSetHelp},
        Typed{"help_sub_row", {"help toggle echo"}, "Toggle local echo characters\n"},
        Typed{"help_invalid", {"help zz"}, "?Invalid Help command 'zz'\n"},
        Typed{"help_ambiguous", {"? s"}, "?Ambiguous Help command 's'\n"},
        Typed{"help_command_without_table", {"help open"}, "Connect to a site\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The result is a row number, -1 when nothing fits, or -2 when several names do. The numbers are
// positions in the tables, so a row inserted ahead of these moves them.
TEST(Commands, LookupRules) {
    EXPECT_EQ(lookup("set", command_table, kCommandRows), 7);  // exact beats prefix of "setx"
    EXPECT_EQ(lookup("st", command_table, kCommandRows), 3);
    EXPECT_EQ(lookup("s", command_table, kCommandRows), -2);
    // An empty word is a prefix of any name, so it counts as ambiguous and not as unknown.
    EXPECT_EQ(lookup("", command_table, kCommandRows), -2);
    EXPECT_EQ(lookup("x", command_table, kCommandRows), -1);
    EXPECT_EQ(lookup("", set_table, kSetRows), -2);
    EXPECT_EQ(lookup("f", set_table, kSetRows), 4);  // help-only rows never match
}

TEST(Commands, SplittingKeepsEmptyWordsAndCutsLongOnes) {
    fresh_session();
    // Each blank ends a word, so two blanks in a row leave an empty word between them: "open", "",
    // "host" makes three. The "open" command is typed this way in the connection tests too, with
    // the host as the last word.
    split_line("open  host\n");
    EXPECT_EQ(g_session.wordCount, 3);
    EXPECT_STREQ(g_session.words[1], "");
    EXPECT_STREQ(g_session.words[2], "host");
    // The first word has 201 characters, but a row of words holds 132 bytes with its terminator,
    // so 131 remain. The excess is dropped and does not spill over: the next word is still "two".
    split_line(("A" + std::string(200, 'B') + " Two\n").c_str());
    EXPECT_EQ(std::strlen(g_session.words[0]), 131u);
    EXPECT_STREQ(g_session.words[1], "two");
    // The split words are lower-cased; raw_word gives the same word as it was typed, for arguments
    // whose case matters.
    EXPECT_STREQ(raw_word(1), "Two");
    // Seven words are typed and words has five rows, so the count has to stop at 5 or the splitter
    // would write past the array.
    split_line("a b c d e f g\n");
    EXPECT_EQ(g_session.wordCount, 5);
}

TEST(Commands, HelpPagesAtScreenHeight) {
    fresh_session(8, 80);
    g_session.screenRows = 8;
    // The keys are queued before the command because run returns only after help has finished;
    // nobody could answer a paging prompt in between.
    for (int i = 0; i < 3; ++i) memory_console_push_key(' ');
    std::string out = run("help");
    EXPECT_EQ(out.rfind("\nTelnet - ", 0), 0u);
    // 13 rows, a prompt before every 7th line counted from 1.
    size_t first = out.find("-- More --\r          \r");
    // Stops here when no prompt was found, since npos + 1 wraps to 0 and the next search would
    // start again at the beginning. The text searched for includes the ten blanks that wipe the
    // ten characters of "-- More --" from the line.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find("-- More --", first + 1), std::string::npos);
    EXPECT_NE(out.find("?         \tPrint help information\n"), std::string::npos);
    EXPECT_NE(out.find("environ   \tChange enviroment variables\n"), std::string::npos);
}

// File names for toggle debug/log keep their case; the file is private.
TEST(Commands, ToggleDebugFileKeepsCaseAndIsPrivate) {
    fresh_session();
    // The process id in the directory name keeps test runs going on at the same time from sharing
    // a file.
    std::string dir = ::testing::TempDir() + "session_cmd_" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    std::string path = dir + "/Trace.LOG";
    // A file left by an earlier run would keep its old permissions, because a mode given at
    // opening applies only when the file is created; the 0600 check below needs a new file.
    std::remove(path.c_str());
    EXPECT_EQ(run("toggle debug " + path), "Will open debug file " + path + "\n");
    EXPECT_EQ(g_session.traceOn, 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(run("status"), "No connection.\nEmulator type: vt220\nEscape character is '^]'.\nHost text is in the code page.\nDebug file: " + path + "\n");
    // Without a name the command turns the trace off and on again with the remembered file, so the
    // path still appears in both answers.
    EXPECT_EQ(run("toggle debug"), "Won't open debug file " + path + "\n");
    EXPECT_EQ(g_session.traceOn, 0);
    EXPECT_EQ(run("toggle debug"), "Will open debug file " + path + "\n");
    // The last toggle left the file open. The pointer and the switch are cleared along with
    // closing it, so that no later trace writes to a closed stream.
    std::fclose(g_session.debugFile);
    g_session.debugFile = nullptr;
    g_session.traceOn = 0;
    std::remove(path.c_str());
}

TEST(Commands, ToggleLogAsksForAName) {
    fresh_session();
    // The file name is read as a line and the question after it as a key, so the two answers go
    // into separate queues.
    g_memory_console.lines.push_back("");  // no name typed
    memory_console_push_key('y');            // go on without a log
    std::string out = run("toggle log");
    EXPECT_EQ(out.rfind("_File: ", 0), 0u);
    EXPECT_NE(out.find("Won't open log file \n"), std::string::npos);
    // With no name given no file is opened, and the switch must not claim that logging is on.
    EXPECT_FALSE(g_session.toggleFlags & TOGGLE_LOG);
}

TEST(Commands, OverlongFileNameRefused) {
    fresh_session();
    // 100 characters fit a command word (131) but not logFileName, which holds 80 and a
    // terminator. So it is the length check of the file name that is tested, not the cutting of
    // long words.
    std::string name(100, 'f');
    EXPECT_EQ(run("toggle log " + name), "File name too long: " + name + "\n");
    // The name is refused whole; a shortened copy left here could later be opened as a different
    // file.
    EXPECT_EQ(g_session.logFileName[0], 0);
}

TEST(Commands, EmptyLineLeavesOnlyWhenConnected) {
    fresh_session();
    // Not connected: the empty line prompts again and "quiet" is invalid;
    // once connected, an empty line (Enter) goes back to the session.
    g_memory_console.lines = {"", "quiet"};
    // command_loop keeps this thread busy until it returns, so a second thread has to connect and
    // press Enter. It waits until both lines are taken, so that they are read while unconnected.
    std::thread t([] {
        eventually([] {
            std::lock_guard<std::mutex> g(g_memory_console.lock);
            return g_memory_console.lines.empty();
        });
        // The flag is set before the key is pushed. The other way round, Enter could be handled as
        // an empty line without a connection, which prompts again, and the loop would wait for
        // input that never comes.
        g_session.toggleFlags |= TOGGLE_CONNECTED;
        memory_console_push_key('\r');
    });
    EXPECT_EQ(command_loop(0), 0);
    t.join();
    // No socket stands behind the connected bit, so it is cleared before other code can take it
    // for a real connection.
    g_session.toggleFlags = 0;
    const std::string tty = tty_text();
    size_t first = tty.find("telnet> ");
    ASSERT_NE(first, std::string::npos);
    // The first prompt took the empty line and the second took "quiet", so the error is looked for
    // from the second prompt on. "quiet" is no short form of "quit" and must not end the program.
    size_t second = tty.find("telnet> ", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(tty.find("?Invalid Command\n", second), std::string::npos);
}

TEST(Commands, ShellRunsAndComesBack) {
    fresh_session();
    std::string mark = ::testing::TempDir() + "session_shell_" + std::to_string(::getpid());
    std::remove(mark.c_str());
    std::string script = mark + ".sh";
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", mark.c_str());
        std::fclose(f);
        ::chmod(script.c_str(), 0700);
    }
    ::setenv("COMSPEC", script.c_str(), 1);
    EXPECT_EQ(run("!"), "\nType EXIT to return Telnet command shell.\n");
    ::unsetenv("COMSPEC");
    struct stat st {};
    // The printed message alone does not prove that a shell started. The mark exists only if the
    // script named by COMSPEC ran, and finding it right after run returns shows that the command
    // waited for it.
    EXPECT_EQ(::stat(mark.c_str(), &st), 0);
    std::remove(mark.c_str());
    std::remove(script.c_str());
}

}  // namespace
