// The answer parser on its own: records count only when their owner is the
// name that was asked (or its CNAME target), whatever question the answer
// itself carries.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostres/internal.h"
#include "hostres/tests/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes dotted text as DNS labels, each a length byte followed by its characters, with a zero
// byte at the end: "a.bc" becomes 1 'a' 2 'b' 'c' 0. Labels must stay within 63 characters, since
// larger length bytes mean something else on the wire; the longest used here has 60.
Bytes wire_name(const std::string& text) {
    Bytes out;
    size_t start = 0;
    while (start < text.size()) {
        size_t dot = text.find('.', start);
        // The last label has no dot after it and runs to the end of the text; start then passes
        // the size and the loop ends.
        if (dot == std::string::npos) dot = text.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

// Network byte order, high byte first: 0x8180 is stored as 0x81, 0x80.
void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// An answer header (QR, RD, RA) with the given counts.
Bytes header(int qd, int an) {
    // The question count lands in bytes 4 and 5 and the answer count in bytes 6 and 7. Tests that
    // add or announce records later patch byte 7, the low half of the answer count.
    Bytes b;
    put16(b, 0x1234);
    put16(b, 0x8180);
    put16(b, qd);
    put16(b, an);
    put16(b, 0);
    put16(b, 0);
    return b;
}

// Only appends bytes; the count given to header() has to include this question.
void question(Bytes& b, const std::string& name) {
    const Bytes n = wire_name(name);
    b.insert(b.end(), n.begin(), n.end());
    put16(b, 1);  // A
    put16(b, 1);  // IN
}

// Appends a record with its owner name written out in full, class IN and a 32-bit TTL sent as the
// halves 0 and 60. The length field comes from rdata, so it always agrees with the data that
// follows.
void record(Bytes& b, const std::string& owner, int type, const Bytes& rdata) {
    const Bytes n = wire_name(owner);
    b.insert(b.end(), n.begin(), n.end());
    put16(b, type);
    put16(b, 1);
    put16(b, 0);
    put16(b, 60);
    put16(b, static_cast<int>(rdata.size()));
    b.insert(b.end(), rdata.begin(), rdata.end());
}

// The address is 10.9.0.last, so the last byte tells a test which record the parser took.
void a_record(Bytes& b, const std::string& owner, uint8_t last) { record(b, owner, 1, {10, 9, 0, last}); }

hostres::hostent* parse(const Bytes& msg, const char* asked, bool inverse = false) {
    return hostres::getanswer(msg.data(), static_cast<int32_t>(msg.size()), asked, inverse);
}

// Each list entry is four raw address bytes, not text. The caller must have checked h for null
// first.
std::vector<std::string> addresses(const hostres::hostent* h) {
    std::vector<std::string> out;
    for (char** p = h->h_addr_list; *p != nullptr; ++p) {
        char buf[INET_ADDRSTRLEN];
        out.push_back(::inet_ntop(AF_INET, *p, buf, sizeof buf));
    }
    return out;
}

TEST(ResolverAnswerParser, NoQuestionTakesOnlyRecordsOfTheAskedName) {
    Bytes m = header(0, 2);
    a_record(m, "evil.example", 6);
    a_record(m, "other.bad.example", 7);
    // Cleared so that the code checked below can only come from this parse.
    H_ERRNO = 0;
    EXPECT_EQ(parse(m, "x.bad.example"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::TRY_AGAIN);

    a_record(m, "X.Bad.Example", 1);  // the asked name, in other letter case
    // The record just appended raises the answer count from 2 to 3; with the old count it would
    // lie beyond the announced answers.
    m[7] = 3;
    hostres::hostent* h = parse(m, "x.bad.example");
    ASSERT_NE(h, nullptr);
    // Exact equality also shows that the addresses ending in 6 and 7, which come earlier in the
    // message, were left out.
    EXPECT_EQ(addresses(h), std::vector<std::string>{"10.9.0.1"});
    EXPECT_EQ(h->h_length, 4);
}

TEST(ResolverAnswerParser, TheAnswersOwnQuestionDoesNotChooseTheName) {
    // The answer asks and answers for another name.
    Bytes m = header(1, 1);
    question(m, "evil.example");
    a_record(m, "evil.example", 6);
    H_ERRNO = 0;
    EXPECT_EQ(parse(m, "x.bad.example"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::TRY_AGAIN);
    // The same bytes parse once their owner is the asked name, so the null result above comes from
    // the name and not from a malformed message.
    ASSERT_NE(parse(m, "evil.example"), nullptr);
}

TEST(ResolverAnswerParser, UnknownAskedNameTakesNothing) {
    Bytes m = header(1, 1);
    question(m, "x.bad.example");
    a_record(m, "x.bad.example", 1);
    // With no asked name the parser must not fall back on the message's own question, although
    // question and record agree here.
    EXPECT_EQ(parse(m, nullptr), nullptr);
    Bytes none = header(0, 1);
    a_record(none, "x.bad.example", 1);
    EXPECT_EQ(parse(none, nullptr), nullptr);
}

TEST(ResolverAnswerParser, CnameTargetOfTheAskedNameIsFollowed) {
    Bytes m = header(1, 4);
    question(m, "alias.bad.example");
    // A foreign record ahead of the CNAME must be passed over without ending the parse.
    a_record(m, "evil.example", 6);
    record(m, "alias.bad.example", 5, wire_name("host.bad.example"));
    a_record(m, "host.bad.example", 2);
    a_record(m, "alias.bad.example", 3);  // the name is an alias now, not the host
    hostres::hostent* h = parse(m, "ALIAS.bad.example");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "host.bad.example");
    EXPECT_EQ(addresses(h), std::vector<std::string>{"10.9.0.2"});
    ASSERT_NE(h->h_aliases[0], nullptr);
    // The comparison is case-sensitive: the alias is expected in the message's lower case, not in
    // the capitals used to ask.
    EXPECT_STREQ(h->h_aliases[0], "alias.bad.example");
}

TEST(ResolverAnswerParser, ReversePointerMustBelongToTheAskedName) {
    Bytes m = header(1, 1);
    const Bytes q = wire_name("1.0.9.10.in-addr.arpa");
    m.insert(m.end(), q.begin(), q.end());
    // The question is written by hand because question() fixes the type at A; 12 is PTR.
    put16(m, 12);
    put16(m, 1);
    record(m, "2.0.9.10.in-addr.arpa", 12, wire_name("evil.example"));
    EXPECT_EQ(parse(m, "1.0.9.10.in-addr.arpa", true), nullptr);
    hostres::hostent* h = parse(m, "2.0.9.10.in-addr.arpa", true);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "evil.example");
}

}  // namespace

namespace {

// An answer for x.bad.example whose CNAME chain runs through `links`
// names of `label_size` characters to an A record; with loop_to >= 0 the
// last link points back at that link's owner instead (0: the asked name).
Bytes chain_answer(int links, int loop_to = -1, size_t label_size = 4) {
    // A chain that ends has one answer more than its links, the A record; a loop has CNAMEs only.
    // With links 3 and loop_to 0 the records are x to c1, c1 to c2 and c2 back to x.
    Bytes m = header(1, links + (loop_to < 0 ? 1 : 0));
    question(m, "x.bad.example");
    auto link = [&](int i) {
        if (i == 0) return std::string("x.bad.example");
        std::string l = "c" + std::to_string(i);
        // Pads with 'p' but never shortens, so the number stays whole and names stay distinct:
        // link 2 at size 4 is "c2pp", link 100 is "c100".
        l.resize(label_size < l.size() ? l.size() : label_size, 'p');
        return l + ".bad.example";
    };
    for (int i = 0; i < links; ++i) {
        const int to = (loop_to >= 0 && i == links - 1) ? loop_to : i + 1;
        record(m, link(i), 5, wire_name(link(to)));
    }
    if (loop_to < 0) a_record(m, link(links), 9);
    return m;
}

// The rows at 100 and 101 links pin both sides of the limit. A loop has to end in an error rather
// than run on, wherever it rejoins the chain.
TEST(ResolverAnswerParser, CnameChainsAreFollowedToTheLimitAndLoopsEnd) {
    const struct {
        const char* what;
        int links, loop_to;
        size_t label_size;
        int32_t h_errno_value;  // 0: the address is found
    } cases[] = {
        {"one link", 1, -1, 4, 0},
        {"60 links", 60, -1, 4, 0},
        {"100 links, the limit", 100, -1, 4, 0},
        {"101 links", 101, -1, 4, hostres::NO_RECOVERY},
        {"names too long to keep as aliases", 40, -1, 60, 0},
        {"back to the asked name", 3, 0, 4, hostres::NO_RECOVERY},
        {"back to a link", 5, 2, 4, hostres::NO_RECOVERY},
        {"to itself", 1, 0, 4, hostres::NO_RECOVERY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes m = chain_answer(c.links, c.loop_to, c.label_size);
        H_ERRNO = 0;
        hostres::hostent* h = parse(m, "x.bad.example");
        if (c.h_errno_value != 0) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(H_ERRNO, c.h_errno_value);
            continue;
        }
        ASSERT_NE(h, nullptr) << "h_errno " << H_ERRNO;
        EXPECT_EQ(addresses(h), std::vector<std::string>{"10.9.0.9"});
        ASSERT_NE(h->h_aliases[0], nullptr);
        // The asked name has to be the first alias, even when later names of the chain find no
        // room.
        EXPECT_STREQ(h->h_aliases[0], "x.bad.example");
        int n = 0;
        while (h->h_aliases[n] != nullptr) ++n;
        // The alias list is bounded while the chain is not cut: the rows with 40, 60 and 100 links
        // pass through more names than this and must still reach the address.
        EXPECT_LE(n, 34);
        // Compares only the 'c' and the digits, which leaves out the padding: for 60 links the
        // first three characters must be "c60".
        EXPECT_EQ(std::string(h->h_name).substr(0, 1 + std::to_string(c.links).size()),
                  "c" + std::to_string(c.links));
    }
}

}  // namespace

namespace {

TEST(ResolverAnswerParser, ChainEndingWithoutRecordsOfTheTypeIsNoData) {
    // RFC 2308 section 2.2: NOERROR, a CNAME, and nothing of the type.
    Bytes m = header(1, 1);
    question(m, "x.bad.example");
    record(m, "x.bad.example", 5, wire_name("y.bad.example"));
    H_ERRNO = 0;
    // Type 28 is AAAA; the message holds only the CNAME, and nothing is owned by its target.
    EXPECT_EQ(hostres::getanswer(m.data(), static_cast<int32_t>(m.size()), "x.bad.example", false, 28), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::NO_DATA);
    // The same with TC set, or cut short, may be missing its records.
    Bytes tc = m;
    // Byte 2 is the high half of the flags, where 0x02 is the TC bit: 0x81 becomes 0x83.
    tc[2] |= 0x02;
    EXPECT_EQ(parse(tc, "x.bad.example"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::TRY_AGAIN);
    Bytes cut = m;
    cut[7] = 2;  // two answers announced, one there
    EXPECT_EQ(parse(cut, "x.bad.example"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::TRY_AGAIN);
}

}  // namespace
