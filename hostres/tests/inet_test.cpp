// Address utilities: dotted text, classful split, byte order.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <thread>

#include "hostres/hostres.h"

namespace {

// Takes an address as it is read in hex and stores it in network order: 0x0A000001 becomes
// 10.0.0.1. LSWAP reverses the bytes unconditionally, so this relies on a little-endian host.
in_addr addr_of(uint32_t host_order) {
    in_addr a;
    a.s_addr = LSWAP(host_order);
    return a;
}

// One accepted text and its address, kept in host order so that the hex digits read in the same
// order as the dotted parts.
struct AddrCase {
    const char* text;
    uint32_t host_order;  // expected address, host order
};

// The last part fills all the bytes that remain, so "10.1.2" is 10, 1 and a 16-bit 2, giving
// 0x0A010002. A leading 0 selects octal, making 010 equal 8, though the digit 9 is still taken in
// "09". A bare x works like 0x, text after a space is ignored, and empty text yields 0.
TEST(InetAddr, ParsesDottedForms) {
    const AddrCase cases[] = {
        {"127.0.0.1", 0x7F000001},      {"127.1", 0x7F000001},        {"0x7f.1", 0x7F000001},
        {"x7f.1", 0x7F000001},          {"010.0.0.1", 0x08000001},    {"09", 0x00000009},
        {"1.2.3.4 and more", 0x01020304}, {"", 0},                    {"1.16777215", 0x01FFFFFF},
        {"10.1.2", 0x0A010002},         {"1.0xff.0X10.017", 0x01FF100F},
        {"1.2.3.4", 0x01020304},        {"1.2.65535", 0x0102FFFF},   {"4294967294", 0xFFFFFFFE},
        {"0xff.0377.255.1", 0xFFFFFF01},
    };
    for (const AddrCase& c : cases) {
        const uint32_t a = INET_ADDR(c.text);
        EXPECT_EQ(LSWAP(a), c.host_order) << c.text;
    }
    // Looking at the bytes in memory checks network order without going through LSWAP, which the
    // table above depends on.
    const uint32_t a = INET_ADDR("127.0.0.1");
    unsigned char bytes[4];
    std::memcpy(bytes, &a, 4);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 1);
}

// The valid broadcast address is in this list because its value equals the failure result, so a
// caller cannot tell the two apart.
TEST(InetAddr, RejectsMalformedText) {
    for (const char* text : {"1.2.3.4.5", "1.2.3.4.", "1.2.3.4x", "abc", "1.2.3.4\x01", "255.255.255.255"})
        EXPECT_EQ(INET_ADDR(text), 0xFFFFFFFFu) << text;
}

// A part too large for its place is invalid, never wrapped (300.0.0.1 is
// not 44.0.0.1): inet_aton's ranges for the a, a.b, a.b.c and a.b.c.d
// forms. The C library's inet_aton is the oracle.
TEST(InetAddr, PartsBeyondTheirRangeAreInvalid) {
    // Many entries lie one past a limit: 16777216 is 2^24, 65536 is 2^16, and 0400 is octal for
    // 256. The last two would wrap to 1 in 32-bit and 64-bit arithmetic, so overflow has to be
    // noticed while the digits are being read.
    const char* const texts[] = {
        "300.0.0.1", "256.1.2.3", "1.256.0.1", "1.2.256.1", "1.2.3.256", "256.1", "1.16777216",
        "256.1.1", "1.256.1", "1.2.65536", "4294967296", "0x100.1.1.1", "0400.1.1.1",
        "1.99999999999", "1.2.3.4294967297", "18446744073709551617",
    };
    for (const char* text : texts) {
        in_addr libc{};
        EXPECT_EQ(::inet_aton(text, &libc), 0) << text;
        EXPECT_EQ(INET_ADDR(text), 0xFFFFFFFFu) << text;
    }
    // In range the two agree.
    for (const char* text : {"255.1.2.3", "1.255.0.1", "255.16777215", "255.255.65535", "4294967294", "0xff.1"}) {
        in_addr libc{};
        ASSERT_NE(::inet_aton(text, &libc), 0) << text;
        EXPECT_EQ(INET_ADDR(text), libc.s_addr) << text;
    }
}

// Unlike INET_ADDR, each part takes exactly one byte and the result is in host order: "128.32" is
// 0x80 shifted left by eight plus 0x20, or 0x8020. A fifth part is an error.
TEST(InetNetwork, CombinesPartsAsBytes) {
    EXPECT_EQ(INET_NETWORK("10"), 10u);
    EXPECT_EQ(INET_NETWORK("128.32"), 0x8020u);
    EXPECT_EQ(INET_NETWORK("10.1"), 0x0A01u);
    EXPECT_EQ(INET_NETWORK("1.2.3.4.5"), 0xFFFFFFFFu);
}

// The top byte picks the split: 10 leaves 24 host bits, 0x80 leaves 16 and 0xC0 leaves 8.
// INET_MAKEADDR goes the other way and judges the class by the size of the network number, so 10
// is shifted by 24 bits, 0x8020 by 16 and 0xC00001 by 8.
TEST(InetClasses, SplitsByClass) {
    EXPECT_EQ(INET_NETOF(addr_of(0xC0A80107).s_addr), 0xC0A801u);
    EXPECT_EQ(INET_LNAOF(addr_of(0xC0A80107).s_addr), 7u);
    EXPECT_EQ(INET_LNAOF(addr_of(0xE0000001).s_addr), 1u);  // class D treated as C
    EXPECT_EQ(INET_NETOF(addr_of(0x0A000005).s_addr), 10u);
    EXPECT_EQ(INET_LNAOF(addr_of(0x80200102).s_addr), 0x0102u);
    EXPECT_EQ(INET_NETOF(addr_of(0x80200102).s_addr), 0x8020u);
    EXPECT_EQ(LSWAP(INET_MAKEADDR(10, 5).s_addr), 0x0A000005u);
    EXPECT_EQ(LSWAP(INET_MAKEADDR(0x8020, 0x0102).s_addr), 0x80200102u);
    EXPECT_EQ(LSWAP(INET_MAKEADDR(0xC00001, 9).s_addr), 0xC0000109u);
}

TEST(ByteOrder, Swaps) {
    EXPECT_EQ(BSWAP(0x0017), 0x1700);
    EXPECT_EQ(LSWAP(0x01020304), 0x04030201u);
}

TEST(InetNtoa, FormatsIntoTheThreadsOwnBuffer) {
    char* mine = INET_NTOA(addr_of(0x0A000001));
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine, "10.0.0.1");
    // This second call reuses the buffer that mine points to, which is why the last check reads
    // the new text through the old pointer.
    EXPECT_STREQ(INET_NTOA(addr_of(0xFFFFFFFF)), "255.255.255.255");
    std::string other;
    const char* other_ptr = nullptr;
    // A thread whose first call is INET_NTOA gets its own record.
    std::thread t([&] {
        other_ptr = INET_NTOA(addr_of(0xC0000201));
        // The text is copied while the thread still runs, because its buffer need not outlive it;
        // afterwards only the pointer value is compared.
        other = other_ptr != nullptr ? other_ptr : "";
    });
    t.join();
    EXPECT_EQ(other, "192.0.2.1");
    EXPECT_NE(other_ptr, mine);
    EXPECT_STREQ(mine, "255.255.255.255");
}

}  // namespace
