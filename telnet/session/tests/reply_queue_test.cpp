// Answers made while the receive thread holds the screen wait in a bounded
// queue and go out without blocking; direct sends keep them in order.
#include "telnet/session/reply_queue.h"
#include "telnet/session/send.h"
#include "telnet/session/tests/session_fixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace session_test;

namespace {

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int len(const std::string& s) { return static_cast<int>(s.size()); }

class ReplyQueue : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_session();
        reply_queue_clear();
    }
    void TearDown() override { reply_queue_clear(); }
    HostPair host;
};

TEST_F(ReplyQueue, DeferredRepliesGoOutOnFlushInOrder) {
    {
        ReplyDeferral defer;
        EXPECT_EQ(send_to_host(u8("\033[0n"), 4, SEND_REPLY), 4);
        EXPECT_EQ(send_to_host(u8("\xff\xfd\x01"), 3, SEND_PROTOCOL), 3);
        EXPECT_EQ(host.take(), "");  // nothing went out while deferred
    }
    reply_queue_flush(g_session.socket);
    EXPECT_EQ(host.take(100), "\033[0n\xff\xfd\x01");
}

TEST_F(ReplyQueue, UserDataIsNeverDeferredAndSendsQueuedRepliesFirst) {
    g_session.localEcho = 0;
    {
        ReplyDeferral defer;
        send_to_host(u8("\033[5;9R"), 6, SEND_REPLY);
        EXPECT_EQ(send_to_host(u8("ls\r\n"), 4, SEND_USER), 4);
    }
    EXPECT_EQ(host.take(100), "\033[5;9Rls\r\n");
}

TEST_F(ReplyQueue, BeyondTheBoundRepliesAreDroppedWhole) {
    const std::string reply = "\033[?62;2;6;8;9c";
    const size_t fits = kReplyQueueMax / reply.size();
    {
        ReplyDeferral defer;
        for (size_t i = 0; i < fits + 3; ++i) send_to_host(u8(reply), len(reply), SEND_REPLY);
    }
    EXPECT_EQ(reply_queue_dropped(), 3u);
    // Whatever the socket takes now goes; the rest stays queued, whole.
    std::string got;
    for (int i = 0; i < 200 && got.size() < fits * reply.size(); ++i) {
        reply_queue_flush(g_session.socket);
        got += host.take(10);
    }
    ASSERT_EQ(got.size(), fits * reply.size());
    for (size_t i = 0; i < fits; ++i) ASSERT_EQ(got.compare(i * reply.size(), reply.size(), reply), 0) << i;
}

TEST_F(ReplyQueue, FlushNeverWaitsForAHostThatDoesNotRead) {
    int small = 4096;
    ::setsockopt(g_session.socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string block(4096, 'r');
    {
        ReplyDeferral defer;
        for (int i = 0; i < 15; ++i) send_to_host(u8(block), len(block), SEND_REPLY);
    }
    // The host reads nothing: each flush returns at once (a blocking send
    // would hang the test here).
    for (int i = 0; i < 5; ++i) reply_queue_flush(g_session.socket);
    const std::string got = host.take(100);
    EXPECT_LT(got.size(), 15 * block.size());
    EXPECT_EQ(got, std::string(got.size(), 'r'));
}

}  // namespace
