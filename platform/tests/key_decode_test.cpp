// Terminal byte sequences -> PC key events, by key family.
#include "platform/key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ntk::KEY_ALT;
using ntk::KEY_CTRL;
using ntk::KEY_SHIFT;

// The decoder hands its context pointer back with each event. Here that is the vector to append
// to, so it must outlive the feed and flush calls.
void collect(const KeyEvent& k, void* ctx) { static_cast<std::vector<KeyEvent>*>(ctx)->push_back(k); }

// Feeds the bytes in pieces cut at the given points, then flushes.
std::vector<KeyEvent> decode(const std::string& bytes, const std::vector<size_t>& cuts = {}, uint16_t cp = 437) {
    // A new decoder for each call keeps a half-read sequence from leaking into the next case. The
    // cuts are offsets from the start of the bytes, not piece lengths, and must ascend: cuts {1,
    // 2} on three bytes feed the ranges 0-1, 1-2 and 2-3.
    ntk::KeyDecoder d;
    ntk::key_decoder_reset(d, cp);
    std::vector<KeyEvent> out;
    size_t from = 0;
    for (size_t cut : cuts) {
        ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()) + from, cut - from, collect, &out);
        from = cut;
    }
    ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()) + from, bytes.size() - from, collect, &out);
    // The flush plays the part of the time-out. It settles what is still open after the last byte,
    // such as a lone ESC, which could have been the start of a longer sequence.
    ntk::key_decoder_flush(d, collect, &out);
    return out;
}

// The two status values the table expects. They matter where the character alone is ambiguous:
// 0xE0 with X is a cursor or editing key named by its scan code, while 0xE0 with F is the letter
// alpha in code page 437.
constexpr uint8_t X = KEY_STATUS_FINAL | KEY_STATUS_EXTENDED;
constexpr uint8_t F = KEY_STATUS_FINAL;

// One input and the first event it must give. Later events are not described here, which matters
// for the rows where ESC precedes a whole sequence: they give Escape first and the key after it.
struct Case {
    const char* name;
    std::string bytes;
    uint8_t character, scan, status;
    uint16_t shift;
};

