// The hosts file's parsed copy: the same entries as the line-by-line
// reader, read once while the file stays the same, read again on every
// change.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sys.h"

namespace {

using hostres_test::EtcScope;

std::string addr_text(const hostres::hostent* h) {
    if (h == nullptr) return "(none)";
    char buf[INET6_ADDRSTRLEN];
    return ::inet_ntop(h->h_addrtype, h->h_addr_list[0], buf, sizeof buf);
}

// "name address" of an entry, or "(none)".
std::string show(const hostres::hostent* h) { return h == nullptr ? "(none)" : std::string(h->h_name) + " " + addr_text(h); }

using Clock = std::chrono::system_clock;

// Sets the file's modification time.
void set_mtime(const std::string& path, Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    const timespec ts[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}
void set_mtime(const std::string& path, std::chrono::seconds ago) { set_mtime(path, Clock::now() - ago); }

// Lines the index must answer as the reader does: the first of several
// entries for a name, case, the 34-alias limit, IPv6 lines beside IPv4
// ones, comments, CRLF, lines that are no entry, and the tail of an
// over-long line, which the reader takes as a line of its own.
std::string tricky_file() {
    std::string many = "10.5.0.1 many";
    for (int i = 0; i < 40; ++i) many += " m" + std::to_string(i);
    return "# comment\n"
           "10.1.0.1 first dup Shared\n"
           "10.1.0.2 second DUP shared\n"
           "10.1.0.1 again-same-address\n"
           "::1 dup six-only\n"
           "2001:db8::7 v6name\n"
           "10.1.0.7 v6name\n"
           "10.2.0.1\tTabbed\talias-tab # comment\n"
           "10.2.0.2 crlf\r\n"
           "10.2.0.3\n"
           "bogus not-an-entry\n"
           "300.0.0.1 wraps\n" +
           many + "\n" +
           // A read takes 2196 characters: the rest starts at the second address.
           "10.3.0.1 " + std::string(2186, 'x') + " 10.3.0.2 tail-entry\n" +
           // A '#' makes the reader take an over-long line's first part,
           // and a last line without a newline.
           "10.3.0.5 longhash #" + std::string(2300, 'y') + "\n" +
           "10.4.0.1 last\n"
           "10.4.0.9 no-newline #but a comment";
}

// What the line-by-line reader finds for a name: the first IPv4 entry
// whose name or one of its (at most 34) aliases matches without regard to
// case.
std::string scanned(const char* name) {
    std::string found = "(none)";
    SETHOSTENT(0);
    while (hostres::hostent* h = GETHOSTENT()) {
        bool match = ::strcasecmp(h->h_name, name) == 0;
        for (char** a = h->h_aliases; !match && *a != nullptr; ++a) match = ::strcasecmp(*a, name) == 0;
        if (match) {
            found = show(h);
            break;
        }
    }
    ENDHOSTENT();
    return found;
}

// Over both ways a lookup takes: the scan of the text (a file changed just
// now is never indexed) and the index (an older file, from its fifth
// lookup on).
class HostsLookup : public ::testing::TestWithParam<bool> {};

TEST_P(HostsLookup, FindsWhatTheReaderFinds) {
    EtcScope etc;
    etc.dir.write("hosts", tricky_file());
    set_mtime(etc.dir.file("hosts"), std::chrono::seconds(GetParam() ? 60 : 0));
    const char* names[] = {"first",  "FIRST", "dup",      "Dup",   "shared",  "second", "again-same-address",
                           "six-only", "v6name", "tabbed", "alias-tab", "crlf", "not-an-entry", "wraps",
                           "many",   "m0",    "m33",      "m34",   "m39",     "tail-entry", "last", "longhash", "no-newline",
                           "nothere", "",     "comment"};
    for (const char* n : names) EXPECT_EQ(show(_GETHTBYNAME(n)), scanned(n)) << n;
    // Addresses: the first line holding it.
    const struct {
        const char* addr;
        const char* entry;
    } addrs[] = {{"10.1.0.1", "first 10.1.0.1"}, {"10.1.0.2", "second 10.1.0.2"}, {"10.2.0.3", "(none)"},
                 {"10.3.0.2", "tail-entry 10.3.0.2"}, {"10.9.9.9", "(none)"}};
    for (const auto& c : addrs) {
        const uint32_t a = ::inet_addr(c.addr);
        EXPECT_EQ(show(_GETHTBYADDR(reinterpret_cast<const char*>(&a), 4, AF_INET)), c.entry) << c.addr;
    }
    // The families are kept apart, as the reader keeps them.
    unsigned char six[16];
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::7", six), 1);
    EXPECT_EQ(show(_GETHTBYADDR(reinterpret_cast<const char*>(six), 16, AF_INET6)), "v6name 2001:db8::7");
    EXPECT_EQ(show(_GETHTBYADDR(reinterpret_cast<const char*>(six), 4, AF_INET)), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Ways, HostsLookup, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "index" : "scan"); });

TEST(HostsCache, NonAsciiNamesAreStillFound) {
    EtcScope etc;
    etc.dir.write("hosts", "10.6.0.1 caf\xc3\xa9 plain\n");
    set_mtime(etc.dir.file("hosts"), std::chrono::seconds(60));
    EXPECT_EQ(show(_GETHTBYNAME("caf\xc3\xa9")), "caf\xc3\xa9 10.6.0.1");
    EXPECT_EQ(show(_GETHTBYNAME("PLAIN")), "caf\xc3\xa9 10.6.0.1");
}

// The file is read (opened and checked with fstat) once while it stays the
// same; every lookup only looks at its status.
int reads = 0;
int counting_fstat(int fd, struct stat* st) {
    ++reads;
    return ntk::sys_ops_real.fstat(fd, st);
}

TEST(HostsCache, ReadsTheFileOnceWhileItIsUnchanged) {
    EtcScope etc;
    const std::string path = etc.dir.file("hosts");
    etc.dir.write("hosts", "10.7.0.1 one\n10.7.0.2 two\n");
    set_mtime(path, std::chrono::seconds(60));
    reads = 0;
    ntk::sys_ops.fstat = counting_fstat;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(show(_GETHTBYNAME("one")), "one 10.7.0.1");
        EXPECT_EQ(show(_GETHTBYNAME("two")), "two 10.7.0.2");
        EXPECT_EQ(_GETHTBYNAME("three"), nullptr);
    }
    const int after_lookups = reads;
    set_mtime(path, std::chrono::seconds(30));  // touched: read again
    EXPECT_EQ(show(_GETHTBYNAME("one")), "one 10.7.0.1");
    EXPECT_EQ(show(_GETHTBYNAME("two")), "two 10.7.0.2");
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_EQ(after_lookups, 1);
    EXPECT_EQ(reads, 2);
}

