// DECUDK: key definitions packed into the 256-byte buffer, clearing,
// locking, and the buffer limit.
#include "telnet/emulation/tests/vt220_fixture.h"

namespace {

const std::string DCS = "\033P";
const std::string ST = "\033\\";

std::string key_string(int key) {
    const UdkKey& k = g_vt220.udkKeys[key];
    return std::string(reinterpret_cast<const char*>(g_vt220.udkBuffer) + k.offset, k.length);
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(Vt220Test, UdkDefinesF6) {
    const std::string input = DCS + "1;1|17/0D41" + ST + "x";
    feed_all_splits("", input);
    EXPECT_EQ(key_string(0), "\r" "A");
    EXPECT_EQ(g_vt220.udkKeys[0].flags & 1, 0);  // Pl = 1: unlocked
    EXPECT_EQ(g_vt220.udkUsed, 2);
    EXPECT_EQ(row_text(0).substr(0, 2), "x ");   // ST ended the string
    // Byte by byte gives the same buffer.
    vt220_fixture_install();
    for (char c : input) feed(std::string(1, c));
    EXPECT_EQ(key_string(0), "\r" "A");
}

TEST_F(Vt220Test, UdkKeyNumbers) {
    // 17-21 F6-F10, 23-26 F11-F14, 28-29 F15-F16, 31-34 F17-F20.
    const int numbers[] = {17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    std::string defs;
    for (int i = 0; i < kUdkKeyCount; ++i) defs += (i ? ";" : "") + std::to_string(numbers[i]) + "/" + hex(std::string(1, 'a' + i));
    feed(DCS + "1;1|" + defs + ";22/41;35/42;99/43" + ST);
    for (int i = 0; i < kUdkKeyCount; ++i) EXPECT_EQ(key_string(i), std::string(1, 'a' + i)) << i;
    EXPECT_EQ(g_vt220.udkUsed, kUdkKeyCount);  // 22, 35, 99 are no keys
}

TEST_F(Vt220Test, UdkRedefinitionKeepsOtherKeys) {
    feed(DCS + "1;1|17/4141;18/424242" + ST);
    feed(DCS + "1;1|17/43" + ST);
    EXPECT_EQ(key_string(0), "C");
    EXPECT_EQ(key_string(1), "BBB");
    EXPECT_EQ(g_vt220.udkUsed, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_vt220.udkBuffer), 4), "BBBC");
}

TEST_F(Vt220Test, UdkClearAndLock) {
    feed(DCS + "1;1|17/41;18/42" + ST);
    // Pc = 0 clears every unlocked key first; Pl = 0 locks what it defines.
    feed(DCS + "0;0|19/43" + ST);
    EXPECT_EQ(g_vt220.udkKeys[0].length, 0);
    EXPECT_EQ(g_vt220.udkKeys[1].length, 0);
    EXPECT_EQ(key_string(2), "C");
    EXPECT_EQ(g_vt220.udkKeys[2].flags & 1, 1);
    // Locked keys ignore new definitions.
    feed(DCS + "1;1|19/44;17/45" + ST);
    EXPECT_EQ(key_string(2), "C");
    EXPECT_EQ(g_vt220.udkKeys[0].length, 0);  // key 17 was locked by the clear
    EXPECT_EQ(g_vt220.udkUsed, 1);
}

TEST_F(Vt220Test, UdkEmptyDefinitionLocksUnlessPl1) {
    feed(DCS + "1;1|" + ST);
    EXPECT_EQ(g_vt220.udkKeys[0].flags & 1, 0);
    feed(DCS + "1;0|" + ST);
    for (const UdkKey& k : g_vt220.udkKeys) EXPECT_EQ(k.flags & 1, 1);
}

TEST_F(Vt220Test, UdkFullBufferRefusesWithoutOverwriting) {
    const std::string a(200, 'a'), b(100, 'b');
    feed(DCS + "1;1|17/" + hex(a) + ";18/" + hex(b) + ST);
    EXPECT_EQ(key_string(0), a);
    EXPECT_EQ(key_string(1), std::string(56, 'b'));  // what was left of the buffer
    EXPECT_EQ(g_vt220.udkUsed, 256);
    feed(DCS + "1;1|19/434343" + ST);
    EXPECT_EQ(g_vt220.udkKeys[2].length, 0);
    EXPECT_EQ(key_string(0), a);
    EXPECT_EQ(key_string(1), std::string(56, 'b'));
    EXPECT_EQ(g_vt220.udkUsed, 256);
    // Redefining a key frees its old string first.
    feed(DCS + "1;1|18/44" + ST);
    EXPECT_EQ(key_string(1), "D");
    EXPECT_EQ(key_string(0), a);
    EXPECT_EQ(g_vt220.udkUsed, 201);
}

TEST_F(Vt220Test, UdkOverlongDefinitionIsBounded) {
    const std::string big(400, 'z');  // more than the 256-byte DCS area
    feed(DCS + "1;1|17/" + hex(big) + ST + "k");
    EXPECT_EQ(key_string(0), std::string(256, 'z'));
    EXPECT_EQ(row_text(0).substr(0, 2), "k ");
}

TEST_F(Vt220Test, OtherDeviceControlStringsAreDropped) {
    // DECRQSS and a long parameter list: read to ST, nothing shown or sent.
    feed(DCS + "$qm" + ST + DCS + std::string(600, ';') + "q#0;2;0;0;0" + ST + "ok");
    EXPECT_EQ(row_text(0).substr(0, 3), "ok ");
    EXPECT_EQ(g_sent_protocol, "");
    EXPECT_EQ(g_vt220.udkUsed, 0);
    // CAN abandons a string; C1 DCS and ST work too.
    feed("\x90" "1;1|17/41\x9c" "\x90" "1\x18" "z");
    EXPECT_EQ(key_string(0), "A");
    EXPECT_EQ(row_text(0).substr(0, 4), "okz ");
}

}  // namespace
