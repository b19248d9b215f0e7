// The database files: grammar, sequential readers and lookups.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"

namespace {

using hostres_test::EtcScope;

// Writes small database files under an EtcScope, reads them back through the upper-case exports
// and compares the entries field by field. The readers keep an open file and a position between
// calls, so a test that enumerates closes its file with the matching END call, and lookups can
// disturb an enumeration. list copies a null-terminated pointer array into strings that can be
// compared as a whole; a null array counts as empty.
std::vector<std::string> list(char** l) {
    std::vector<std::string> v;
    for (; l != nullptr && *l != nullptr; ++l) v.emplace_back(*l);
    return v;
}

// Expects four bytes in network order, as an entry stores them.
std::string addr_text(const char* a) {
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, a, buf, sizeof buf);
}

const char* const kHosts =
    "# comment line\n"
    "127.0.0.1\tlocalhost\n"
    "::1     localhost ip6-localhost ip6-loopback\n"
    "ff02::1 ip6-allnodes\n"
    "10.0.0.1 alpha beta\tgamma # trailing comment\n"
    "10.0.0.2 crlf-host crlf-alias\r\n"
    "10.0.0.3\n"
    "10.0.0.4   \n"
    "bogus    broken-address\n"
    "300.0.0.1 wrapped-a\n"
    "256.1.2.3 wrapped-b\n"
    "10.0.0.5 no-newline";

TEST(HostsFile, ParsesEntriesAndSkipsWhatIsNotAnIPv4Line) {
    EtcScope etc;
    etc.dir.write("hosts", kHosts);
    struct Want {
        const char* addr;
        const char* name;
        std::vector<std::string> aliases;
    };
    // In file order, since the loop takes one entry per call; a wrongly accepted line would shift
    // the ones after it.
    const Want want[] = {
        {"127.0.0.1", "localhost", {}},
        {"10.0.0.1", "alpha", {"beta", "gamma"}},
        {"10.0.0.2", "crlf-host", {"crlf-alias"}},
        {"10.0.0.4", "", {}},
    };
    for (const Want& w : want) {
        hostres::hostent* h = GETHOSTENT();
        ASSERT_NE(h, nullptr) << w.name;
        EXPECT_STREQ(h->h_name, w.name);
        EXPECT_EQ(list(h->h_aliases), w.aliases) << w.name;
        // 2 is AF_INET.
        EXPECT_EQ(h->h_addrtype, 2);
        EXPECT_EQ(h->h_length, 4);
        EXPECT_EQ(addr_text(h->h_addr_list[0]), w.addr);
        EXPECT_EQ(h->h_addr_list[1], nullptr);
    }
    EXPECT_EQ(GETHOSTENT(), nullptr);  // the last line has no newline
    ENDHOSTENT();
    // A part above 255 makes the line unparsable: no 44.0.0.1 or 0.1.2.3.
    EXPECT_EQ(_GETHTBYNAME("wrapped-a"), nullptr);
    // Kept in a byte, 300 would become 44 and 256 would become 0.
    EXPECT_EQ(_GETHTBYNAME("wrapped-b"), nullptr);
}

TEST(HostsFile, LookupsIgnoreCaseAndMatchOnlyFourByteAddresses) {
    EtcScope etc;
    etc.dir.write("hosts", kHosts);
    // A name and an alias in other case, then an alias that would not match if the carriage return
    // stayed on it.
    for (const char* n : {"ALPHA", "Gamma", "crlf-alias"}) EXPECT_NE(_GETHTBYNAME(n), nullptr) << n;
    // A match on an alias still returns the entry under its main name.
    EXPECT_STREQ(_GETHTBYNAME("Gamma")->h_name, "alpha");
    EXPECT_EQ(_GETHTBYNAME("ip6-localhost"), nullptr);
    EXPECT_EQ(_GETHTBYNAME("broken-address"), nullptr);
    // inet_addr gives network order, so the bytes in memory are those of the entry.
    const uint32_t a = ::inet_addr("10.0.0.2");
    hostres::hostent* h = _GETHTBYADDR(reinterpret_cast<const char*>(&a), 4, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "crlf-host");
    // Each of these calls changes one argument of the successful one: first the type, then the
    // length, too short and too long.
    EXPECT_EQ(_GETHTBYADDR(reinterpret_cast<const char*>(&a), 4, 1), nullptr);
    EXPECT_EQ(_GETHTBYADDR(reinterpret_cast<const char*>(&a), 2, 2), nullptr);
    EXPECT_EQ(_GETHTBYADDR(reinterpret_cast<const char*>(&a), 16, 2), nullptr);
}

TEST(HostsFile, LookupDuringEnumerationRestartsIt) {
    EtcScope etc;
    etc.dir.write("hosts", kHosts);
    ASSERT_STREQ(GETHOSTENT()->h_name, "localhost");
    ASSERT_STREQ(GETHOSTENT()->h_name, "alpha");
    // The lookup uses the enumeration's file, so the next read starts at the first entry instead
    // of after alpha.
    ASSERT_NE(_GETHTBYNAME("crlf-host"), nullptr);
    EXPECT_STREQ(GETHOSTENT()->h_name, "localhost");
    EXPECT_STREQ(GETHOSTENT()->h_name, "alpha");
    SETHOSTENT(0);  // rewinds the open file
    EXPECT_STREQ(GETHOSTENT()->h_name, "localhost");
    ENDHOSTENT();
    SETHOSTENT(0);  // does not open a closed file
    // GETHOSTENT opens the closed file by itself.
    EXPECT_STREQ(GETHOSTENT()->h_name, "localhost");
    ENDHOSTENT();
}

