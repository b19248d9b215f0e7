// SOCKS v4 request and reply bytes.
#include "sockgate/wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sockgate {
namespace {

// htons and inet_addr give values already in network order, and put_request copies them byte for
// byte, so 0x1234 must appear as 0x12, 0x34 on a host of either byte order.
TEST(Wire, RequestHeaderAndUserId) {
    std::array<uint8_t, 8> head{};
    ASSERT_TRUE(put_request(head, kCmdBind, htons(0x1234), inet_addr("10.20.30.40")));
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.end()),
              (std::vector<uint8_t>{4, 2, 0x12, 0x34, 10, 20, 30, 40}));
    // One byte short of kHeaderLen, so put_request must refuse.
    std::array<uint8_t, 7> small{};
    EXPECT_FALSE(put_request(small, kCmdConnect, 0, 0));
}

TEST(Wire, UserIdIsCutAtNulAndLimitAndNeedsRoom) {
    struct {
        std::string user;
        size_t room;
        size_t limit;
        std::string sent;   // including the NUL, empty when refused
    } cases[] = {
        {"bob", 16, 255, std::string("bob\0", 4)},
        {std::string("ev\0il", 5), 16, 255, std::string("ev\0", 3)},
        {"abcdefgh", 16, 4, std::string("abcd\0", 5)},
        {"", 1, 255, std::string("\0", 1)},
        {"bob", 3, 255, ""},
    };
    // A refused id returns n = 0, which makes the compared string empty, so the 0xEE filler stays
    // out of it. "bob" in 3 bytes is refused because its NUL needs a fourth.
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.room, 0xEE);
        size_t n = put_user(out, c.user, c.limit);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), c.sent) << c.user;
    }
}

TEST(Wire, ReplyFieldsAndOnlyNinetyGrants) {
    // Bytes 0x04, 0x38 are port 0x0438 = 1080.
    const std::array<uint8_t, 8> in{0, 90, 0x04, 0x38, 127, 0, 0, 9};
    SocksMsg m = get_reply(in);
    EXPECT_EQ(m.code, 90);
    EXPECT_EQ(ntohs(m.port), 1080);
    EXPECT_EQ(m.addr, inet_addr("127.0.0.9"));
    // 10061 is only the caller's refusal value, expected back unchanged. The version is left at
    // its default 0, so the code alone decides here.
    for (int code : {0, 1, 89, 91, 92, 93, 94, 255})
        EXPECT_EQ(check_result(SocksMsg{.code = static_cast<uint8_t>(code)}, 10061), 10061) << code;
    EXPECT_EQ(check_result(SocksMsg{.code = 90}, 10061), 0);
    // Only a version 0 reply grants.
    for (int version : {1, 4, 5, 90, 255})
        EXPECT_EQ(check_result(SocksMsg{.version = static_cast<uint8_t>(version), .code = 90}, 10061), 10061)
            << version;
}

}  // namespace
}  // namespace sockgate
