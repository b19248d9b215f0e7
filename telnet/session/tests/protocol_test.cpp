// The protocol engine fed block by block, as the receive thread does: what
// reaches the emulator and what goes back to the host.
#include "telnet/session/tests/session_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>

using namespace session_test;

namespace {

// The command bytes are one-byte strings so that a case can build its stream and its expected
// answer with plus signs. kTtypeSend below is built from IAC, SB and SE at start-up, so it must
// stay after them in this file.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa", SE = "\xf0";

// Builds a string of exactly one byte even for option 0. A literal "\0" would turn into an empty
// string, and the byte would vanish from the stream.
std::string opt(int o) { return std::string(1, static_cast<char>(o)); }
// The answer to kTtypeSend: after option 24 the byte 0 means IS, where the request has 1 for SEND
// (RFC 1091). The names used here hold no 255, so nothing in them needs doubling.
std::string ttype_is(const char* name) { return IAC + SB + opt(24) + opt(0) + name + IAC + SE; }
const std::string kTtypeSend = IAC + SB + opt(24) + opt(1) + IAC + SE;

// One conversation with the engine. Each element of blocks goes in as a separate receive, so where
// the strings are cut matters as much as what they hold. shown and sent are the totals after the
// last block, with an end of record written as <EOR> in shown.
struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> blocks;
    std::string shown;   // what the emulator got
    std::string sent;    // what the host got back
    std::function<void()> check;
};

// Stands in for a setup or check that has nothing to do. An empty std::function would throw when
// called, and the test calls both without asking.
void none() {}