TEST(HostsCache, EveryChangeOfTheFileIsSeen) {
    // Each change keeps whatever it can the same, so that only the named
    // property tells the new file from the old.
    const struct {
        const char* label;
        bool rename_over;  // a new file moved into place (another inode)
        bool same_size;
        std::chrono::seconds new_age;  // of the new file; the old one is 60 s old
    } cases[] = {
        {"rewritten, same size, new time", false, true, std::chrono::seconds(30)},
        {"rewritten, longer, same time", false, false, std::chrono::seconds(60)},
        {"renamed over, same size and time", true, true, std::chrono::seconds(60)},
        // Written within a second of being read: the time cannot tell.
        {"rewritten twice within a second", false, true, std::chrono::seconds(0)},
    };
    for (const auto& c : cases) {
        EtcScope etc;
        const std::string path = etc.dir.file("hosts");
        const Clock::time_point now = Clock::now();
        const auto old_time = c.new_age.count() == 0 ? now : now - std::chrono::seconds(60);
        etc.dir.write("hosts", "10.8.0.1 old-name\n");
        set_mtime(path, old_time);
        // Six times: the first lookups scan the file, the fifth indexes it.
        for (int i = 0; i < 6; ++i) ASSERT_EQ(show(_GETHTBYNAME("old-name")), "old-name 10.8.0.1") << c.label;
        const std::string text = c.same_size ? "10.8.0.2 new-name\n" : "10.8.0.2 new-longer-name\n";
        if (c.rename_over) {
            etc.dir.write("hosts.new", text);
            ASSERT_EQ(std::rename(etc.dir.file("hosts.new").c_str(), path.c_str()), 0);
        } else {
            etc.dir.write("hosts", text);
        }
        set_mtime(path, now - c.new_age);
        EXPECT_EQ(_GETHTBYNAME("old-name"), nullptr) << c.label;
        EXPECT_NE(_GETHTBYNAME(c.same_size ? "new-name" : "new-longer-name"), nullptr) << c.label;
    }
}

}  // namespace