// In the CSI forms the second parameter is one more than the modifier bits: 2 is Shift, 3 Alt, 5
// Ctrl and 9 Meta, which counts as Alt. So ESC [ 1 ; 5 D is Ctrl with Left. Some literals are
// split because a hex escape takes in all hex digits that follow, and the NUL row needs the
// counted constructor because a plain literal would end at the NUL.
const Case kCases[] = {
    // Plain characters on the US layout.
    {"letter", "a", 'a', 0x1E, F, 0},
    {"capital", "Q", 'Q', 0x10, F, KEY_SHIFT},
    {"digit", "7", '7', 0x08, F, 0},
    {"shifted digit", "@", '@', 0x03, F, KEY_SHIFT},
    {"backslash", "\\", '\\', 0x2B, F, 0},
    {"tilde", "~", '~', 0x29, F, KEY_SHIFT},
    {"space", " ", ' ', 0x39, F, 0},
    {"enter", "\r", 0x0D, 0x1C, F, 0},
    {"ctrl enter", "\n", 0x0A, 0x1C, F, KEY_CTRL},
    {"tab", "\t", 0x09, 0x0F, F, 0},
    {"backspace DEL", "\x7f", 0x08, 0x0E, F, 0},
    {"ctrl-h is BS", "\b", 0x08, 0x23, F, KEY_CTRL},
    {"ctrl A", "\x01", 0x01, 0x1E, F, KEY_CTRL},
    {"ctrl C", "\x03", 0x03, 0x2E, F, KEY_CTRL},
    {"ctrl ] (escape character)", "\x1d", 0x1D, 0x1B, F, KEY_CTRL},
    {"ctrl @", std::string(1, '\0'), 0x00, 0x03, X, KEY_CTRL},
    // Escape, alone and as the Alt prefix.
    {"lone ESC", "\x1b", 0x1B, 0x01, F, 0},
    {"alt x", "\x1bx", 0, 0x2D, X, KEY_ALT},
    {"alt shift X", "\x1bX", 0, 0x2D, X, KEY_ALT | KEY_SHIFT},
    {"alt 1", "\x1b" "1", 0, 0x78, X, KEY_ALT},
    {"alt =", "\x1b=", 0, 0x83, X, KEY_ALT},
    {"alt ctrl A", "\x1b\x01", 0, 0x1E, X, KEY_ALT | KEY_CTRL},
    {"alt backspace", "\x1b\x7f", 0, 0x0E, X, KEY_ALT},
    {"alt [ by time-out", "\x1b[", 0, 0x1A, X, KEY_ALT},
    {"alt O by time-out", "\x1bO", 0, 0x18, X, KEY_ALT | KEY_SHIFT},
    // Cursor keys: xterm normal, application (SS3) and modified forms.
    {"up", "\x1b[A", 0xE0, 0x48, X, 0},
    {"down SS3", "\x1bOB", 0xE0, 0x50, X, 0},
    {"right", "\x1b[C", 0xE0, 0x4D, X, 0},
    {"left", "\x1b[D", 0xE0, 0x4B, X, 0},
    {"shift up", "\x1b[1;2A", 0xE0, 0x48, X, KEY_SHIFT},
    {"ctrl left", "\x1b[1;5D", 0xE0, 0x73, X, KEY_CTRL},
    {"ctrl right", "\x1b[1;5C", 0xE0, 0x74, X, KEY_CTRL},
    {"ctrl up", "\x1b[1;5A", 0xE0, 0x8D, X, KEY_CTRL},
    {"alt down", "\x1b[1;3B", 0xE0, 0xA0, X, KEY_ALT},
    {"meta up", "\x1b[1;9A", 0xE0, 0x98, X, KEY_ALT},
    {"ESC-prefixed up (alt)", "\x1b\x1b[A", 0x1B, 0x01, F, 0},
    // Home/End in the xterm, VT220 and rxvt forms; the editing block.
    {"home CSI H", "\x1b[H", 0xE0, 0x47, X, 0},
    {"home SS3 H", "\x1bOH", 0xE0, 0x47, X, 0},
    {"home VT220 1~", "\x1b[1~", 0xE0, 0x47, X, 0},
    {"home rxvt 7~", "\x1b[7~", 0xE0, 0x47, X, 0},
    {"end CSI F", "\x1b[F", 0xE0, 0x4F, X, 0},
    {"end VT220 4~", "\x1b[4~", 0xE0, 0x4F, X, 0},
    {"end rxvt 8~", "\x1b[8~", 0xE0, 0x4F, X, 0},
    {"ctrl home", "\x1b[1;5H", 0xE0, 0x77, X, KEY_CTRL},
    {"ctrl end", "\x1b[1;5F", 0xE0, 0x75, X, KEY_CTRL},
    {"insert", "\x1b[2~", 0xE0, 0x52, X, 0},
    {"delete", "\x1b[3~", 0xE0, 0x53, X, 0},
    {"page up", "\x1b[5~", 0xE0, 0x49, X, 0},
    {"page down", "\x1b[6~", 0xE0, 0x51, X, 0},
    {"shift delete", "\x1b[3;2~", 0xE0, 0x53, X, KEY_SHIFT},
    {"ctrl delete", "\x1b[3;5~", 0xE0, 0x93, X, KEY_CTRL},
    {"ctrl insert", "\x1b[2;5~", 0xE0, 0x92, X, KEY_CTRL},
    {"ctrl page up", "\x1b[5;5~", 0xE0, 0x84, X, KEY_CTRL},
    {"ctrl page down", "\x1b[6;5~", 0xE0, 0x76, X, KEY_CTRL},
    {"alt page down", "\x1b[6;3~", 0xE0, 0xA1, X, KEY_ALT},
    {"alt delete", "\x1b[3;3~", 0xE0, 0xA3, X, KEY_ALT},
    {"shift tab", "\x1b[Z", 0, 0x0F, X, KEY_SHIFT},
    // Function keys: xterm SS3 and CSI forms, VT220 ~ codes, Linux console.
    {"F1 SS3", "\x1bOP", 0, 0x3B, X, 0},
    {"F4 SS3", "\x1bOS", 0, 0x3E, X, 0},
    {"F1 VT220", "\x1b[11~", 0, 0x3B, X, 0},
    {"F1 linux", "\x1b[[A", 0, 0x3B, X, 0},
    {"F5 linux", "\x1b[[E", 0, 0x3F, X, 0},
    {"F5", "\x1b[15~", 0, 0x3F, X, 0},
    {"F6", "\x1b[17~", 0, 0x40, X, 0},
    {"F10", "\x1b[21~", 0, 0x44, X, 0},
    {"F11", "\x1b[23~", 0, 0x85, X, 0},
    {"F12", "\x1b[24~", 0, 0x86, X, 0},
    {"shift F1", "\x1b[1;2P", 0, 0x54, X, KEY_SHIFT},
    {"ctrl F2", "\x1b[1;5Q", 0, 0x5F, X, KEY_CTRL},
    {"alt F3", "\x1b[1;3R", 0, 0x6A, X, KEY_ALT},
    {"old xterm shift F4", "\x1bO2S", 0, 0x57, X, KEY_SHIFT},
    {"shift F5", "\x1b[15;2~", 0, 0x58, X, KEY_SHIFT},
    {"ctrl F10", "\x1b[21;5~", 0, 0x67, X, KEY_CTRL},
    {"alt F10", "\x1b[21;3~", 0, 0x71, X, KEY_ALT},
    {"shift F11", "\x1b[23;2~", 0, 0x87, X, KEY_SHIFT},
    {"ctrl F12", "\x1b[24;5~", 0, 0x8A, X, KEY_CTRL},
    {"alt F12", "\x1b[24;3~", 0, 0x8C, X, KEY_ALT},
    {"F13 is shift F3", "\x1b[25~", 0, 0x56, X, KEY_SHIFT},
    {"F20 is shift F10", "\x1b[34~", 0, 0x5D, X, KEY_SHIFT},
    {"ESC-prefixed F2 (alt)", "\x1b" "\x1b" "OQ", 0x1B, 0x01, F, 0},
    // Keypad in application mode.
    {"keypad 7", "\x1bOw", 0, 0x47, X, 0},
    {"keypad 0", "\x1bOp", 0, 0x52, X, 0},
    {"keypad 5", "\x1bOu", 0, 0x4C, X, 0},
    {"keypad point", "\x1bOn", 0, 0x53, X, 0},
    {"keypad enter", "\x1bOM", 0x0D, 0xE0, X, 0},
    {"keypad slash", "\x1bOo", '/', 0xE0, X, 0},
    {"keypad star", "\x1bOj", '*', 0x37, F, 0},
    {"keypad minus", "\x1bOm", '-', 0x4A, F, 0},
    {"keypad plus", "\x1bOk", '+', 0x4E, F, 0},
    {"keypad comma", "\x1bOl", '+', 0x4E, F, 0},
    {"keypad begin", "\x1b[E", 0, 0x4C, X, 0},
    {"linux keypad 5", "\x1b[G", 0, 0x4C, X, 0},
    // UTF-8 text into the console code page (437).
    {"e acute", "\xc3\xa9", 0x82, 0, F, 0},
    {"pound", "\xc2\xa3", 0x9C, 0, F, 0},
    {"alpha", "\xce\xb1", 0xE0, 0, F, 0},
    {"box corner", "\xe2\x95\x94", 0xC9, 0, F, 0},
    {"alt e acute", "\x1b\xc3\xa9", 0x82, 0, F, KEY_ALT},
};