// Each name becomes part of a gtest name, so it must be unique and hold only letters, digits and
// underscores.
std::vector<Case> cases() {
    // The dropped case cuts this into 2000 and 48 bytes: with the option byte that makes 1 + 2000
    // + 48 = 2049, one more than the buffer takes.
    std::string big(2047, 'x');  // option byte + 2047 = the whole buffer
    return {
        {"cr_nul_split_across_blocks", none, {"a\r", std::string("\0b", 2)}, "a\rb", "", none},
        {"cr_nul_in_one_block", none, {std::string("x\r\0y", 4)}, "x\ry", "", none},
        {"cr_lf_kept", none, {"a\r\nb"}, "a\r\nb", "", none},
        {"iac_iac_is_data", none, {"a" + IAC + IAC + "b"}, "a\xff" "b", "", none},
        {"iac_iac_split", none, {"a" + IAC, IAC + "b"}, "a\xff" "b", "", none},
        {"iac_eor_ends_record", none, {"a" + IAC + "\xef" + "b"}, "a<EOR>b", "", none},
        {"nop_ga_dm_ignored", none, {"a" + IAC + "\xf1" + "b" + IAC + "\xf9" + "c" + IAC + "\xf2" + "d"}, "abcd", "",
         none},
        {"ayt_answered", none, {IAC + "\xf6"}, "", "ZYM Vemna Telnet is here.", none},
        {"do_unknown_refused", none, {IAC + DO + opt(99)}, "", IAC + WONT + opt(99), none},
        {"will_unknown_refused", none, {IAC + WILL + opt(99)}, "", IAC + DONT + opt(99), none},
        {"wont_dont_unknown_silent", none, {IAC + WONT + opt(99) + IAC + DONT + opt(99)}, "", "", none},
        // TRANSMIT-BINARY (RFC 856), each direction on its own: only our
        // side changes how Enter goes out.
        {"do_binary_accepted", none, {IAC + DO + opt(0)}, "", IAC + WILL + opt(0),
         [] { EXPECT_EQ(g_session.binaryOut, 1); }},
        {"will_binary_accepted", none, {IAC + WILL + opt(0)}, "", IAC + DO + opt(0),
         [] { EXPECT_EQ(g_session.binaryOut, 0); }},
        {"binary_both_then_dont", none, {IAC + DO + opt(0) + IAC + WILL + opt(0), IAC + DONT + opt(0)}, "",
         IAC + WILL + opt(0) + IAC + DO + opt(0) + IAC + WONT + opt(0),
         [] {
             // DONT speaks of our direction only, so binaryOut falls back to 0 while the option
             // bit, also backed by the host's WILL, stays set.
             EXPECT_EQ(g_session.binaryOut, 0);
             EXPECT_TRUE(g_session.optionsEnabled & OPTBIT_BINARY);  // the host still sends binary
         }},
        {"binary_data_8bit_intact", none, {IAC + WILL + opt(0) + "caf\xc3\xa9 \xe6\x97\xa5"}, "caf\xc3\xa9 \xe6\x97\xa5",
         IAC + DO + opt(0), none},
        {"do_ttype_accepted", none, {IAC + DO + opt(24)}, "", IAC + WILL + opt(24),
         [] { EXPECT_TRUE(g_session.optionsEnabled & OPTBIT_TTYPE); }},
        {"sga_both_directions", none, {IAC + WILL + opt(3) + IAC + DO + opt(3)}, "", IAC + DO + opt(3) + IAC + WILL + opt(3),
         none},
        {"will_echo_turns_local_echo_off", none, {IAC + WILL + opt(1)}, "", IAC + DO + opt(1),
         [] { EXPECT_EQ(g_session.localEcho, 0); }},
        {"wont_echo_gives_local_echo_back", none, {IAC + WILL + opt(1), IAC + WONT + opt(1)}, "",
         IAC + DO + opt(1) + IAC + DONT + opt(1),
         [] {
             // The WILL had turned local echo off, so a 1 here shows that the WONT undid it.
             // Without that the user would type blind.
             EXPECT_EQ(g_session.localEcho, 1);
             EXPECT_FALSE(g_session.optionsEnabled & OPTBIT_ECHO);
         }},
        {"second_wont_echo_not_answered", none, {IAC + WILL + opt(1) + IAC + WONT + opt(1) + IAC + WONT + opt(1)}, "",
         IAC + DO + opt(1) + IAC + DONT + opt(1), none},
        // DONT ECHO is about our side; the host still echoes.
        {"dont_echo_keeps_host_echo", none, {IAC + WILL + opt(1) + IAC + DONT + opt(1)}, "", IAC + DO + opt(1),
         [] { EXPECT_EQ(g_session.localEcho, 0); }},
        {"requested_naws_sends_size_only", [] { g_session.optionsRequested = OPTBIT_NAWS; }, {IAC + DO + opt(31)}, "",
         IAC + SB + opt(31) + bytes({0, 80, 0, 25}) + IAC + SE, none},
        {"naws_doubles_255", [] { g_session.screenRows = 255; }, {IAC + DO + opt(31)}, "",
         IAC + WILL + opt(31) + IAC + SB + opt(31) + bytes({0, 80, 0, 255, 255}) + IAC + SE, none},
        {"naws_refused_after_offer", [] { g_session.optionsRequested = OPTBIT_NAWS; }, {IAC + DONT + opt(31)}, "", "",
         [] {
             // The requested bit in setup stands for an offer already sent. DONT then settles it:
             // the refusal is recorded, no answer goes out, and the screen size is untouched.
             EXPECT_TRUE(g_session.optionsRefused & OPTBIT_NAWS);
             EXPECT_EQ(g_session.screenColumns, 80);
         }},
        // A server offering both environment options gets one of them.
        {"environ_and_new_environ_one_kept",
         [] {
             // Starts as if ENVIRON (36) had already been offered. NEW-ENVIRON (39) wins, and the
             // WONT for 36 tells the host that the older option is off the table.
             g_session.environOffered = 1;
             g_session.optionsRequested = OPTBIT_ENVIRON;
         },
         {IAC + DO + opt(39) + IAC + DO + opt(36)}, "", IAC + WILL + opt(39) + IAC + WONT + opt(36),
         [] { EXPECT_EQ(g_session.optionsEnabled & (OPTBIT_ENVIRON | OPTBIT_NEW_ENVIRON), uint32_t{OPTBIT_NEW_ENVIRON}); }},
        {"new_environ_after_environ_replaces_it", [] { g_session.environOffered = 1; },
         {IAC + DO + opt(36) + IAC + DO + opt(39)}, "", IAC + WILL + opt(36) + IAC + WILL + opt(39) + IAC + WONT + opt(36),
         [] { EXPECT_EQ(g_session.optionsEnabled & (OPTBIT_ENVIRON | OPTBIT_NEW_ENVIRON), uint32_t{OPTBIT_NEW_ENVIRON}); }},
        {"environ_unsupported_without_offer", none, {IAC + DO + opt(36) + IAC + DO + opt(39)}, "",
         IAC + WONT + opt(36) + IAC + WONT + opt(39), none},
        {"do_auth_answered_will_no_bits", none, {IAC + DO + opt(37)}, "", IAC + WILL + opt(37),
         [] { EXPECT_EQ(g_session.optionsEnabled, 0u); }},
        // A host that acknowledges every WILL and DO: a request for what is
        // already in force is never answered (RFC 1143).
        {"repeated_will_and_do_answered_once", none,
         {IAC + WILL + opt(1), IAC + WILL + opt(1), IAC + DO + opt(24) + IAC + DO + opt(24), IAC + WILL + opt(3),
          IAC + DO + opt(3), IAC + WILL + opt(3) + IAC + DO + opt(3)},
         "", IAC + DO + opt(1) + IAC + WILL + opt(24) + IAC + DO + opt(3) + IAC + WILL + opt(3), none},
        {"offered_naws_acknowledged_twice", [] { g_session.optionsRequested = OPTBIT_NAWS; },
         {IAC + DO + opt(31), IAC + DO + opt(31)}, "", IAC + SB + opt(31) + bytes({0, 80, 0, 25}) + IAC + SE, none},
        {"do_auth_repeated_answered_once", none, {IAC + DO + opt(37), IAC + DO + opt(37)}, "", IAC + WILL + opt(37),
         none},
        {"do_auth_after_dont_answered_again", none, {IAC + DO + opt(37), IAC + DONT + opt(37), IAC + DO + opt(37)}, "",
         IAC + WILL + opt(37) + IAC + WILL + opt(37), none},
        {"option_back_on_after_wont", none, {IAC + WILL + opt(1), IAC + WONT + opt(1), IAC + WILL + opt(1)}, "",
         IAC + DO + opt(1) + IAC + DONT + opt(1) + IAC + DO + opt(1), [] { EXPECT_EQ(g_session.localEcho, 0); }},
        {"will_auth_refused_with_dont", none, {IAC + WILL + opt(37)}, "", IAC + DONT + opt(37), none},
        {"subneg_split_over_two_receives", none, {IAC + DO + opt(24), IAC + SB + opt(24), opt(1) + IAC + SE + "z"}, "z",
         IAC + WILL + opt(24) + ttype_is("vt220"), none},
        {"option_byte_split", none, {IAC + DO, opt(24)}, "", IAC + WILL + opt(24), none},
        {"ttype_cycle", none,
         {kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend}, "",
         ttype_is("vt220") + ttype_is("vt100") + ttype_is("ansi") + ttype_is("pxt") + ttype_is("nvt") +
             ttype_is("vt220") + ttype_is("vt220"),
         [] { EXPECT_TRUE(g_session.toggleFlags & TOGGLE_TTYPE_DONE); }},
        {"ttype_cycle_from_chosen_nvt",
         [] {
             // The cycle starts at the chosen emulator and wraps round the list: nvt, vt220,
             // vt100, ansi, pxt. The sixth and seventh requests both get the starting name again,
             // and that name is also what the session keeps.
             g_session.emulatorIndex = EMU_NVT;
             g_session.emulatorChosen = 1;
         },
         {kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend, kTtypeSend}, "",
         ttype_is("nvt") + ttype_is("vt220") + ttype_is("vt100") + ttype_is("ansi") + ttype_is("pxt") +
             ttype_is("nvt") + ttype_is("nvt"),
         [] { EXPECT_STREQ(g_session.terminalTypeName, "nvt"); }},
        {"subneg_of_2048_bytes_fits", none, {IAC + SB + opt(24) + big + IAC + SE + "ok"}, "ok", "",
         [] { EXPECT_EQ(g_session.parserState, PS_DATA); }},
        // One past the buffer: dropped up to its IAC SE, even across blocks.
        {"subneg_of_2049_bytes_dropped", none, {IAC + SB + opt(24) + big.substr(0, 2000), big.substr(0, 48) + IAC + SE + "ok"},
         "ok", "", [] { EXPECT_EQ(g_session.parserState, PS_DATA); }},
    };
}

