// The passive-mode reply parsers and the terminal-safe text filter.
#include <gtest/gtest.h>

#include <string>

#include "ftp/pasv.h"
#include "ftp/safetext.h"

TEST(PasvAddress, ValidAndInvalidForms) {
    struct Case {
        const char* text;
        bool ok;
        // In the order of the reply: four address bytes, then the port with its high byte first,
        // so 4,15 means 4 * 256 + 15 = 1039.
        uint8_t h[6];
    } cases[] = {
        {"10,0,0,1,4,15", true, {10, 0, 0, 1, 4, 15}},
        {"(127,0,0,1,255,255).", true, {127, 0, 0, 1, 255, 255}},
        {"192,168,1,2,0,21 ok", true, {192, 168, 1, 2, 0, 21}},
        {"300,0,0,1,4,15", false, {}},      // a part above 255 (no wrap to 44)
        {"256,1,2,3,4,5", false, {}},
        {"10,0,0,1,4", false, {}},          // five numbers
        {"10,0,0,1,4,", false, {}},
        {"10,0,0,1,4,1500", false, {}},
        {"10,,0,1,4,15", false, {}},
        {"", false, {}},
        {"000010,0,0,1,4,15", false, {}},   // more digits than any byte needs
        {"0010,0,0,1,4,15", false, {}},
        {"010,0,0,1,4,015", true, {10, 0, 0, 1, 4, 15}},
        {"127,0,0,1,4,15,9", false, {}},    // seven numbers (RFC 959: six)
        {"(127,0,0,1,4,15,9).", false, {}},
        {"127,0,0,1,4,15,", false, {}},
        {"127,0,0,1,4,15)", true, {127, 0, 0, 1, 4, 15}},
    };
    for (const Case& c : cases) {
        uint8_t h[6] = {};
        EXPECT_EQ(parse_pasv_address(c.text, h), c.ok) << c.text;
        // Only an accepted reply has its bytes compared; what a refused one leaves in h is not
        // laid down here.
        if (c.ok) {
            // The length of 6 is given explicitly, since an address such as 10,0,0,1 contains zero
            // bytes that would end a C string early.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 6), std::string(reinterpret_cast<const char*>(c.h), 6)) << c.text;
        }
    }
}

// The reply needs one delimiter character used throughout, three times before the port and once
// after it. It may be "!" as well as "|", but not a digit, and the port must be 1 to 65535.
TEST(EpsvReply, DelimitersPortsAndMalformedReplies) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t port;
    } cases[] = {
        {"229 Entering Extended Passive Mode (|||6446|)", true, 6446},
        {"229 ok (!!!65535!)", true, 65535},
        {"229 (|||0|)", false, 0},
        {"229 (|||65536|)", false, 0},
        {"229 (||1|6446|)", false, 0},      // an address in the reply is not allowed
        {"229 (|||6446)", false, 0},
        {"229 (|!|6446|)", false, 0},       // mixed delimiters
        {"229 (111641)", false, 0},
        {"229 no parentheses", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t port = 0;
        EXPECT_EQ(parse_epsv_reply(c.text, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

namespace {
std::string filtered(const std::string& in) {
    SafeText st;
    // A byte grows to at most four characters here, as in \x9b, and the extra room leaves space
    // for the flush even when the input is empty.
    std::string out(in.size() * 4 + SAFE_MAX_PER_BYTE * 2, '\0');
    size_t n = safe_block(st, in.data(), in.size(), out.data());
    // A character still incomplete when the input ends must come out by now: "end" followed by e2
    // 82 has to show both bytes as \xe2\x82.
    n += safe_flush(st, out.data() + n);
    out.resize(n);
    return out;
}
}  // namespace

// Control bytes appear as a caret and the byte with bit 0x40 flipped: 1b gives "[" (5b) and 7f
// gives "?" (3f). Bytes that do not form an acceptable UTF-8 character appear as \x and two hex
// digits.
TEST(SafeText, ControlsVisibleUtf8Kept) {
    struct Case {
        // std::string rather than const char*, because one input ends in a NUL that must reach the
        // filter.
        std::string in, out;
    } cases[] = {
        {"plain text\tand tab\n", "plain text\tand tab\n"},
        {"\x1b[2J", "^[[2J"},
        {"bell\x07 del\x7f nul" + std::string(1, '\0'), "bell^G del^? nul^@"},
        {"csi\x9b" "6n", "csi\\x9b6n"},                 // a raw C1 byte
        {"\xc2\x9b" "6n", "\\xc2\\x9b6n"},              // C1 in its UTF-8 form
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc3(", "\\xc3("},                              // a lead byte cut short
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},             // overlong form
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},             // a surrogate
        {"end\xe2\x82", "end\\xe2\\x82"},                // unfinished at the end
        {"\r", "^M"},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.in), c.out) << c.in;
}