// For n bytes this makes one whole run, n - 1 runs with a single cut, and one run cut everywhere.
// The three bytes of Up give the cut lists {}, {1}, {2} and {1, 2}. No flush happens at a cut, so
// an ESC at the end of a piece must stay open instead of becoming the Escape key.
TEST(KeyDecode, EveryFamilyWholeAndSplitAtEveryPoint) {
    for (const Case& c : kCases) {
        // Whole, every single cut, and byte by byte.
        std::vector<std::vector<size_t>> splits = {{}};
        for (size_t i = 1; i < c.bytes.size(); ++i) splits.push_back({i});
        std::vector<size_t> each;
        for (size_t i = 1; i < c.bytes.size(); ++i) each.push_back(i);
        splits.push_back(each);
        for (const auto& cuts : splits) {
            std::vector<KeyEvent> keys = decode(c.bytes, cuts);
            // At least one event, not exactly one, because the rows with a doubled ESC give two.
            // The assertion also guards the access to keys[0].
            ASSERT_GE(keys.size(), 1u) << c.name;
            const KeyEvent& k = keys[0];
            EXPECT_EQ(k.character, c.character) << c.name;
            EXPECT_EQ(k.scan, c.scan) << c.name;
            EXPECT_EQ(k.status, c.status) << c.name;
            EXPECT_EQ(k.shiftState, c.shift) << c.name;
        }
    }
}