class Engine : public ::testing::TestWithParam<Case> {
protected:
    // host is a member, so it is constructed before this runs. fresh_session must therefore leave
    // the host's end usable, or the replies could not be read back.
    void SetUp() override {
        fresh_session();
        record_emulators(true);
    }
    // The emulator table is shared by the whole program, so the recorders must not stay in place
    // for tests that expect a real screen.
    void TearDown() override { record_emulators(false); }
    HostPair host;
};

TEST_P(Engine, Case) {
    const Case& c = GetParam();
    c.setup();
    // The result of feed is not looked at here; the failure path has its own test,
    // EmulatorFailureDropsRestOfBlock.
    for (const std::string& b : c.blocks) feed(b);
    EXPECT_EQ(g_shown, c.shown);
    // Replies are collected once, after all blocks, so the table checks their order but not which
    // block caused each one.
    EXPECT_EQ(host.take(), c.sent);
    c.check();
}

INSTANTIATE_TEST_SUITE_P(Blocks, Engine, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every split point of one stream gives the same result as the whole.
TEST(EngineSplit, AnySplitGivesTheSameResult) {
    // 24 bytes with a sequence of each kind that can be torn: CR NUL, a doubled IAC, an option
    // request, a subnegotiation, CR LF and an end of record. A cut at 3 parts CR from its NUL, and
    // a cut at 6 parts the two IACs.
    const std::string stream = "ab\r" + std::string(1, '\0') + "c" + IAC + IAC + "d" + IAC + DO + opt(24) + IAC + SB +
                               opt(24) + opt(1) + IAC + SE + "e\r\nf" + IAC + "\xef" + "g";
    // The expected values come from the engine itself, so this test proves only that cuts make no
    // difference. Whether the output is right is for the table above.
    std::string wantShown, wantSent;
    {
        fresh_session();
        record_emulators(true);
        HostPair host;
        feed(stream);
        wantShown = g_shown;
        wantSent = host.take();
    }
    // Runs from 1 to size - 1, so neither half is ever empty.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        // Every cut needs a new session. With TTYPE left enabled the repeated DO would get no
        // answer, and the type request would move on from vt220 to vt100.
        fresh_session();
        record_emulators(true);
        HostPair host;
        feed(stream.substr(0, cut));
        feed(stream.substr(cut));
        EXPECT_EQ(g_shown, wantShown) << "cut at " << cut;
        EXPECT_EQ(host.take(), wantSent) << "cut at " << cut;
    }
    record_emulators(false);
}

