/*
 * Checks how the client goes on after each reply while it sets up TLS with AUTH, PBSZ and PROT.
 * The functions under test need no connection: a reply line goes in as text, and the next action,
 * or a validity flag with a size, comes out. The mode decides only when a step fails: Try then
 * gives Plain, Required gives Refuse.
 */
#include "ftp/tls_policy.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* name;
    TlsStep step;
    const char* reply;
    TlsMode mode;
    TlsNext want;
};

// In these rows AUTH succeeds with 234 and leads to Handshake, while PBSZ and PROT succeed with
// 200 and lead to Continue. Another code of the same class is not enough, and 234-more fails
// although its digits match.
TEST(TlsPolicy, RepliesToAuthPbszProt) {
    const Case cases[] = {
        {"AUTH accepted", TlsStep::Auth, "234 Proceed with negotiation.", TlsMode::Try, TlsNext::Handshake},
        {"AUTH accepted, required", TlsStep::Auth, "234 AUTH TLS successful", TlsMode::Required, TlsNext::Handshake},
        {"AUTH 334 is an ADAT exchange", TlsStep::Auth, "334 ADAT=xyz", TlsMode::Required, TlsNext::Refuse},
        {"AUTH unknown, try", TlsStep::Auth, "500 AUTH not understood", TlsMode::Try, TlsNext::Plain},
        {"AUTH unknown, required", TlsStep::Auth, "502 Command not implemented.", TlsMode::Required, TlsNext::Refuse},
        {"AUTH 530 before login", TlsStep::Auth, "530 Please login with USER and PASS.", TlsMode::Try, TlsNext::Plain},
        {"AUTH 200 is not 234", TlsStep::Auth, "200 ok", TlsMode::Try, TlsNext::Plain},
        {"AUTH continuation form", TlsStep::Auth, "234-more", TlsMode::Required, TlsNext::Refuse},
        {"AUTH empty", TlsStep::Auth, "", TlsMode::Required, TlsNext::Refuse},
        {"AUTH three digits only", TlsStep::Auth, "234", TlsMode::Try, TlsNext::Handshake},
        {"AUTH letters", TlsStep::Auth, "2x4 Proceed", TlsMode::Try, TlsNext::Plain},
        {"PBSZ accepted", TlsStep::Pbsz, "200 PBSZ=0", TlsMode::Required, TlsNext::Continue},
        {"PBSZ refused, try", TlsStep::Pbsz, "503 PBSZ not allowed", TlsMode::Try, TlsNext::Plain},
        {"PBSZ refused, required", TlsStep::Pbsz, "503 PBSZ not allowed", TlsMode::Required, TlsNext::Refuse},
        {"PROT accepted", TlsStep::Prot, "200 PROT now Private.", TlsMode::Try, TlsNext::Continue},
        {"PROT refused, try", TlsStep::Prot, "536 Requested PROT level not supported", TlsMode::Try, TlsNext::Plain},
        {"PROT refused, required", TlsStep::Prot, "534 Request denied for policy reasons.", TlsMode::Required,
         TlsNext::Refuse},
        {"PROT 202 is not 200", TlsStep::Prot, "202 Not needed", TlsMode::Required, TlsNext::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(tls_reply_next(c.step, c.reply, c.mode), c.want) << c.name;
}

TEST(TlsPolicy, PbszReplies) {
    struct P {
        const char* reply;
        bool ok;
        // -1 when no value was read. A reply without "PBSZ=" is still valid, hence true with -1;
        // an empty, non-numeric or too large value (12345678901 is above 4294967295) makes the
        // reply invalid.
        long long size;
    };
    const P cases[] = {
        {"200 PBSZ=0", true, 0},
        {"200 PBSZ set to 0.", true, -1},
        {"200 PBSZ=16384", true, 16384},
        {"200 PBSZ=", false, -1},
        {"200 PBSZ=x", false, -1},
        {"200 PBSZ=12345678901", false, -1},
        {"200 PBSZ=4294967295", true, 4294967295LL},
    };
    for (const auto& c : cases) {
        // Neither -1 nor an expected size, so a result left unwritten fails the row, also where
        // the reply is turned down.
        int64_t size = 7;
        EXPECT_EQ(parse_pbsz_reply(c.reply, &size), c.ok) << c.reply;
        EXPECT_EQ(size, c.size) << c.reply;
    }
}
}  // namespace