// The input holds six keys with nothing between them: Up, x, Ctrl Right, y, Escape and Down. Each
// sequence must end at its own final byte, or the letter after it would be lost.
TEST(KeyDecode, SequencesInARowAndWhatFollowsAnEscPrefix) {
    std::vector<KeyEvent> k = decode("\x1b[Ax\x1b[1;5Cy\x1b\x1b[B");
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(k[0].scan, 0x48);
    EXPECT_EQ(k[1].character, 'x');
    EXPECT_EQ(k[2].scan, 0x74);
    EXPECT_EQ(k[3].character, 'y');
    EXPECT_EQ(k[4].character, 0x1B);  // ESC ESC: Escape, then the key itself
    EXPECT_EQ(k[5].scan, 0x50);
    // The first ESC has already been delivered as a key of its own, so it must not also mark Down
    // as an Alt key.
    EXPECT_EQ(k[5].shiftState, 0);
}

TEST(KeyDecode, ReportsAndUnknownSequencesAreDropped) {
    // Each row must stay silent through the final flush too, which is where the lone lead byte
    // 0xC3 is given up. The overlong row would come out as 0x41, the letter A, if its bits were
    // merely put together, and the surrogate row as 0xD800, which is not a character.
    struct Row { const char* name; std::string bytes; } rows[] = {
        {"device attributes reply", "\x1b[?62;1c"},
        {"secondary DA reply", "\x1b[>41;330;0c"},
        {"SGR mouse report", "\x1b[<0;10;5M"},
        {"unknown tilde code", "\x1b[99~"},
        {"focus in", "\x1b[I"},
        {"intermediate", "\x1b[ q"},
        {"unknown SS3", "\x1bOz"},
        {"linux unknown", "\x1b[[Z"},
        {"stray continuation", "\x80"},
        {"truncated UTF-8", "\xc3"},
        {"overlong UTF-8", "\xe0\x81\x81"},
        {"surrogate", "\xed\xa0\x80"},
    };
    for (const Row& r : rows) EXPECT_TRUE(decode(r.bytes).empty()) << r.name;
    // A key right after a dropped sequence still arrives whole.
    std::vector<KeyEvent> k = decode("\x1b[?1;2c" "a");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].character, 'a');
    // The b is no continuation byte, so it ends the broken character and must count as a key
    // itself instead of being swallowed with it. The literal is split because b is also a hex
    // digit.
    k = decode("\xc3" "b");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].character, 'b');
}

TEST(KeyDecode, ParameterOverflowIsBounded) {
    // Twenty parameters and a huge number: parsed to the end and dropped
    // past the kept ones, without disturbing the next key.
    std::string many = "\x1b[";
    for (int i = 0; i < 20; ++i) many += "1;";
    // The number does not fit in 32 bits, and it stands in the twenty-first parameter. The final A
    // must still be recognized as Up.
    many += "99999999999A";
    std::vector<KeyEvent> k = decode(many + "\x1b[3~");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].scan, 0x48);
    EXPECT_EQ(k[1].scan, 0x53);
    // Here the huge number is in the modifier's place. The key must survive it, but the test
    // checks the scan code alone and leaves the shift state open.
    k = decode("\x1b[1;99999A");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].scan, 0x48);
}

