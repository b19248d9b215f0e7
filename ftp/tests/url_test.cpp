// The ftp:// URL parser.
#include <gtest/gtest.h>

#include <string>

#include "ftp/url.h"

TEST(FtpUrlParse, FieldsEscapesAndRefusals) {
    struct Case {
        const char* url;
        const char* why;  // null when it must parse
        const char *user, *pass, *host, *port, *path;
    } cases[] = {
        {"ftp://host/pub/f.txt", nullptr, "", "", "host", "", "pub/f.txt"},
        {"FTP://u:p%40x@host:2121/", nullptr, "u", "p@x", "host", "2121", ""},
        {"ftp://a@b@host/x", nullptr, "a@b", "", "host", "", "x"},
        {"ftp://[::1]:21/d/", nullptr, "", "", "::1", "21", "d/"},
        {"ftp://host", nullptr, "", "", "host", "", ""},
        {"ftp://host/sub%20dir/a%20b", nullptr, "", "", "host", "", "sub dir/a b"},
        {"ftp://host:0/", "bad port", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://host:65536/", "bad port", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://host:x/", "bad port", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp:///path", "bad host", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://ho st/", "bad host", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://host/a%0d%0aDELE%20x", "bad path", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://host/a%2", "bad path", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://u%00@host/", "bad user name", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"ftp://host/f;type=i", "parameters (;type=) are not supported", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"http://host/", "not an ftp:// URL", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        FtpUrl u;
        const char* why = parse_ftp_url(c.url, &u);
        if (c.why != nullptr) {
            ASSERT_NE(why, nullptr) << c.url;
            EXPECT_STREQ(why, c.why) << c.url;
            continue;
        }
        ASSERT_EQ(why, nullptr) << c.url << ": " << why;
        EXPECT_STREQ(u.user, c.user) << c.url;
        EXPECT_STREQ(u.pass, c.pass) << c.url;
        EXPECT_STREQ(u.host, c.host) << c.url;
        EXPECT_STREQ(u.port, c.port) << c.url;
        EXPECT_STREQ(u.path, c.path) << c.url;
    }
    FtpUrl u;
    ASSERT_EQ(parse_ftp_url("ftp://u:@h/", &u), nullptr);
    EXPECT_TRUE(u.has_user);
    EXPECT_TRUE(u.has_pass);  // an empty password is still a password
}

// The name a URL's file is stored under, which then meets mget's check.
TEST(Url, FileNameIsTheLastComponent) {
    const struct {
        const char* url;
        const char* file;  // null: a directory
    } cases[] = {
        {"ftp://h", nullptr},        {"ftp://h/", nullptr},         {"ftp://h/d/", nullptr},
        {"ftp://h/f", "f"},          {"ftp://h/d/e/f.txt", "f.txt"}, {"ftp://h/d/-", "-"},
        {"ftp://h/d/..", ".."},      {"ftp://h/%2Fetc", "etc"},
    };
    for (const auto& c : cases) {
        FtpUrl u;
        ASSERT_EQ(parse_ftp_url(c.url, &u), nullptr) << c.url;
        const char* got = url_file_name(u);
        if (c.file == nullptr) {
            EXPECT_EQ(got, nullptr) << c.url;
        } else {
            ASSERT_NE(got, nullptr) << c.url;
            EXPECT_STREQ(got, c.file) << c.url;
        }
    }
}

// ftps:// is implicit TLS; ftp:// is not, and "ftpx://" is neither.
TEST(FtpUrlParse, FtpsMarksImplicitTls) {
    FtpUrl u;
    ASSERT_EQ(parse_ftp_url("ftps://u:p@host:2990/d/f", &u), nullptr);
    EXPECT_TRUE(u.tls);
    EXPECT_STREQ(u.host, "host");
    EXPECT_STREQ(u.port, "2990");
    EXPECT_STREQ(u.path, "d/f");
    ASSERT_EQ(parse_ftp_url("FTPS://[::1]/x", &u), nullptr);
    EXPECT_TRUE(u.tls);
    EXPECT_STREQ(u.host, "::1");
    EXPECT_STREQ(u.port, "");
    ASSERT_EQ(parse_ftp_url("ftp://host/x", &u), nullptr);
    EXPECT_FALSE(u.tls);
    EXPECT_NE(parse_ftp_url("ftpx://host/x", &u), nullptr);
}
