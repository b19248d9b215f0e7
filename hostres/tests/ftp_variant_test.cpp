// The reduced static copy ftp builds: process-wide results,
// 512-byte lines, plain BSD error numbers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "hostres/internal.h"
#include "hostres/backend.h"
#include "hostres/tests/fixture.h"
#include "testing/skip.h"

namespace {

// The second thread is joined before the comparison, so its pointer has been written and the main
// thread's record still exists. Equal addresses therefore mean one shared record, and a lookup on
// one thread can overwrite what another is still reading.
TEST(FtpCopy, ResultsAreProcessWide) {
    hostres::netdb_thread_state* mine = hostres::get_thread_state();
    hostres::netdb_thread_state* other = nullptr;
    std::thread([&] { other = hostres::get_thread_state(); }).join();
    EXPECT_EQ(mine, other);
}

TEST(FtpCopy, HostsMissSetsHostNotFoundAndNameStaysInTheLine) {
    hostres_test::EtcScope etc;
    etc.dir.write("hosts", "10.0.0.1 alpha beta\n");
    // Clearing the code first proves that the miss itself stores HOST_NOT_FOUND.
    H_ERRNO = 0;
    EXPECT_EQ(hostres::_gethtbyname("gamma"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::HOST_NOT_FOUND);
    // The upper-case query matches the alias beta, yet the result carries the first name on the
    // line, alpha.
    hostres::hostent* h = hostres::_gethtbyname("BETA");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "alpha");
    hostres::netdb_thread_state* ts = hostres::get_thread_state();
    // The name points into hostbuf and is not a separate copy, so it holds only until that buffer
    // is filled again.
    EXPECT_TRUE(h->h_name >= ts->hostbuf && h->h_name < ts->hostbuf + sizeof ts->hostbuf);
}

TEST(FtpCopy, LinesBeyond511CharactersAreSplit) {
    hostres_test::EtcScope etc;
    // The first 511 characters hold no newline and are skipped; the rest
    // is read as a line of its own.
    std::string line = "10.0.0.1 toolong";
    while (line.size() < 511) line += " x";
    // The text starts at 16 characters and grows by two, so the loop stops at 512; the cut to 511
    // leaves a trailing space directly before the ftp entry.
    line.resize(511);
    etc.dir.write("services", line + "ftp 21/tcp\n");
    // Here the newline follows the 511 characters, so the leftover piece is an empty line and the
    // next entry is still found.
    etc.dir.write("hosts", line + "\n10.0.0.2 short\n");
    EXPECT_EQ(hostres::_gethtbyname("toolong"), nullptr);
    EXPECT_NE(hostres::_gethtbyname("short"), nullptr);
    hostres::servent* s = hostres::getservbyname("ftp", "tcp");
    ASSERT_NE(s, nullptr);
}

TEST(FtpCopy, TimeoutIsAPlainBsdNumber) {
    // A silent server on loopback: bound, never answering; on an address of
    // this process's own, so that another test run cannot hold it.
    const hostres_test::LoopbackAddr addr(57);
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    ::inet_pton(AF_INET, addr.main.c_str(), &at.sin_addr);
    if (::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(silent);
        NTK_SKIP_MISSING("needs root to bind port 53");
    }
    hostres_test::EtcScope etc("nameserver " + addr.main + "\n");
    ASSERT_EQ(hostres::res_init(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    uint8_t q[512], a[512];
    const int32_t n = hostres::res_mkquery(0, "x.example", 1, 1, nullptr, 0, nullptr, q, sizeof q);
    ASSERT_GT(n, 0);
    EXPECT_EQ(hostres::res_send(q, n, a, sizeof a), -1);
    EXPECT_EQ(hostres::net::sock_error(), 60);
    ::close(silent);
}

}  // namespace
