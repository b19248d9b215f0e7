// rexec against a scripted rexec server on loopback: the wire exchange,
// the error stream and the error reply.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sock.h"

namespace {

// One connection of a scripted rexec server, run on a thread.
struct FakeRexecd {
    // Owned by this object: serve() accepts on it and the destructor closes it.
    int listener = -1;
    // Stays 0 unless bind, listen and getsockname all succeed, so tests assert on it before they
    // connect.
    uint16_t port = 0;  // network order
    // Filled in by the server thread without a lock; a test may read these only after joining th.
    std::string user, passwd, cmd, errport;
    bool error_stream_connected = false;
    std::thread th;

    bool intruder_first = false;  // connect to the error port from 127.0.0.2 first
    bool intruder_refused = false;

    // The port is left 0 in the zeroed address, so the kernel picks a free one and getsockname
    // reads it back. Listening starts before the thread does, so a client can connect even before
    // accept runs.
    explicit FakeRexecd(const std::string& reply, bool intruder = false) : intruder_first(intruder) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = a.sin_port;
        // The reply is copied into the thread because the caller's string may be a temporary. The
        // thread also holds this, so the object must stay in place until it is joined.
        th = std::thread([this, reply] { serve(reply); });
    }
    // Joins before closing, since serve() still uses the listener. The thread is not joinable if a
    // test has joined it already or setup gave up early. Once it runs, some client has to connect,
    // or the join waits in accept.
    ~FakeRexecd() {
        if (th.joinable()) th.join();
        ::close(listener);
    }

    // Reads one byte at a time so that nothing after the zero byte is consumed and the next field
    // stays in the socket. A closed connection also ends the field, with whatever had arrived.
    static std::string read_field(int s) {
        std::string v;
        char c;
        while (::recv(s, &c, 1, 0) == 1 && c != '\0') v += c;
        return v;
    }

