// Text the user types on a UTF-8 terminal, from the terminal's bytes
// through the key decoder, terminal mode and each emulator row to what the
// host receives.
#include "telnet/session/tests/session_fixture.h"

#include "platform/key_decode.h"
#include "telnet/session/mainloop.h"
#include "telnet/session/send.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

std::string typed_to_host(int row, const std::string& typed) {
    HostPair host;
    g_session.localEcho = 0;
    g_session.emulatorIndex = row;
    emulator_table[row].output(nullptr, 0);  // the row's initialisation
    ntk::KeyDecoder d;
    ntk::key_decoder_reset(d, 437);
    auto sink = [](const KeyEvent& key, void*) { terminal_key(key, send_to_host); };
    ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), sink, nullptr);
    ntk::key_decoder_flush(d, sink, nullptr);
    return host.take();
}

const char* const kRowNames[kEmulatorCount] = {"vt220", "vt100", "ansi", "pxt", "nvt"};

struct Typed {
    const char* name;
    std::string typed;
    std::string utf8On;   // the host receives, in UTF-8 host mode (every row)
};

// In UTF-8 host mode every character goes as typed, whatever the code
// page holds; ASCII and keys are unchanged.
TEST(TypedText, ReachesTheHostAsUtf8InEveryRow) {
    const Typed cases[] = {
        {"euro sign, not in the code page", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"CJK character from an input method", "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
        {"e acute, in the code page", "\xc3\xa9", "\xc3\xa9"},
        {"beta, which the code page shows as sharp s", "\xce\xb2", "\xce\xb2"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"pasted line", "caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x94\x8c\xe4\xb8\xad", "caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x94\x8c\xe4\xb8\xad"},
        {"Alt and the euro sign", "\x1b\xe2\x82\xac", "\x1b\xe2\x82\xac"},
        {"broken UTF-8 is dropped", "\xe2\x82" "a", "a"},
    };
    for (int row = 0; row < kEmulatorCount; ++row) {
        for (const Typed& c : cases) {
            SCOPED_TRACE(std::string(kRowNames[row]) + ": " + c.name);
            fresh_session();
            g_session.utf8Host = 1;
            EXPECT_EQ(typed_to_host(row, c.typed), c.utf8On);
        }
    }
}

// With the mode off a character the code page lacks has no byte and is
// dropped; one it holds goes as the row sends that byte.
TEST(TypedText, ModeOffDropsWhatTheCodePageLacks) {
    const struct {
        int row;
        std::string typed;
        std::string host;
    } cases[] = {
        {EMU_VT220, "a\xe2\x82\xac" "b\xe4\xb8\xad", "ab"},
        {EMU_NVT, "a\xe2\x82\xac" "b", "ab"},  // not a space, as a key without a character would give
        {EMU_PXT, "\xe2\x82\xac" "c", "c"},
        {EMU_ANSI, "\xe2\x82\xac", ""},
        {EMU_NVT, "\xc3\xa9", "\x82"},    // the code page byte itself
        {EMU_PXT, "\xc3\xa9", "\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kRowNames[c.row]) + ": " + c.typed);
        fresh_session();
        g_session.utf8Host = 0;
        EXPECT_EQ(typed_to_host(c.row, c.typed), c.host);
    }
}

// The escape character still ends terminal mode when UTF-8 text is typed
// before it.
TEST(TypedText, EscapeCharacterAfterText) {
    fresh_session();
    g_session.utf8Host = 1;
    HostPair host;
    g_session.localEcho = 0;
    emulator_table[EMU_NVT].output(nullptr, 0);
    g_session.emulatorIndex = EMU_NVT;
    ntk::KeyDecoder d;
    ntk::key_decoder_reset(d, 437);
    std::vector<int> results;
    static std::vector<int>* out;
    out = &results;
    auto sink = [](const KeyEvent& key, void*) { out->push_back(terminal_key(key, send_to_host)); };
    const std::string typed = "\xe2\x82\xac\x1d";
    ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), sink, nullptr);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(host.take(), "\xe2\x82\xac");
}

}  // namespace