TEST(EngineFailure, EmulatorFailureDropsRestOfBlock) {
    fresh_session();
    HostPair host;
    // Static so that the lambda can use it without a capture, and set to 0 separately because a
    // static keeps its value when the test is repeated in one process.
    static int calls;
    calls = 0;
    // A copy of the real rows with only the first one's output replaced. It is static so that the
    // table does not die with this function's stack frame.
    static EmulatorEntry rows[kEmulatorCount];
    std::copy(emulator_rows, emulator_rows + kEmulatorCount, rows);
    // Only the first call fails. If the engine carried on with the block, the next call would
    // succeed and push calls to 2.
    rows[0].output = [](const uint8_t*, int) { return ++calls == 1 ? -1 : 0; };
    emulator_table_install(rows);
    EXPECT_EQ(feed("a\rb"), -1);
    EXPECT_EQ(calls, 1);
    record_emulators(false);
}

}  // namespace

namespace {

// A resized window is announced with the nearest screen the emulators hold.
// The window as it is, held to 20x5 .. 512x256; a size fixed by -h / -w
// stays; 255 is doubled on the wire (RFC 1073).
TEST(EngineNaws, WindowResizeSendsTheWindowsSize) {
    fresh_session();
    HostPair host;
    // Set by hand, as no connect or negotiation takes place here. The end of the test shows that
    // without the NAWS bit nothing is sent.
    g_session.toggleFlags |= TOGGLE_CONNECTED;
    g_session.optionsEnabled |= OPTBIT_NAWS;
    // The arguments are rows, then columns, but the wire carries columns first, each as two bytes
    // with the high one first: 0 100 and then 0 60.
    naws_window_changed(60, 100);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 100, 0, 60, 255, 240}));
    EXPECT_EQ(g_session.screenRows, 60);
    EXPECT_EQ(g_session.screenColumns, 100);
    naws_window_changed(60, 100);  // the same screen: nothing new to say
    EXPECT_EQ(host.take(), "");
    naws_window_changed(30, 200);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 200, 0, 30, 255, 240}));
    naws_window_changed(10, 40);  // below 80x24 as well
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 40, 0, 10, 255, 240}));
    // Each side is raised on its own to its minimum: 2 rows become 5, and 5 columns become 20.
    naws_window_changed(2, 5);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 20, 0, 5, 255, 240}));
    // 255 columns go out as 0 255 255, since a single 255 would read as IAC. The 200 rows need no
    // doubling.
    naws_window_changed(200, 255);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 255, 255, 0, 200, 255, 240}));
    // Cut to 512 columns and 256 rows, which are 2 0 and 1 0 as byte pairs.
    naws_window_changed(1000, 1000);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 2, 0, 1, 0, 255, 240}));
    // -h 25 -w 80: the screen stays 80x25 whatever the window.
    naws_window_changed(25, 80);
    // This step brings the screen to 80x25 before the sizes are fixed, so the next resize changes
    // nothing and must stay silent.
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}));
    g_session.fixedRows = 25;
    g_session.fixedColumns = 80;
    naws_window_changed(60, 200);
    EXPECT_EQ(host.take(), "");
    EXPECT_EQ(g_session.screenRows, 25);
    EXPECT_EQ(g_session.screenColumns, 80);
    // The console has to agree with the session, or the emulator would draw for a size the host
    // was not told.
    EXPECT_EQ(g_memory_console.rows, 25);
    EXPECT_EQ(g_memory_console.columns, 80);
    // -h 43 alone: the rows stay, the columns follow.
    g_session.fixedRows = 43;
    // 0 means not fixed, so the columns follow the window again.
    g_session.fixedColumns = 0;
    naws_window_changed(60, 200);
    EXPECT_EQ(host.take(), bytes({255, 250, 31, 0, 200, 0, 43, 255, 240}));
    g_session.fixedRows = 0;
    // With NAWS off the host hears nothing, yet the screen still follows the window to 24 rows.
    g_session.optionsEnabled = 0;
    naws_window_changed(24, 80);
    EXPECT_EQ(host.take(), "");
    EXPECT_EQ(g_session.screenRows, 24);
    // g_session is global and this test has no TearDown, so the connected flag set by hand is
    // cleared here.
    g_session.toggleFlags = 0;
}

}  // namespace