    // Follows the order of the exchange: error port, connection back to that port, then user,
    // password and command, and last the reply. The fields have no tags, so only their order tells
    // them apart.
    void serve(const std::string& reply) {
        const int s = ::accept(listener, nullptr, nullptr);
        if (s < 0) return;
        errport = read_field(s);
        int e = -1;
        if (!errport.empty() && errport != "0") {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The client sends the port as decimal text in host order, unlike the port member,
            // which is already in network order.
            a.sin_port = htons(static_cast<uint16_t>(std::stoi(errport)));
            if (intruder_first) {
                const int x = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = htonl(0x7F000002);
                ::bind(x, reinterpret_cast<sockaddr*>(&from), sizeof from);
                const timeval limit{2, 0};  // a client that keeps it must not hang the test
                ::setsockopt(x, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                // The kernel can complete this connection from the listen queue before the client
                // looks at it, so success here does not mean it was accepted; the read below
                // decides.
                if (::connect(x, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    // The client closes a connection it does not take.
                    char c;
                    // Zero means the client closed the connection. A timeout returns -1 and leaves
                    // the flag false.
                    intruder_refused = ::recv(x, &c, 1, 0) == 0;
                }
                ::close(x);
            }
            e = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            error_stream_connected = ::connect(e, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
        user = read_field(s);
        passwd = read_field(s);
        cmd = read_field(s);
        ::send(s, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (e >= 0) ::close(e);
        ::close(s);
    }
};

TEST(Rexec, NumericHostAndErrorStream) {
    // The length is given because the text starts with a zero byte, the success status, where a
    // plain C string would end. That byte and "hello" with its newline make 7.
    FakeRexecd server(std::string("\0hello\n", 7));
    ASSERT_NE(server.port, 0);
    char text[] = "127.0.0.1";
    char* host = text;
    int32_t errsock = -1;
    const int32_t s = REXEC(&host, server.port, "alice", "secret", "ls -l", &errsock);
    ASSERT_GE(s, 0) << sockcore::sock_error();
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_NE(host, text);  // a copy of the numeric text
    // Zeroed, and the loop below leaves the last byte alone, so the text stays terminated however
    // the stream is split into reads.
    char buf[16] = {};
    int n = 0, r;
    while ((r = sockcore::recv(s, buf + n, static_cast<int>(sizeof buf) - 1 - n, 0)) > 0) n += r;
    EXPECT_STREQ(buf, "hello\n");
    sockcore::sock_close(s);
    ASSERT_GE(errsock, 0);
    sockcore::sock_close(errsock);
    // The recorded fields are complete only after this join; the destructor then finds nothing
    // left to join.
    server.th.join();
    EXPECT_EQ(server.user, "alice");
    EXPECT_EQ(server.passwd, "secret");
    EXPECT_EQ(server.cmd, "ls -l");
    EXPECT_NE(server.errport, "0");
    EXPECT_TRUE(server.error_stream_connected);
}

TEST(Rexec, ErrorStreamTakesOnlyTheServer) {
    FakeRexecd server(std::string("\0", 1), true);
    ASSERT_NE(server.port, 0);
    char text[] = "127.0.0.1";
    char* host = text;
    int32_t errsock = -1;
    const int32_t s = REXEC(&host, server.port, "u", "p", "true", &errsock);
    ASSERT_GE(s, 0);
    sockcore::sock_close(s);
    sockcore::sock_close(errsock);
    server.th.join();
    // The intruder connects first, so both flags together show that the client dropped one
    // connection and went on to accept the next.
    EXPECT_TRUE(server.intruder_refused);
    EXPECT_TRUE(server.error_stream_connected);
    EXPECT_EQ(server.cmd, "true");
}

TEST(Rexec, ErrorReplyIsCopiedToTheErrorStream) {
    // An octal escape takes at most three digits, so \001 is the non-zero status byte and the
    // message starts at P.
    FakeRexecd server("\001Permission denied.\nnot this line\n");
    ASSERT_NE(server.port, 0);
    char text[] = "127.0.0.1";
    char* host = text;
    ::testing::internal::CaptureStderr();
    const int32_t s = REXEC(&host, server.port, "bob", "wrong", "id", nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, -1);
    EXPECT_EQ(err, "Permission denied.\n");
    server.th.join();
    EXPECT_EQ(server.errport, "");  // a lone zero byte: no error stream
}

// The error line is the server's text on the user's terminal: bounded,
// with control characters shown, as ftp shows its replies.
TEST(Rexec, ErrorReplyIsBoundedAndShownSafely) {
    // Control bytes appear in caret form, the code with 0x40 flipped: 0x1B becomes ^[ and 0x07
    // becomes ^G. A lone 0x9B is not valid UTF-8 and appears as \x9b, while the pair C3 84 passes
    // unchanged. Output ends at the first newline or after 1024 characters, and a missing newline
    // is added.
    const struct {
        const char* label;
        std::string reply;  // after the non-zero status byte
        std::string shown;
    } cases[] = {
        {"plain", "Login incorrect.\n", "Login incorrect.\n"},
        {"window title", "\033]0;owned\007denied\n", "^[]0;owned^Gdenied\n"},
        {"carriage return", "fake\rreal\n", "fake^Mreal\n"},
        {"C1 CSI", "\x9b" "31mred\n", "\\x9b31mred\n"},
        {"UTF-8 passes", "Zugriff verweigert \xc3\x84\n", "Zugriff verweigert \xc3\x84\n"},
        {"no newline", "closed", "closed\n"},
        {"one line only", "first\nsecond\n", "first\n"},
        {"long line", std::string(5000, 'A') + "\n", std::string(1024, 'A') + "\n"},
    };
    for (const auto& c : cases) {
        FakeRexecd server("\001" + c.reply);
        ASSERT_NE(server.port, 0);
        char text[] = "127.0.0.1";
        char* host = text;
        ::testing::internal::CaptureStderr();
        const int32_t s = REXEC(&host, server.port, "u", "p", "c", nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        server.th.join();
        EXPECT_EQ(s, -1) << c.label;
        EXPECT_EQ(err, c.shown) << c.label;
    }
}

TEST(Rexec, UnknownHost) {
    hostres_test::EtcScope etc;  // no resolv, no hosts: nothing is known
    char text[] = "no-such-host.invalid";
    char* host = text;
    ::testing::internal::CaptureStderr();
    // The lookup fails before any connection is made, so no fake server is needed and the port is
    // never used.
    EXPECT_EQ(REXEC(&host, htons(512), "u", "p", "c", nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no-such-host.invalid: unknown host\n");
}

}  // namespace
