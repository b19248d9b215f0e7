// The environment list and the host's ENVIRON / NEW-ENVIRON requests.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/session/commands.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0";
// Builds a one-byte string by count, so c(0) really holds a NUL; a "\0" literal would convert to
// an empty string.
std::string c(int v) { return std::string(1, static_cast<char>(v)); }

class Environ : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_session();
        // A value of 1767 characters shows that loading does not cut long values.
        std::string colors = "LS_COLORS=" + std::string(1767, 'c');
        // The four entries after HOME must be skipped: an empty name before '=', a name starting
        // with a space, a string without '=' and an empty string.
        std::vector<std::string> env = {"DISPLAY=host:0", "HOME=/root", "=C:=x", " odd=1", "noequals", "", colors};
        std::vector<char*> ptrs;
        for (auto& e : env) ptrs.push_back(e.data());
        // The list ends with a null pointer, like the environment a process receives.
        ptrs.push_back(nullptr);
        env_load_process(ptrs.data());
        // A SEND for an option that has not been agreed is ignored, so both are switched on by
        // hand without a negotiation.
        g_session.optionsEnabled |= OPTBIT_ENVIRON | OPTBIT_NEW_ENVIRON;
    }
    HostPair host;
};

// Only DISPLAY starts out exported; the rest stays private until the user exports it. Lookups
// ignore case, so "display" finds it too.
TEST_F(Environ, ProcessEnvironmentLoadedUnexportedButDisplay) {
    EXPECT_EQ(g_session.environOffered, 1);
    ASSERT_NE(env_find("display"), nullptr);
    EXPECT_EQ(env_find("DISPLAY")->flags, uint32_t{ENV_EXPORTED});
    ASSERT_NE(env_find("HOME"), nullptr);
    EXPECT_EQ(env_find("HOME")->flags, 0u);
    EXPECT_EQ(env_find("LS_COLORS")->value.size(), 1767u);
    EXPECT_EQ(env_find("odd"), nullptr);
    EXPECT_EQ(env_find("noequals"), nullptr);
    EXPECT_EQ(env_find(""), nullptr);
}

TEST_F(Environ, OptionListDefinesExportedAndKeepsCase) {
    env_load_option("TERM=vt100;USER=Me");
    ASSERT_NE(env_find("term"), nullptr);
    EXPECT_EQ(env_find("TERM")->value, "vt100");
    EXPECT_EQ(env_find("USER")->value, "Me");
    EXPECT_EQ(env_find("USER")->flags, uint32_t{ENV_EXPORTED});
    // Lengths are not limited when a definition is stored. A name that is too long is turned away
    // only when a reply is built, see OverlongNameIsNotSent.
    env_load_option(std::string(300, 'N').append("=").append(std::string(2000, 'v')).c_str());
    EXPECT_EQ(env_find(std::string(300, 'N').c_str())->value.size(), 2000u);
}

TEST_F(Environ, DefineReplacesAndExports) {
    env_define("home", "/tmp");
    EXPECT_EQ(env_find("HOME")->value, "/tmp");
    // HOME was loaded unexported, so defining it again changes its flags as well as its value.
    EXPECT_EQ(env_find("HOME")->flags, uint32_t{ENV_EXPORTED});
    env_undefine("Home");
    EXPECT_EQ(env_find("HOME"), nullptr);
}

struct SendCase {
    const char* name;
    int option;
    // Starts with SEND (1), then pairs of a type byte and a name. SEND alone asks for everything
    // exported.
    std::string request;  // bytes after the option byte
    // What feed returns: 0 for a request that was taken, -1 for a malformed one, which also gets
    // no reply.
    int result;
    std::string reply;
    bool homeRequested;
};

class EnvironSend : public Environ, public ::testing::WithParamInterface<SendCase> {};

TEST_P(EnvironSend, Reply) {
    const SendCase& k = GetParam();
    std::string sb = IAC + SB + c(k.option) + k.request + IAC + SE;
    EXPECT_EQ(feed(sb), k.result);
    EXPECT_EQ(host.take(), k.reply);
    // HOME is loaded by SetUp in each case, so the lookup can be dereferenced.
    EXPECT_EQ((env_find("HOME")->flags & ENV_REQUESTED) != 0, k.homeRequested);
}

