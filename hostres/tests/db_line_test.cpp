// The services port lookup that the preload library runs without the
// resolver must answer as the library's getservbyname over the same file:
// fixture lines that stress the grammar, and this machine's services file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostres/db_line.h"
#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "testing/skip.h"

namespace {

using hostres_test::EtcScope;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The port serv_port_in finds in the fixture's services file, -1 for none.
int direct_port(const EtcScope& etc, const char* name, const char* proto, int line_size = 2197) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(etc.dir.file("services").c_str(), "r"));
    if (!f) return -2;
    std::vector<char> buf(static_cast<size_t>(line_size));
    return hostres::serv_port_in(f.get(), name, proto, buf.data(), line_size);
}

int library_port(const char* name, const char* proto) {
    hostres::servent* s = GETSERVBYNAME(name, proto);
    return s ? s->s_port : -1;
}

std::string many_aliases(int n) {
    std::string s = "crowd 7000/tcp";
    for (int i = 0; i < n; ++i) s += " c" + std::to_string(i);
    return s + "\n";
}

TEST(ServicesPortLookup, AnswersAsTheLibraryDoes) {
    EtcScope etc;
    const std::string longline = "pad " + std::string(2300, 'x') + "\nlate 81/tcp\n";
    etc.dir.write("services",
                  "# comment\n"
                  "#socks 1/tcp\n"
                  "socks 1081/udp\n"
                  "broken 22 tcp\n"
                  "sockproxy\t1082/tcp  socks # an alias\n"
                  "socks 1083/tcp\n"
                  "crlf 1084,tcp\r\n"
                  "comma 1085,tcp alias2\n"
                  "noblank\n" +
                      many_aliases(40) + longline + "tail 90/tcp");   // no final newline
    struct Case {
        const char* name;
        const char* proto;
        int port;   // host order; -1 none
    } const cases[] = {
        {"socks", "tcp", 1082},       // the alias of an earlier line wins
        {"socks", "udp", 1081},
        {"socks", nullptr, 1081},
        {"sockproxy", "tcp", 1082},
        {"SOCKS", "tcp", -1},         // names are case-sensitive
        {"crlf", "tcp", 1084},
        {"alias2", "tcp", 1085},
        {"broken", nullptr, -1},
        {"noblank", nullptr, -1},
        {"c33", "tcp", 7000},         // the 34th alias is kept
        {"c34", "tcp", -1},           // the 35th is not
        {"late", "tcp", 81},          // after an over-long line
        {"tail", "tcp", -1},          // a last line without a newline is skipped
        {"missing", "tcp", -1},
    };
    for (const Case& c : cases) {
        const int want = c.port < 0 ? -1 : htons(static_cast<uint16_t>(c.port));
        EXPECT_EQ(library_port(c.name, c.proto), want) << c.name;
        EXPECT_EQ(direct_port(etc, c.name, c.proto), want) << c.name;
    }
}

TEST(ServicesPortLookup, MatchesEveryEntryOfThisMachinesFile) {
    if (!std::filesystem::exists("/etc/services")) NTK_SKIP_MISSING("no /etc/services (netbase)");
    EtcScope etc;
    std::filesystem::copy_file("/etc/services", etc.dir.file("services"));
    std::vector<std::pair<std::string, std::string>> names;
    while (hostres::servent* s = GETSERVENT()) {
        names.emplace_back(s->s_name, s->s_proto);
        for (char** a = s->s_aliases; *a; ++a) names.emplace_back(*a, s->s_proto);
    }
    ENDSERVENT();
    ASSERT_GT(names.size(), 100u);
    for (const auto& [name, proto] : names)
        ASSERT_EQ(direct_port(etc, name.c_str(), proto.c_str()), library_port(name.c_str(), proto.c_str()))
            << name << "/" << proto;
}

}  // namespace