// Drives the decoder directly, because decode() always flushes and would hide the state between a
// feed and its flush.
TEST(KeyDecode, PendingUntilFlushedAndCodePage850) {
    ntk::KeyDecoder d;
    ntk::key_decoder_reset(d);
    std::vector<KeyEvent> out;
    ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>("\x1b"), 1, collect, &out);
    // A single ESC may be the Escape key, an Alt prefix or the start of a sequence. The decoder
    // reports it as pending and gives no event until more bytes or a flush decide.
    EXPECT_TRUE(ntk::key_decoder_pending(d));
    EXPECT_TRUE(out.empty());
    ntk::key_decoder_flush(d, collect, &out);
    EXPECT_FALSE(ntk::key_decoder_pending(d));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].scan, 0x01);
    // Flushing with nothing open gives nothing.
    ntk::key_decoder_flush(d, collect, &out);
    // The vector was not cleared, so the one event in it is still the Escape from the first flush.
    EXPECT_EQ(out.size(), 1u);

    // The dotless i exists in 850 only.
    std::vector<KeyEvent> k = decode("\xc4\xb1");
    ASSERT_EQ(k.size(), 1u);
    // Character 0 means that code page 437 has no byte for it. The key is not lost, since the code
    // point still carries it: C4 B1 gives 4 * 64 + 0x31 = 0x131.
    EXPECT_EQ(k[0].character, 0);
    EXPECT_EQ(k[0].codePoint, 0x131u);
    k = decode("\xc4\xb1", {}, 850);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].character, 0xD5);
    EXPECT_EQ(k[0].codePoint, 0x131u);
}

// Typed or pasted text keeps its code point, with the code page byte when
// the code page has the character (0 when not), split anywhere.
TEST(KeyDecode, TypedTextCarriesItsCodePoint) {
    // The expected part of one event. A code point of 0 marks plain ASCII, where the character
    // byte says it all, and a character of 0 marks text that the code page cannot show.
    struct Key {
        uint8_t character;
        uint32_t codePoint;
        uint16_t shift;
    };
    const struct {
        const char* name;
        std::string bytes;
        // All events in order, unlike the main table, which checks just the first.
        std::vector<Key> keys;
    } cases[] = {
        {"ASCII has none", "a", {{'a', 0, 0}}},
        {"e acute", "\xc3\xa9", {{0x82, 0xE9, 0}}},
        {"euro sign, not in 437", "\xe2\x82\xac", {{0, 0x20AC, 0}}},
        {"CJK character", "\xe4\xb8\xad", {{0, 0x4E2D, 0}}},
        {"four-byte character", "\xf0\x9f\x98\x80", {{0, 0x1F600, 0}}},
        {"Alt and the euro sign", "\x1b\xe2\x82\xac", {{0, 0x20AC, KEY_ALT}}},
        {"pasted text", "\xc3\xa9\xe2\x82\xac" "x\xe4\xb8\xad",
         {{0x82, 0xE9, 0}, {0, 0x20AC, 0}, {'x', 0, 0}, {0, 0x4E2D, 0}}},
    };
    for (const auto& c : cases) {
        // Cut 0 stands for the whole input in one piece, and the other values cut inside it. The
        // euro sign's three bytes run whole, cut after one byte and cut after two.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            std::vector<KeyEvent> k = decode(c.bytes, cut ? std::vector<size_t>{cut} : std::vector<size_t>{});
            // The sizes must agree before the loop, which uses the index of the decoded keys for
            // the expected ones as well.
            ASSERT_EQ(k.size(), c.keys.size());
            for (size_t i = 0; i < k.size(); ++i) {
                EXPECT_EQ(k[i].character, c.keys[i].character);
                EXPECT_EQ(k[i].codePoint, c.keys[i].codePoint);
                // Only the Alt bit is compared, so other shift bits in an event would not fail the
                // test.
                EXPECT_EQ(k[i].shiftState & KEY_ALT, c.keys[i].shift);
                // Text, not an extended key, even without a code page byte.
                EXPECT_EQ(k[i].status, KEY_STATUS_FINAL);
            }
        }
    }
}

}  // namespace