// Two conventions differ in the bytes for variable and value: 1 and 0 here, 0 and 1 in
// kDisplayRfc. The 0 directly after the option byte means IS in both.
const std::string kDisplayBsd = IAC + SB + c(36) + c(0) + c(1) + "DISPLAY" + c(0) + "host:0" + IAC + SE;
const std::string kDisplayRfc = IAC + SB + c(36) + c(0) + c(0) + "DISPLAY" + c(1) + "host:0" + IAC + SE;

// The reply lists what is exported, whatever names were asked for. A type byte of 0 in the request
// switches option 36 to the 0/1 form: 1, 0, "DISPLAY", 0, "HOME" yields kDisplayRfc and marks
// HOME.
INSTANTIATE_TEST_SUITE_P(
    Requests, EnvironSend,
    ::testing::Values(
        SendCase{"empty_sends_exported", 36, c(1), 0, kDisplayBsd, false},
        // HOME is asked for but not exported: marked, never sent.
        SendCase{"unexported_marked_not_sent", 36, c(1) + c(1) + "HOME", 0, kDisplayBsd, true},
        SendCase{"unknown_name_ignored", 36, c(1) + c(1) + "NOSUCH", 0, kDisplayBsd, false},
        SendCase{"var_zero_convention", 36, c(1) + c(0) + "DISPLAY" + c(0) + "HOME", 0, kDisplayRfc, true},
        SendCase{"uservar_keeps_convention", 36, c(1) + c(3) + "HOME", 0, kDisplayBsd, true},
        SendCase{"bad_type_refused", 36, c(1) + c(7) + "HOME", -1, "", false},
        SendCase{"not_send_refused", 36, c(0), -1, "", false},
        SendCase{"new_environ_one_message", 39, c(1) + c(0) + "HOME" + c(3), 0,
                 IAC + SB + c(39) + c(0) + c(0) + "DISPLAY" + c(1) + "host:0" + IAC + SE, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Environ, NoneExportedSendsEmptyReply) {
    env_export("DISPLAY", 0);
    feed(IAC + SB + c(36) + c(1) + IAC + SE);
    // The host still gets an answer, IS with nothing after it, so it is not left waiting.
    EXPECT_EQ(host.take(), IAC + SB + c(36) + c(0) + IAC + SE);
}

TEST_F(Environ, ValuesAreEscapedAndNamesUpperCased) {
    env_export("DISPLAY", 0);
    // The literal is split because a hex escape takes in following hex digits: "\xffb" would be
    // read as one escape.
    env_define("term", std::string("a\xff" "b\x01" "c").c_str());
    feed(IAC + SB + c(36) + c(1) + IAC + SE);
    // In the value 0xFF is doubled so that it is not taken for IAC, and 1 gets a 2 in front so
    // that it is not taken for a type byte.
    EXPECT_EQ(host.take(), IAC + SB + c(36) + c(0) + c(1) + "TERM" + c(0) + "a\xff\xff" "b\x02\x01" "c" + IAC + SE);
    EXPECT_EQ(env_find("term")->name, "TERM");
}

TEST_F(Environ, OverlongNameIsNotSent) {
    env_export("DISPLAY", 0);
    // 255 characters is too long to send. The variable is left out with a message on the screen,
    // and the reply itself still goes out, here with an empty list.
    std::string name(255, 'Z');
    env_define(name.c_str(), "v");
    feed(IAC + SB + c(36) + c(1) + IAC + SE);
    EXPECT_EQ(host.take(), IAC + SB + c(36) + c(0) + IAC + SE);
    EXPECT_NE(tty_text().find("The definition of " + name + " is too long.\n"), std::string::npos);
}

TEST_F(Environ, SendIgnoredUnlessAgreed) {
    g_session.optionsEnabled = 0;
    EXPECT_EQ(feed(IAC + SB + c(36) + c(1) + IAC + SE), 0);
    EXPECT_EQ(host.take(), "");
}

}  // namespace
