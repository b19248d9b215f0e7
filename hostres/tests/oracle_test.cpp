// The readers parse this machine's /etc/services and /etc/protocols to the
// same entries as the C library's own readers.
#include <gtest/gtest.h>
#include <netdb.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "testing/skip.h"

namespace {

// Reads one database file twice, with the C library's reader and with the hostres reader, and
// requires the same entries in the same order. Both kinds of struct are flattened into Entry,
// whose defaulted equality compares name, protocol, number and aliases together. The library pass
// reads the real file under /etc; the hostres pass then reads a copy placed in an EtcScope.
struct Entry {
    std::string name, proto;
    int number;
    std::vector<std::string> aliases;
    bool operator==(const Entry&) const = default;
};

// Copies the strings out, because the C library may reuse the array and its text on the next
// getservent or getprotoent call. The list must end in a null pointer.
std::vector<std::string> words(char** l) {
    std::vector<std::string> v;
    for (; *l != nullptr; ++l) v.emplace_back(*l);
    return v;
}

// gtest finds this by argument lookup and uses it in failure messages. Aliases are not printed, so
// entries that differ only there look alike.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.name << " " << e.number << "/" << e.proto; }

TEST(Oracle, ServicesMatchTheCLibrary) {
    if (!std::filesystem::exists("/etc/services")) NTK_SKIP_MISSING("no /etc/services (netbase)");
    std::vector<Entry> libc, ours;
    ::setservent(0);
    while (servent* s = ::getservent()) libc.push_back({s->s_name, s->s_proto, s->s_port, words(s->s_aliases)});
    ::endservent();

    hostres_test::EtcScope etc;
    std::filesystem::copy_file("/etc/services", etc.dir.file("services"));
    while (hostres::servent* s = GETSERVENT()) ours.push_back({s->s_name, s->s_proto, s->s_port, words(s->s_aliases)});
    ENDSERVENT();
    // Two empty lists would compare equal, so a library pass that read nothing has to fail here.
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(ours, libc);
}

TEST(Oracle, ProtocolsMatchTheCLibrary) {
    if (!std::filesystem::exists("/etc/protocols")) NTK_SKIP_MISSING("no /etc/protocols (netbase)");
    std::vector<Entry> libc, ours;
    ::setprotoent(0);
    while (protoent* p = ::getprotoent()) libc.push_back({p->p_name, "", p->p_proto, words(p->p_aliases)});
    ::endprotoent();

    hostres_test::EtcScope etc;
    // The copy is named protocol, in the singular, unlike its source.
    std::filesystem::copy_file("/etc/protocols", etc.dir.file("protocol"));
    while (hostres::protoent* p = GETPROTOENT()) ours.push_back({p->p_name, "", p->p_proto, words(p->p_aliases)});
    ENDPROTOENT();
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(ours, libc);
}

}  // namespace