TEST(HostsFile, KeepsAtMost34Aliases) {
    EtcScope etc;
    std::string line = "10.1.1.1 many";
    // Gives a0 to a39; the first 34 end at a33 and the last six are dropped.
    for (int i = 0; i < 40; ++i) line += " a" + std::to_string(i);
    etc.dir.write("hosts", line + "\n");
    hostres::hostent* h = GETHOSTENT();
    ASSERT_NE(h, nullptr);
    const auto aliases = list(h->h_aliases);
    ASSERT_EQ(aliases.size(), 34u);
    EXPECT_EQ(aliases.back(), "a33");
    ENDHOSTENT();
}

// Port and protocol may be joined by a slash or a comma; with a blank between them, as in the line
// for broken, the line is skipped.
TEST(ServicesFile, GrammarAndLookups) {
    EtcScope etc;
    etc.dir.write("services",
                  "ftp-data 20/tcp\n"
                  "ftp 21/tcp fspd\n"
                  "ftp 21,udp\r\n"
                  "broken 22 tcp\n"
                  "telnet\t23/tcp # comment\n"
                  "#ssh 22/tcp\n");
    // A null protocol matches any, so the first line for ftp wins, the tcp one.
    hostres::servent* s = GETSERVBYNAME("ftp", nullptr);
    ASSERT_NE(s, nullptr);
    // Ports are kept in network order, both in the entry and as the argument of GETSERVBYPORT.
    EXPECT_EQ(s->s_port, htons(21));
    EXPECT_STREQ(s->s_proto, "tcp");
    EXPECT_EQ(list(s->s_aliases), std::vector<std::string>{"fspd"});
    s = GETSERVBYNAME("ftp", "udp");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->s_proto, "udp");
    EXPECT_EQ(GETSERVBYNAME("broken", nullptr), nullptr);
    EXPECT_EQ(GETSERVBYNAME("ssh", nullptr), nullptr);
    // Unlike host names, service names are matched with their case.
    EXPECT_EQ(GETSERVBYNAME("FTP", nullptr), nullptr);
    EXPECT_STREQ(GETSERVBYNAME("fspd", "tcp")->s_name, "ftp");
    // Port 21 appears first with tcp; the protocol makes the search go on to the next line.
    s = GETSERVBYPORT(htons(21), "udp");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->s_proto, "udp");
    EXPECT_STREQ(GETSERVBYPORT(htons(23), nullptr)->s_name, "telnet");
    EXPECT_EQ(GETSERVBYPORT(htons(23), "udp"), nullptr);
}

TEST(ServicesFile, StayOpenKeepsTheFileAcrossLookups) {
    EtcScope etc;
    etc.dir.write("services", "one 1/tcp\ntwo 2/tcp\n");
    SETSERVENT(1);
    ASSERT_NE(GETSERVBYNAME("two", nullptr), nullptr);
    // Removing the file does not matter while it is held open.
    std::filesystem::remove(etc.dir.file("services"));
    // This entry stands before the one just found, so the held file must have been rewound.
    EXPECT_NE(GETSERVBYNAME("one", nullptr), nullptr);
    ENDSERVENT();
    // Once closed, the file has to be opened by name again, and that name is gone.
    EXPECT_EQ(GETSERVBYNAME("one", nullptr), nullptr);
}

TEST(NetworksAndProtocols, GrammarAndLookups) {
    EtcScope etc;
    etc.dir.write("networks", "loopback 127\nlink-local 169.254 ll\nnonumber\n");
    etc.dir.write("protocol", "ip 0 IP\nicmp\t1\tICMP\nodd x7 Odd\n");
    hostres::netent* n = GETNETBYNAME("loopback");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->n_net, 127u);
    EXPECT_EQ(n->n_addrtype, 2);
    EXPECT_TRUE(list(n->n_aliases).empty());
    EXPECT_EQ(GETNETBYNAME("Loopback"), nullptr);
    // 169.254 is read as 169 * 256 + 254 = 43518, which is 0xA9FE, in host order.
    n = GETNETBYADDR(0xA9FE, 2);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->n_name, "link-local");
    EXPECT_EQ(GETNETBYADDR(0xA9FE, 1), nullptr);
    // Found through the alias; the main name is in lower case.
    EXPECT_EQ(GETPROTOBYNAME("ICMP")->p_proto, 1);
    EXPECT_STREQ(GETPROTOBYNUMBER(0)->p_name, "ip");
    EXPECT_EQ(GETPROTOBYNAME("odd")->p_proto, 0);  // non-numeric text gives 0
    // The lookups above moved through the same file, so the enumeration is set back to its start.
    SETPROTOENT(0);
    EXPECT_STREQ(GETPROTOENT()->p_name, "ip");
    EXPECT_STREQ(GETPROTOENT()->p_name, "icmp");
    ENDPROTOENT();
    SETNETENT(0);
    EXPECT_STREQ(GETNETENT()->n_name, "loopback");
    ENDNETENT();
}

// No file is written here, so each reader has to cope with a failed open.
TEST(DatabaseFiles, MissingFilesGiveNull) {
    EtcScope etc;
    EXPECT_EQ(GETSERVBYNAME("ftp", "tcp"), nullptr);
    EXPECT_EQ(GETPROTOBYNUMBER(6), nullptr);
    EXPECT_EQ(GETNETBYNAME("loopback"), nullptr);
    EXPECT_EQ(GETHOSTENT(), nullptr);
    EXPECT_EQ(_GETHTBYNAME("localhost"), nullptr);
}

}  // namespace
