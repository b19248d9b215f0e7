// Name compression and expansion (RFC 1035 section 4.1.4) and query building.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a name without compression, since both pointer lists are null. Failure comes back as an
// empty vector, which cannot be mistaken for success because even the root name takes one byte.
Bytes comp(const char* name, int size = 256) {
    Bytes out(static_cast<size_t>(size));
    const int n = DN_COMP(name, out.data(), size, nullptr, nullptr);
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

// Each label is preceded by its length and a zero byte ends the name. A trailing dot changes
// nothing, and a backslash keeps a dot inside its label, so the escaped name begins with a label
// of three bytes.
TEST(DnComp, WritesLabels) {
    EXPECT_EQ(comp("www"), (Bytes{3, 'w', 'w', 'w', 0}));
    EXPECT_EQ(comp("www."), comp("www"));
    EXPECT_EQ(comp(""), (Bytes{0}));
    EXPECT_EQ(comp("."), (Bytes{0}));
    EXPECT_EQ(comp("a\\.b.c"), (Bytes{3, 'a', '.', 'b', 1, 'c', 0}));
}

TEST(DnComp, RejectsBadNames) {
    // 63 is the longest label because the top two bits of a length byte are reserved to mark other
    // forms, such as pointers.
    const std::string l63(63, 'x'), l64(64, 'x');
    EXPECT_FALSE(comp(l63.c_str()).empty());
    EXPECT_TRUE(comp(l64.c_str()).empty());
    EXPECT_TRUE(comp("a..b").empty());
    EXPECT_TRUE(comp(".a").empty());
    // 255 octets on the wire at most: 4 labels of 63 make 257.
    const std::string big = l63 + "." + l63 + "." + l63 + "." + l63;
    EXPECT_TRUE(comp(big.c_str()).empty());
    // Three labels take 64 bytes each, the last takes 62 and the terminator one: exactly 255, the
    // largest name allowed.
    const std::string fits = l63 + "." + l63 + "." + l63 + "." + std::string(61, 'y');
    EXPECT_EQ(comp(fits.c_str()).size(), 255u);
    // Output too small, at every size short of the whole name.
    for (int size = 1; size < 5; ++size) EXPECT_TRUE(comp("www", size).empty()) << size;
    EXPECT_EQ(comp("www", 5).size(), 5u);
}

TEST(DnComp, CompressesAgainstEarlierNames) {
    uint8_t msg[512] = {};
    // The first entry is the start of the message, from which offsets are counted. Names already
    // written follow it, and a null ends the list; the last argument of DN_COMP marks the end of
    // the array.
    uint8_t* dnptrs[4] = {msg, nullptr};
    uint8_t* cp = msg + 12;
    int n = DN_COMP("host.example.net", cp, 200, dnptrs, dnptrs + 4);
    // The lengths are 5 for host, 8 for example, 4 for net and 1 for the terminator. This call
    // also records the name, which is what lets the next one point back to it.
    ASSERT_EQ(n, 18);
    cp += n;
    n = DN_COMP("mail.example.net", cp, 200, dnptrs, dnptrs + 4);
    // "mail" then a pointer to "example.net" at offset 12 + 5.
    ASSERT_EQ(n, 7);
    EXPECT_EQ(cp[5], 0xC0);
    EXPECT_EQ(cp[6], 17);
    // The search starts at the second entry because the first is the message start and not a name.
    EXPECT_EQ(DN_FIND("example.net", msg, dnptrs + 1, dnptrs + 4), 12 + 5);
    EXPECT_EQ(DN_FIND("other.net", msg, dnptrs + 1, dnptrs + 4), -1);
    char out[256];
    // The result is the 7 bytes the name occupies at cp, not the length of the expanded text, so a
    // parser can add it to its position even when a pointer was followed.
    EXPECT_EQ(DN_EXPAND(msg, cp + n, cp, out, sizeof out), 7);
    EXPECT_STREQ(out, "mail.example.net");
}

// A pointer holds a 14-bit offset, so 0x3FFF is the furthest place it can name. The first copy
// starts just past that, and the second must therefore be written out in full, 13 bytes again
// instead of 2.
TEST(DnComp, NeverPointsAtOrBeyond0x4000) {
    std::vector<uint8_t> msg(0x4100);
    uint8_t* dnptrs[4] = {msg.data(), nullptr};
    uint8_t* at = msg.data() + 0x4000;
    ASSERT_EQ(DN_COMP("far.example", at, 100, dnptrs, dnptrs + 4), 13);
    EXPECT_EQ(dnptrs[1], nullptr);  // not recorded: no pointer could reach it
    const int n = DN_COMP("far.example", at + 13, 100, dnptrs, dnptrs + 4);
    EXPECT_EQ(n, 13);
}

// One message with the place to start reading and the outcome; text is null where expansion must
// fail.
struct ExpandCase {
    const char* label;
    Bytes msg;
    int src;           // offset of the name
    int result;        // DN_EXPAND result
    const char* text;  // expected text when result >= 0
};

// The result counts only bytes at the starting place: in the "pointer" case, reading from offset 3
// uses 1, 'b' and two pointer bytes, so 4, though the text continues at offset 0. The loop cases
// must end with an error and not run forever, and the cut messages must not be read past their
// end.
TEST(DnExpand, Table) {
    const ExpandCase cases[] = {
        {"plain", {3, 'w', 'w', 'w', 0}, 0, 5, "www"},
        {"root", {0}, 0, 1, ""},
        {"dot in label", {3, 'a', '.', 'b', 0}, 0, 5, "a\\.b"},
        {"pointer", {1, 'a', 0, 1, 'b', 0xC0, 0}, 3, 4, "b.a"},
        {"self pointer", {0xC0, 0}, 0, -1, nullptr},
        {"two-pointer loop", {0xC0, 2, 0xC0, 0}, 0, -1, nullptr},
        {"label loop", {1, 'a', 0xC0, 0}, 0, -1, nullptr},
        {"pointer past end", {0xC0, 9}, 0, -1, nullptr},
        {"pointer cut", {1, 'a', 0xC0}, 0, -1, nullptr},
        {"label past end", {5, 'a', 'b'}, 0, -1, nullptr},
        {"no terminator", {1, 'a'}, 0, -1, nullptr},
        {"type 01", {0x40, 'a', 0}, 0, -1, nullptr},
        {"type 10", {0x80, 'a', 0}, 0, -1, nullptr},
        {"empty message", {}, 0, -1, nullptr},
    };
    for (const ExpandCase& c : cases) {
        char out[300];
        // For the empty message this may be null, but start and end are then equal, so there is no
        // byte to read.
        const uint8_t* m = c.msg.data();
        const int r = DN_EXPAND(m, m + c.msg.size(), m + c.src, out, sizeof out);
        EXPECT_EQ(r, c.result) << c.label;
        if (r >= 0 && c.text != nullptr) {
            EXPECT_STREQ(out, c.text) << c.label;
        }
    }
}

// The backslash added before the dot counts towards the space needed: four characters and a
// terminator. A size of 4 fails, as does a size of 0, where not even the terminator fits.
TEST(DnExpand, RespectsOutputSize) {
    const Bytes m = {3, 'a', '.', 'b', 0};
    char out[8];
    // "a\.b" needs 5 bytes with its terminator.
    EXPECT_EQ(DN_EXPAND(m.data(), m.data() + m.size(), m.data(), out, 5), 5);
    EXPECT_EQ(DN_EXPAND(m.data(), m.data() + m.size(), m.data(), out, 4), -1);
    EXPECT_EQ(DN_EXPAND(m.data(), m.data() + m.size(), m.data(), out, 0), -1);
}

// Five labels of 61 bytes and a terminator make 306 octets. The output array is far larger, so the
// refusal comes from the limit on names and not from lack of space.
TEST(DnExpand, RejectsNamesOver255Octets) {
    Bytes m;
    for (int i = 0; i < 5; ++i) {
        m.push_back(60);
        m.insert(m.end(), 60, 'x');
    }
    m.push_back(0);
    char out[1024];
    EXPECT_EQ(DN_EXPAND(m.data(), m.data() + m.size(), m.data(), out, sizeof out), -1);
}

// Skipping stops at a pointer without following it, so {0xC0, 5} gives 2 even though offset 5 lies
// outside the message. A pointer missing its second byte, or a name without an end, is still an
// error.
TEST(DnSkipname, Table) {
    const struct {
        Bytes msg;
        int result;
    } cases[] = {
        {{3, 'w', 'w', 'w', 0}, 5}, {{0xC0, 5}, 2},  {{1, 'a', 0xC0, 0}, 4},
        {{0}, 1},                   {{3, 'w'}, -1},  {{1, 'a'}, -1},
        {{0xC0}, -1},               {{0x40}, -1},    {{}, -1},
    };
    for (const auto& c : cases) {
        const uint8_t* m = c.msg.data();
        EXPECT_EQ(DN_SKIPNAME(m, m + c.msg.size()), c.result);
    }
}

// The value comes first and the destination second. The first byte holds the high part whatever
// the order of the host.
TEST(Fields, BigEndian) {
    uint8_t b[4];
    PUTSHORT(0x1234, b);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(_GETSHORT(b), 0x1234);
    PUTLONG(0x89ABCDEF, b);
    EXPECT_EQ(b[0], 0x89);
    EXPECT_EQ(_GETLONG(b), 0x89ABCDEFu);
}

TEST(ResMkquery, BuildsAStandardQuery) {
    hostres_test::EtcScope etc("domain dom.example\n");
    // The options are set by hand so that recursion is the only query flag asked for; it appears
    // as the 0x01 in byte 2 of the header.
    _RES.options = hostres::RES_INIT | hostres::RES_RECURSE;
    uint8_t buf[512];
    const int n = RES_MKQUERY(0, "www.example", 1, 1, nullptr, 0, nullptr, buf, sizeof buf);
    // The name takes 13 bytes, then type and class take two each. With the 12-byte header the
    // whole query is 29 bytes.
    const Bytes expect_q = {3, 'w', 'w', 'w', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};
    ASSERT_EQ(n, 12 + static_cast<int>(expect_q.size()));
    EXPECT_EQ(buf[2], 0x01);
    EXPECT_EQ(buf[3], 0x00);
    EXPECT_EQ(_GETSHORT(buf + 4), 1);
    EXPECT_EQ(_GETSHORT(buf + 6), 0);
    EXPECT_EQ(Bytes(buf + 12, buf + n), expect_q);
}

TEST(ResMkquery, IdentifiersCountAndWrap) {
    hostres_test::EtcScope etc("nameserver 127.0.0.1\n");
    uint8_t buf[512];
    // The identifier is raised before it is written, so 65534 yields 65535 and the next query
    // wraps to 0 in 16 bits.
    _RES.id = 65534;
    ASSERT_GT(RES_MKQUERY(0, "a.b", 1, 1, nullptr, 0, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(_GETSHORT(buf), 65535);
    ASSERT_GT(RES_MKQUERY(0, "a.b", 1, 1, nullptr, 0, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(_GETSHORT(buf), 0);
}

// Only a name without a dot gets the domain from the resolv file, so "host.other" stays as it is.
// RES_INIT has to run after the scope has written that file, or the domain would not be known.
TEST(ResMkquery, AppendsTheDefaultDomainToSingleLabels) {
    hostres_test::EtcScope etc("domain dom.example\n");
    ASSERT_EQ(RES_INIT(), 0);
    uint8_t buf[512];
    char name[256];
    int n = RES_MKQUERY(0, "host", 1, 1, nullptr, 0, nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0);
    ASSERT_GT(DN_EXPAND(buf, buf + n, buf + 12, name, sizeof name), 0);
    EXPECT_STREQ(name, "host.dom.example");
    n = RES_MKQUERY(0, "host.other", 1, 1, nullptr, 0, nullptr, buf, sizeof buf);
    ASSERT_GT(DN_EXPAND(buf, buf + n, buf + 12, name, sizeof name), 0);
    EXPECT_STREQ(name, "host.other");
    // Joined names that do not fit 255 characters are refused.
    const std::string label(250, 'x');
    // The label, a dot and the 11 characters of dom.example come to 262.
    EXPECT_EQ(RES_MKQUERY(0, label.c_str(), 1, 1, nullptr, 0, nullptr, buf, sizeof buf), -1);
}

TEST(ResMkquery, ChecksItsBuffer) {
    hostres_test::EtcScope etc("nameserver 127.0.0.1\n");
    uint8_t buf[64];
    EXPECT_EQ(RES_MKQUERY(0, "www.example", 1, 1, nullptr, 0, nullptr, buf, 11), -1);
    // The question needs 17 bytes after the header, so one byte less must fail and not leave a
    // partial query.
    EXPECT_EQ(RES_MKQUERY(0, "www.example", 1, 1, nullptr, 0, nullptr, buf, 12 + 16), -1);
    EXPECT_EQ(RES_MKQUERY(0, "www.example", 1, 1, nullptr, 0, nullptr, buf, 12 + 17), 29);
    // With operation 2 the header alone is the message, so the name adds nothing and 12 bytes are
    // enough.
    EXPECT_EQ(RES_MKQUERY(2, "www.example", 1, 1, nullptr, 0, nullptr, buf, 12), 12);
    const uint8_t data[4] = {10, 0, 0, 1};
    EXPECT_EQ(RES_MKQUERY(1, nullptr, 1, 1, data, 4, nullptr, buf, 12 + 14), -1);
    // Operation 1 takes no name and sends the data as an answer record: 1 byte for the root name,
    // 2 for type, 2 for class, 4 for lifetime, 2 for length and 4 of data make 15.
    ASSERT_EQ(RES_MKQUERY(1, nullptr, 1, 1, data, 4, nullptr, buf, 12 + 15), 27);
    EXPECT_EQ(_GETSHORT(buf + 6), 1);
    // The operation code sits in the four bits above the lowest three of byte 2, hence the shift
    // before the mask.
    EXPECT_EQ(buf[2] >> 3 & 0xF, 1);
}

}  // namespace
