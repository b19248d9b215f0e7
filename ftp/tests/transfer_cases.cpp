// Transfers against the scripted server, every case on both paths: the
// kernel fast path and the ring (forced by the test-only setting). Control
// transcripts are asserted byte for byte, the abort sequence included.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "ftp/dbcs/dbcs.h"
#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/transfer.h"
#include "platform/sys.h"
#include "scripted_ftp_server.h"
#include "testing/skip.h"

namespace {
enum class Path { Fast, Ring };

// The literal is split because A and B are hex digits and would be read as part of the \xf2
// escape. There is no CRLF: command() strips it, and the transcript checks add it back.
const std::string ABORT = "\xff\xf4\xff\xf2" "ABOR";

// A fixed seed gives the same bytes on every run, so a failure can be repeated; tests pass their
// own seed to get different content.
std::string random_bytes(size_t n, unsigned seed = 1) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(g());
    return s;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The PORT line's address differs per run; the rest is exact.
std::string normalized(const std::string& transcript) {
    return std::regex_replace(transcript, std::regex("PORT 127,0,0,1,[0-9]+,[0-9]+\r\n"), "PORT *\r\n");
}

// Also true when the other side has closed or reset: poll reports that as an event too, so a
// caller that must tell data from an end has to recv.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Send `total` bytes of `pattern` repeated, stopping early when the
// control connection has something to say (the abort). Raises SIGINT
// in the process after `kill_after` bytes (0: never). true when the
// control connection spoke.
bool stream(int ctl, int d, int64_t total, int64_t kill_after, const std::string& pattern) {
    int64_t sent = 0;
    bool killed = false;
    while (sent < total) {
        pollfd p[2] = {{d, POLLOUT, 0}, {ctl, POLLIN, 0}};
        // Nothing on either socket for 5 s ends the streaming with false instead of hanging the
        // test.
        if (::poll(p, 2, 5000) <= 0) return false;
        // Looked at before sending: while the client still drains data both sockets are ready, and
        // the abort must win.
        if (p[1].revents != 0) return true;
        size_t n = static_cast<size_t>(std::min<int64_t>(total - sent, static_cast<int64_t>(pattern.size())));
        // Not blocking: poll promises some room, not room for the whole piece, and a send that
        // blocked here would stop watching the control connection. EAGAIN goes back to poll.
        ssize_t w = ::send(d, pattern.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno == EAGAIN) continue;
        // The client may close the data connection before its abort has arrived here, so a failed
        // send waits up to 5 s for the control connection to speak.
        if (w <= 0) return readable(ctl, 5000);
        sent += w;
        if (kill_after > 0 && !killed && sent >= kill_after) {
            killed = true;
            ::kill(::getpid(), SIGINT);
        }
    }
    return false;
}

// The signal thread and the socket layer, once per process (before any
// other thread exists).
void start_layers() {
    static bool started = false;
    if (!started) {
        started = true;
        intr_start();
        (void)net_startup();
    }
}

class TransferTest : public ::testing::TestWithParam<Path> {
protected:
    static void SetUpTestSuite() { start_layers(); }

    void SetUp() override {
        char tmpl[] = "/tmp/xfertest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("ETC", dir_.c_str(), 1);
        xfer_settings.force_ring = GetParam() == Path::Ring;
        verbose = 1;
        hash = 0;
        sendport = 1;
        passivemode = PASSIVE_OFF;  // the scripts answer PORT
        crflag = 1;
        type = 3;
        std::strcpy(typename_, "binary");
        texttype = 10;
        debug = 0;
        code = 0;
        mflag = 1;
        saved_timeout_ = reply_timeout;
    }

    void TearDown() override {
        reply_timeout = saved_timeout_;
        lostpeer();
        cpend = 0;
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }

    // hookup takes the port in network order, while port() gives host order. A failed ASSERT
    // leaves just this helper, not the test that called it.
    void connect(const ScriptedFtpServer& s) {
        ASSERT_NE(hookup("127.0.0.1", htons(s.port())), nullptr);
        connected = 1;
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    void get(const char* remote, std::string local, const char* cmd = "RETR") {
        std::vector<char> buf(local.begin(), local.end());
        buf.push_back('\0');
        recvrequest(cmd, buf.data(), remote, "w");
    }

    std::string dir_;
    int saved_timeout_ = 0;
};

// Script steps up to the data connection: PORT, the transfer command and
// its preliminary reply; open_data then connects and returns the socket.
void to_preliminary(FtpPeer& p, const char* preliminary) {
    // EXPECT and not ASSERT: the script carries on and answers, so a wrong command shows as a
    // failure and the client is not left waiting for a reply.
    EXPECT_EQ(p.command().rfind("PORT ", 0), 0u);
    p.reply("200 PORT command successful.");
    p.command();
    p.reply(preliminary);
}

int open_data(FtpPeer& p, const char* preliminary) {
    to_preliminary(p, preliminary);
    return p.connect_data();
}

// Script steps for one plain RETR of `content` and one STOR into `got`.
void serve_retr(FtpPeer& p, const std::string& content) {
    int d = open_data(p, "150 Opening BINARY mode data connection.");
    // The close after this is the client's end of file, so it comes before the 226.
    send_all(d, content);
    ::close(d);
    p.reply("226 Transfer complete.");
}

void serve_stor(FtpPeer& p, std::string& got) {
    int d = open_data(p, "150 Ok to send data.");
    // Returns when the client closes the data connection, which is how a stream-mode STOR marks
    // the end of the file.
    got = recv_all(d);
    ::close(d);
    p.reply("226 Transfer complete.");
}

TEST_P(TransferTest, GetAndPutMoveTheBytesWithExactTranscripts) {
    // 3 MiB and 17 bytes, 3145745 in all, so the file does not end on a block boundary; the
    // statistics lines below must show that number.
    const std::string content = random_bytes(3 * 1048576 + 17);
    std::string stored;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        serve_retr(p, content);
        serve_stor(p, stored);
    });
    connect(srv);
    testing::internal::CaptureStdout();
    get("f.bin", path("f.bin"));
    int get_code = code;
    sendrequest("STOR", path("f.bin").c_str(), "g.bin");
    std::string out = testing::internal::GetCapturedStdout();
    // The script's thread fills stored, and that thread has ended once join() returns, so the
    // content is compared after this line.
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR f.bin\r\nPORT *\r\nSTOR g.bin\r\n");
    EXPECT_EQ(get_code, 226);
    EXPECT_EQ(code, 226);
    // A plain comparison inside EXPECT_TRUE keeps megabytes of binary out of the failure message.
    EXPECT_TRUE(read_file(path("f.bin")) == content);
    EXPECT_TRUE(stored == content);
    EXPECT_NE(out.find("3145745 bytes received in "), std::string::npos) << out;
    EXPECT_NE(out.find("3145745 bytes sent in "), std::string::npos) << out;
}

// A broken connection noted before the put (the control connection's, an
// earlier transfer's) is not this put's: it ends as usual, not aborted.
TEST_P(TransferTest, EarlierBreakDoesNotAbortTheNextPut) {
    const std::string content = random_bytes(100000, 3);
    write_file(path("p.bin"), content);
    std::string stored;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        serve_stor(p, stored);
    });
    connect(srv);
    net_note_broken();
    testing::internal::CaptureStdout();
    sendrequest("STOR", path("p.bin").c_str(), "p.bin");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nSTOR p.bin\r\n");
    EXPECT_EQ(code, 226);
    EXPECT_TRUE(stored == content);
    EXPECT_EQ(out.find("send aborted"), std::string::npos) << out;
}

TEST_P(TransferTest, GetToStandardOutput) {
    const std::string content = random_bytes(200000, 7);
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        serve_retr(p, content);
    });
    connect(srv);
    // Standard output is the file here, so the replies and statistics are turned off; one extra
    // line would break the exact comparison.
    verbose = 0;
    testing::internal::CaptureStdout();
    get("f.bin", "-");
    std::string out = testing::internal::GetCapturedStdout();
    srv.join();
    EXPECT_EQ(code, 226);
    EXPECT_TRUE(out == content) << out.size() << " bytes on standard output";
}

// The line ends of ASCII type go through the worker's stages on either
// setting: the fast path never takes them.
TEST_P(TransferTest, AsciiConvertsLineEndsBothWays) {
    std::string stored;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        // Only the CR directly before an LF goes: the CR CR LF after "two" keeps one CR, and the
        // CR between "lone" and "cr" stays.
        serve_retr(p, "one\r\ntwo\r\r\nlone\rcr\r\n");
        serve_stor(p, stored);
    });
    connect(srv);
    type = 1;
    get("t.txt", path("t.txt"));
    EXPECT_EQ(read_file(path("t.txt")), "one\ntwo\r\nlone\rcr\n");
    write_file(path("u.txt"), "a\nb\n\n");
    sendrequest("STOR", path("u.txt").c_str(), "u.txt");
    srv.join();
    EXPECT_EQ(stored, "a\r\nb\r\n\r\n");
}

// Text of n bytes in short lines, as a text file holds it.
std::string text_lines(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += i % 9 == 0 ? "\n" : "a line of text\n";
    s.resize(n);
    return s;
}

// One "#" per 8192 bytes of the file sent, the last for a partial block:
// in ASCII type too, however much longer its line ends make it on the wire.
TEST_P(TransferTest, HashMarksCountBlocksOfTheFile) {
    struct Case {
        size_t size;
        size_t marks;
    };
    for (int ascii : {0, 1}) {
        for (Case c : {Case{0, 0}, Case{1, 1}, Case{8191, 1}, Case{8192, 1}, Case{8193, 2}, Case{20000, 3},
                       Case{100000, 13}}) {
            SCOPED_TRACE(std::to_string(c.size) + (ascii ? " ascii" : " binary"));
            std::string stored;
            ScriptedFtpServer srv([&](FtpPeer& p) {
                p.reply("220 ready");
                serve_stor(p, stored);
            });
            connect(srv);
            hash = 1;
            type = ascii ? 1 : 3;
            const std::string content = ascii ? text_lines(c.size) : random_bytes(c.size, 3);
            write_file(path("h.bin"), content);
            testing::internal::CaptureStdout();
            sendrequest("STOR", path("h.bin").c_str(), "h.bin");
            std::string out = testing::internal::GetCapturedStdout();
            srv.join();
            lostpeer();
            EXPECT_EQ(std::count(out.begin(), out.end(), '#'), static_cast<long>(c.marks)) << out;
            size_t lfs = ascii ? static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) : 0;
            EXPECT_EQ(stored.size(), c.size + lfs);
        }
    }
}

// Receiving, too, marks every 8192 bytes moved, the last for a partial
// block, however the network cut the data; in ASCII type, 8192 bytes as
// they came.
TEST_P(TransferTest, HashMarksOnGet) {
    const size_t sizes[] = {0, 8193, 20000, 100000};
    for (int round = 0; round < 8; ++round) {
        const size_t size = sizes[round / 2];
        const int ascii = round % 2;
        SCOPED_TRACE(std::to_string(size) + (ascii ? " ascii" : " binary"));
        type = ascii ? 1 : 3;
        ScriptedFtpServer srv([&](FtpPeer& p) {
            p.reply("220 ready");
            int d = open_data(p, "150 Opening BINARY mode data connection.");
            // Small pieces with pauses: the network's cuts, not the file's.
            std::string content = ascii ? text_lines(size) : random_bytes(size, 5);
            for (size_t off = 0; off < content.size(); off += 1000) {
                send_all(d, std::string_view(content).substr(off, 1000));
                ::usleep(200);
            }
            ::close(d);
            p.reply("226 Transfer complete.");
        });
        connect(srv);
        hash = 1;
        testing::internal::CaptureStdout();
        get("h.bin", path("h.bin"));
        std::string out = testing::internal::GetCapturedStdout();
        srv.join();
        lostpeer();
        long marks = std::count(out.begin(), out.end(), '#');
        EXPECT_EQ(marks, static_cast<long>((size + 8191) / 8192)) << out;
    }
}

// A network that pauses mid-file: what came before the pause is in the
// file while the pause lasts, not held back until a whole block has come.
TEST_P(TransferTest, DataBeforeAPauseReachesTheFile) {
    const std::string content = random_bytes(40000, 9);
    const std::string local = path("pause.bin");
    bool seen = false;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Opening BINARY mode data connection.");
        // 20000 is two blocks of 8192 and 3616 bytes more, so the file reaches this size only if
        // the partial block is written during the pause.
        send_all(d, std::string_view(content).substr(0, 20000));
        // Up to 500 looks of 10 ms each. The rest is sent even when the size was never seen, so
        // the client's get still ends and the test can report.
        for (int k = 0; k < 500 && !seen; ++k) {
            struct stat st {};
            seen = ::stat(local.c_str(), &st) == 0 && st.st_size == 20000;
            if (!seen) ::usleep(10000);
        }
        send_all(d, std::string_view(content).substr(20000));
        ::close(d);
        p.reply("226 Transfer complete.");
    });
    connect(srv);
    get("pause.bin", local);
    srv.join();
    EXPECT_TRUE(seen) << "the 20000 bytes before the pause were not in the file within 5 s";
    EXPECT_EQ(read_file(local), content);
}

// Ctrl-C in the middle of a 1 GiB get: the abort sequence reaches the
// server, both replies are read, and the next get in the same session is
// byte-identical.
TEST_P(TransferTest, InterruptedGetSendsTheAbortSequence) {
    const std::string next = random_bytes(1 << 20, 11);
    bool aborted = false;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Opening BINARY mode data connection (1073741824 bytes).");
        // SIGINT goes out after 8 MiB, and the streaming stops when the abort shows on the control
        // connection.
        aborted = stream(p.ctl(), d, int64_t{1} << 30, 8 << 20, std::string(65536, 'z'));
        ::close(d);
        // An abort in mid-transfer gets two replies, 426 for the transfer and 226 for the ABOR. If
        // the client left one unread, the next get would take it for its own reply.
        if (p.command() == ABORT) {
            p.reply("426 Transfer aborted.");
            p.reply("226 Abort successful.");
        }
        serve_retr(p, next);
    });
    connect(srv);
    auto t0 = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    get("big.bin", path("big.bin"));
    std::string out = testing::internal::GetCapturedStdout();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(code, -1);
    EXPECT_LT(secs, 30.0) << "the interrupt took " << secs << " s";
    EXPECT_NE(out.find("bytes received in "), std::string::npos) << out;
    get("next.bin", path("next.bin"));
    EXPECT_EQ(code, 226);
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR big.bin\r\n" + ABORT + "\r\nPORT *\r\nRETR next.bin\r\n");
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(read_file(path("next.bin")) == next);
}

// The same with double-byte conversion, whose receive runs on the main
// thread alone (and, on the ring row, through the ring's worker): the key
// ends it as quickly, the abort sequence goes, and the session goes on.
TEST_P(TransferTest, InterruptedConvertedGetSendsTheAbortSequence) {
    const std::string next = random_bytes(1 << 20, 12);
    bool aborted = false;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Opening ASCII mode data connection (1073741824 bytes).");
        aborted = stream(p.ctl(), d, int64_t{1} << 30, 8 << 20, std::string(65535, 'z') + "\n");
        ::close(d);
        if (p.command() == ABORT) {
            p.reply("426 Transfer aborted.");
            p.reply("226 Abort successful.");
        }
        serve_retr(p, next);
    });
    connect(srv);
    type = 1;
    std::strcpy(typename_, "ascii");
    texttype = TT_EUC_JP;
    xfer_settings.ring_worker_always = GetParam() == Path::Ring;
    auto t0 = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    get("big.txt", path("big.txt"));
    std::string out = testing::internal::GetCapturedStdout();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    xfer_settings.ring_worker_always = false;
    EXPECT_EQ(code, -1);
    EXPECT_LT(secs, 30.0) << "the interrupt took " << secs << " s";
    EXPECT_NE(out.find("bytes received in "), std::string::npos) << out;
    const std::string got = read_file(path("big.txt"));
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got.find_first_not_of("z\n"), std::string::npos);
    type = 3;
    std::strcpy(typename_, "binary");
    texttype = TT_NONE;
    get("next.bin", path("next.bin"));
    EXPECT_EQ(code, 226);
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR big.txt\r\n" + ABORT + "\r\nPORT *\r\nRETR next.bin\r\n");
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(read_file(path("next.bin")) == next);
}

// Ctrl-C in the middle of a 1 GiB put: "send aborted", no ABOR (closing
// the data connection ends the server's receive), the next put identical.
TEST_P(TransferTest, InterruptedPutClosesTheDataConnection) {
    std::string stored;
    int64_t first = 0;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Ok to send data.");
        char b[65536];
        bool killed = false;
        // Reads to the end of the connection, so the script goes on only when the interrupted
        // client has closed it.
        for (ssize_t n; (n = ::recv(d, b, sizeof b, 0)) > 0;) {
            first += n;
            if (!killed && first >= (8 << 20)) {
                killed = true;
                ::kill(::getpid(), SIGINT);
            }
        }
        ::close(d);
        // The server sees an ordinary end of file and answers 226; this reply has to be read as
        // part of the aborted put, or the next one would be off by one.
        p.reply("226 Transfer complete.");
        serve_stor(p, stored);
    });
    connect(srv);
    int fd = ::open(path("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    // Sparse: 1 GiB long without taking the disk space.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    testing::internal::CaptureStdout();
    sendrequest("STOR", path("big.bin").c_str(), "big.bin");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, -1);
    EXPECT_NE(out.find("\nsend aborted\n"), std::string::npos) << out;
    const std::string next = random_bytes(1 << 20, 13);
    write_file(path("next.bin"), next);
    sendrequest("STOR", path("next.bin").c_str(), "next.bin");
    EXPECT_EQ(code, 226);
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nSTOR big.bin\r\nPORT *\r\nSTOR next.bin\r\n");
    // At least 8 MiB and less than the whole file proves that the interrupt struck in the middle
    // of the transfer.
    EXPECT_GE(first, 8 << 20);
    EXPECT_LT(first, int64_t{1} << 30);
    EXPECT_TRUE(stored == next);
}

// The server resets the data connection after 1 MiB of a RETR: "netin"
// reported, the server's reply read, the session goes on.
TEST_P(TransferTest, DataConnectionCutMidRetr) {
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Opening BINARY mode data connection.");
        send_all(d, random_bytes(1 << 20));
        // The reset goes out before the 426, and the client meets it as a read error, not as an
        // end of file that would make a cut file look complete.
        close_reset(d);
        p.reply("426 Connection closed; transfer aborted.");
        serve_retr(p, "after\n");
    });
    connect(srv);
    testing::internal::CaptureStderr();
    get("cut.bin", path("cut.bin"));
    std::string err = testing::internal::GetCapturedStderr();
    // A cut get keeps the server's reply code, whereas the cut put in the next test ends with -1.
    EXPECT_EQ(code, 426);
    EXPECT_NE(err.find("netin"), std::string::npos) << err;
    get("after.txt", path("after.txt"));
    EXPECT_EQ(code, 226);
    EXPECT_EQ(read_file(path("after.txt")), "after\n");
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR cut.bin\r\nPORT *\r\nRETR after.txt\r\n");
}

// The server resets the data connection after 1 MiB of a STOR: "netout",
// code -1, the reply read, the session goes on.
TEST_P(TransferTest, DataConnectionCutMidStor) {
    std::string stored;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Ok to send data.");
        char b[65536];
        size_t got = 0;
        while (got < (1 << 20)) {
            ssize_t n = ::recv(d, b, sizeof b, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close_reset(d);
        p.reply("426 Connection closed; transfer aborted.");
        serve_stor(p, stored);
    });
    connect(srv);
    // 32 MiB, far more than the 1 MiB the server reads, so the client is still sending when the
    // reset comes.
    write_file(path("cut.bin"), random_bytes(32 << 20));
    testing::internal::CaptureStdout();
    sendrequest("STOR", path("cut.bin").c_str(), "cut.bin");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, -1);
    EXPECT_NE(out.find("netout: "), std::string::npos) << out;
    EXPECT_NE(out.find("426 Connection closed; transfer aborted."), std::string::npos) << out;
    write_file(path("next.txt"), "next\n");
    sendrequest("STOR", path("next.txt").c_str(), "next.txt");
    EXPECT_EQ(code, 226);
    EXPECT_EQ(stored, "next\n");
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nSTOR cut.bin\r\nPORT *\r\nSTOR next.txt\r\n");
}

// A get of 64 MiB the client aborts: the server streams until the abort
// sequence comes, answers it, then serves after.txt. true when it came.
bool serve_until_abort(FtpPeer& p) {
    p.reply("220 ready");
    int d = open_data(p, "150 Opening BINARY mode data connection.");
    bool aborted = stream(p.ctl(), d, int64_t{64} << 20, 0, random_bytes(65536));
    ::close(d);
    if (p.command() == ABORT) {
        p.reply("426 Transfer aborted.");
        p.reply("226 Abort successful.");
    }
    serve_retr(p, "after\n");
    return aborted;
}

// A full disk (a 1 MiB tmpfs): "local disk full. aborted", the abort
// sequence, and the control connection still usable.
TEST_P(TransferTest, FullDiskAbortsTheReceive) {
    std::string small = path("small");
    ::mkdir(small.c_str(), 0755);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) NTK_SKIP_MISSING("mounting tmpfs needs root");
    bool aborted = false;
    ScriptedFtpServer srv([&](FtpPeer& p) { aborted = serve_until_abort(p); });
    connect(srv);
    testing::internal::CaptureStdout();
    get("large.bin", small + "/large.bin");
    std::string out = testing::internal::GetCapturedStdout();
    int full_code = code;
    get("after.txt", path("after.txt"));
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(full_code, -1);
    EXPECT_NE(out.find("local disk full. aborted\n"), std::string::npos) << out;
    EXPECT_EQ(code, 226);
    EXPECT_EQ(read_file(path("after.txt")), "after\n");
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR large.bin\r\n" + ABORT + "\r\nPORT *\r\nRETR after.txt\r\n");
    EXPECT_TRUE(aborted);
}

// A local file that fails (EIO) after its first MiB, through the system-
// call table: the file's writes (writev on the ring, splice on the fast
// path) or reads. Only regular files fail; sockets and pipes pass.
std::atomic<int64_t> g_file_left{0};
bool file_fails(int fd, size_t& n) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int64_t left = g_file_left.load();
    if (left <= 0) {
        errno = EIO;
        return true;
    }
    n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(n)));
    g_file_left -= static_cast<int64_t>(n);
    return false;
}
ssize_t failing_writev(int fd, const iovec* iov, int cnt) {
    size_t n = iov[0].iov_len;
    if (file_fails(fd, n)) return -1;
    if (n < iov[0].iov_len) return ntk::sys_ops_real.write(fd, iov[0].iov_base, n);
    return ntk::sys_ops_real.writev(fd, iov, cnt);
}
ssize_t failing_splice(int in, loff_t* ioff, int out, loff_t* ooff, size_t n, unsigned flags) {
    if (file_fails(out, n)) return -1;
    return ntk::sys_ops_real.splice(in, ioff, out, ooff, n, flags);
}
ssize_t failing_read(int fd, void* b, size_t n) {
    if (file_fails(fd, n)) return -1;
    return ntk::sys_ops_real.read(fd, b, n);
}

// A get whose file fails mid-way: the error in the user's words, the abort
// sequence (the server stops sending), code -1, the session goes on.
TEST_P(TransferTest, FailingLocalFileAbortsTheGet) {
    bool aborted = false;
    ScriptedFtpServer srv([&](FtpPeer& p) { aborted = serve_until_abort(p); });
    connect(srv);
    g_file_left = 1 << 20;
    ntk::sys_ops.writev = failing_writev;
    ntk::sys_ops.splice = failing_splice;
    testing::internal::CaptureStdout();
    get("big.bin", path("big.bin"));
    std::string out = testing::internal::GetCapturedStdout();
    int failed_code = code;
    ntk::sys_ops = ntk::sys_ops_real;
    get("after.txt", path("after.txt"));
    EXPECT_EQ(failed_code, -1);
    EXPECT_NE(out.find("local: " + path("big.bin") + ": " + std::strerror(EIO) + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("local disk full"), std::string::npos) << out;
    EXPECT_EQ(code, 226);
    EXPECT_EQ(read_file(path("after.txt")), "after\n");
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR big.bin\r\n" + ABORT + "\r\nPORT *\r\nRETR after.txt\r\n");
    EXPECT_TRUE(aborted);
}

// A put whose file cannot be read to its end: the error in the user's
// words and code -1, although the server stored what came. (The fast path
// reads the file inside sendfile: there it is a network error.)
TEST(RingPath, FailingLocalReadFailsThePut) {
    start_layers();
    char tmpl[] = "/tmp/xferread.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/p.bin";
    write_file(file, random_bytes(4 << 20, 29));
    std::string stored;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        serve_stor(p, stored);
    });
    ASSERT_NE(hookup("127.0.0.1", htons(srv.port())), nullptr);
    connected = 1;
    passivemode = PASSIVE_OFF;
    sendport = 1;
    type = 3;
    verbose = 1;
    xfer_settings.force_ring = true;
    g_file_left = 1 << 20;
    ntk::sys_ops.read = failing_read;
    testing::internal::CaptureStdout();
    sendrequest("STOR", file.c_str(), "p.bin");
    std::string out = testing::internal::GetCapturedStdout();
    ntk::sys_ops = ntk::sys_ops_real;
    xfer_settings.force_ring = false;
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nSTOR p.bin\r\n");
    lostpeer();
    (void)std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
    EXPECT_EQ(code, -1);
    EXPECT_NE(out.find("local: " + file + ": " + std::strerror(EIO) + "\n"), std::string::npos) << out;
    EXPECT_EQ(stored.size(), size_t{1} << 20);
}

// Files over 4 GiB: sparse, with random bytes at the end; counts and
// statistics in 64 bits.
TEST_P(TransferTest, FilesOverFourGiB) {
    // 4294971392, past what 32 bits can count: an offset cut to 32 bits would come out as 4096 and
    // miss the tail.
    constexpr int64_t HOLE = (int64_t{4} << 30) + 4096;
    const std::string tail = random_bytes(4096, 17);
    const int64_t total = HOLE + static_cast<int64_t>(tail.size());
    int64_t got = 0;
    std::string got_tail;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Ok to send data.");
        std::vector<char> b(1 << 20);
        for (ssize_t n; (n = ::recv(d, b.data(), b.size(), 0)) > 0;) {
            got += n;
            got_tail.append(b.data(), static_cast<size_t>(n));
            // Keeps a window of the last 4096 bytes, so more than 4 GiB can be checked without
            // being stored.
            if (got_tail.size() > tail.size()) got_tail.erase(0, got_tail.size() - tail.size());
        }
        ::close(d);
        p.reply("226 Transfer complete.");
    });
    connect(srv);
    int fd = ::open(path("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    // Writing past the end of an empty file leaves a hole before the tail, so the file takes
    // little disk space.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), HOLE), static_cast<ssize_t>(tail.size()));
    ::close(fd);
    testing::internal::CaptureStdout();
    sendrequest("STOR", path("huge.bin").c_str(), "huge.bin");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 226);
    EXPECT_EQ(got, total);
    EXPECT_TRUE(got_tail == tail);
    EXPECT_NE(out.find(std::to_string(total) + " bytes sent in "), std::string::npos) << out;
    // And back: the server sends the sparse file, the client writes it all.
    ScriptedFtpServer back([&](FtpPeer& p) {
        p.reply("220 ready");
        int d = open_data(p, "150 Opening BINARY mode data connection.");
        int in = ::open(path("huge.bin").c_str(), O_RDONLY);
        off_t off = 0;
        // sendfile advances off itself and moves at most about 2 GiB per call on Linux, so one
        // call cannot send the file.
        while (off < total && ::sendfile(d, in, &off, static_cast<size_t>(total - off)) > 0) {
        }
        ::close(in);
        ::close(d);
        p.reply("226 Transfer complete.");
    });
    lostpeer();
    connect(back);
    testing::internal::CaptureStdout();
    get("huge.bin", path("back.bin"));
    out = testing::internal::GetCapturedStdout();
    back.join();
    struct stat st {};
    ::stat(path("back.bin").c_str(), &st);
    std::string end(tail.size(), '\0');
    fd = ::open(path("back.bin").c_str(), O_RDONLY);
    // The same offset as in the source: together with the size this shows that nothing was dropped
    // or added before the tail.
    ASSERT_EQ(::pread(fd, end.data(), end.size(), HOLE), static_cast<ssize_t>(end.size()));
    ::close(fd);
    ::unlink(path("back.bin").c_str());
    EXPECT_EQ(code, 226);
    EXPECT_EQ(static_cast<int64_t>(st.st_size), total);
    EXPECT_TRUE(end == tail);
    EXPECT_NE(out.find(std::to_string(total) + " bytes received in "), std::string::npos) << out;
}

// After 150 the server closes the control connection and never connects:
// the wait for the data connection ends with the control connection, well
// before its time limit.
TEST_P(TransferTest, ControlClosedWhileWaitingForData) {
    for (const char* cmd : {"RETR", "STOR"}) {
        SCOPED_TRACE(cmd);
        ScriptedFtpServer srv([&](FtpPeer& p) {
            p.reply("220 ready");
            p.command();
            p.reply("200 PORT command successful.");
            p.command();
            p.reply("150 Opening BINARY mode data connection.");
            // Nothing connects to the data port, so the closing control connection is what has to
            // end the wait early.
            p.close_control();
        });
        connect(srv);
        // 20 s against the 10 s checked below: a client that only ran into its time limit would
        // fail.
        reply_timeout = 20;
        write_file(path("up.bin"), "data\n");
        auto t0 = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        if (std::strcmp(cmd, "RETR") == 0) {
            get("f.bin", path("f.bin"));
        } else {
            sendrequest("STOR", path("up.bin").c_str(), "up.bin");
        }
        std::string out = testing::internal::GetCapturedStdout();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        srv.join();
        reply_timeout = saved_timeout_;
        EXPECT_LT(secs, 10.0) << out;
        EXPECT_EQ(code, -1);
        EXPECT_EQ(connected, 0) << "the lost connection is closed";
        EXPECT_EQ(contconn, -1);
        EXPECT_NE(out.find("421 Service not available, remote server has closed connection"), std::string::npos) << out;
    }
}

// An error reply instead of a data connection ends the wait too.
TEST_P(TransferTest, ErrorReplyWhileWaitingForData) {
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        // to_preliminary and not open_data: the data connection is announced but never made.
        to_preliminary(p, "150 Opening BINARY mode data connection.");
        p.reply("425 Can't open data connection.");
        serve_retr(p, "after\n");
    });
    connect(srv);
    reply_timeout = 20;
    auto t0 = std::chrono::steady_clock::now();
    get("f.bin", path("f.bin"));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    reply_timeout = saved_timeout_;
    EXPECT_EQ(code, -1);
    EXPECT_LT(secs, 10.0);
    get("after.txt", path("after.txt"));
    EXPECT_EQ(code, 226);
    EXPECT_EQ(read_file(path("after.txt")), "after\n");
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR f.bin\r\nPORT *\r\nRETR after.txt\r\n");
}

// In active mode another host connects to the data port first: it is
// turned away (closed) and the server's own connection carries the file.
TEST_P(TransferTest, ThirdPartyDataConnectionRefused) {
    const std::string content = random_bytes(100000, 19);
    bool intruder_closed = false;
    bool server_connected = false;
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        to_preliminary(p, "150 Opening BINARY mode data connection.");
        // On Linux the whole 127 network is local, so the same process can come from a second
        // address. This connection is made first and so is the first one waiting for the client.
        int evil = p.connect_data("127.0.0.2");
        send_all(evil, "EVIL CONTENT\n");
        int d = p.connect_data();
        server_connected = d >= 0;
        if (d >= 0) {
            send_all(d, content);
            ::close(d);
        }
        char b[16];
        // Readable with nothing to recv means the client closed the connection; the wait of up to
        // 5 s allows for it doing so late.
        intruder_closed = evil >= 0 && readable(evil, 5000) && ::recv(evil, b, sizeof b, 0) <= 0;
        ::close(evil);
        p.reply("226 Transfer complete.");
    });
    connect(srv);
    testing::internal::CaptureStdout();
    get("f.bin", path("f.bin"));
    std::string out = testing::internal::GetCapturedStdout();
    srv.join();
    EXPECT_EQ(code, 226);
    EXPECT_TRUE(server_connected);
    EXPECT_TRUE(intruder_closed);
    EXPECT_TRUE(read_file(path("f.bin")) == content) << read_file(path("f.bin")).substr(0, 20);
    EXPECT_NE(out.find("Data connection from another host refused."), std::string::npos) << out;
}

// Nobody connects: the wait ends at its time limit.
TEST_P(TransferTest, DataWaitEndsAtItsTimeLimit) {
    ScriptedFtpServer srv([&](FtpPeer& p) {
        p.reply("220 ready");
        to_preliminary(p, "150 Opening BINARY mode data connection.");
        // No data had moved, so a single 226 answers the abort, unlike the two replies after a
        // transfer cut off midway.
        if (p.command() == ABORT) p.reply("226 Abort successful.");
    });
    connect(srv);
    reply_timeout = 1;
    testing::internal::CaptureStdout();
    get("f.bin", path("f.bin"));
    std::string out = testing::internal::GetCapturedStdout();
    reply_timeout = saved_timeout_;
    EXPECT_EQ(code, -1);
    EXPECT_NE(out.find("No data connection from the server within 1 seconds."), std::string::npos) << out;
    EXPECT_EQ(normalized(srv.join()), "PORT *\r\nRETR f.bin\r\n" + ABORT + "\r\n");
}

// A listing in binary is received in ASCII type and the type is set back
// afterwards, quietly. Under a double-byte text type the conversion stays
// as it was, and the type is named as `type` names it: binary when the
// server took TYPE I again, the text type's name (ascii, euc, jis) when it
// refused and stayed in ASCII.
TEST_P(TransferTest, ListingInBinaryLeavesTheTypeNamedAsTheServerHasIt) {
    struct Case {
        int texttype;
        const char* restore_reply;
        int type;
        const char* name;
    };
    const Case cases[] = {
        {10, "200 Switching to Binary mode.", 3, "binary"},
        {11, "200 Switching to Binary mode.", 3, "binary"},
        {15, "200 Switching to Binary mode.", 3, "binary"},
        {10, "504 Command not implemented for that parameter.", 1, "ascii"},
        {11, "504 Command not implemented for that parameter.", 1, "euc"},
        {15, "504 Command not implemented for that parameter.", 1, "jis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texttype) + " " + c.restore_reply);
        ScriptedFtpServer srv([&](FtpPeer& p) {
            p.reply("220 ready");
            EXPECT_EQ(p.command().rfind("PORT ", 0), 0u);
            p.reply("200 PORT command successful.");
            EXPECT_EQ(p.command(), "TYPE A");
            p.reply("200 Switching to ASCII mode.");
            EXPECT_EQ(p.command(), "NLST");
            p.reply("150 Here comes the directory listing.");
            int d = p.connect_data();
            send_all(d, "a.txt\r\nb.txt\r\n");
            ::close(d);
            p.reply("226 Directory send OK.");
            EXPECT_EQ(p.command(), "TYPE I");
            p.reply(c.restore_reply);
        });
        connect(srv);
        type = 3;
        std::strcpy(typename_, "binary");
        texttype = c.texttype;
        testing::internal::CaptureStdout();
        get(nullptr, path("list.txt"), "NLST");
        std::string out = testing::internal::GetCapturedStdout();
        srv.join();
        lostpeer();
        EXPECT_EQ(read_file(path("list.txt")), "a.txt\nb.txt\n");
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(typename_, c.name);
        EXPECT_EQ(texttype, c.texttype);
        EXPECT_EQ(out.find("Switching"), std::string::npos) << out;
    }
    texttype = 10;
}

// A put whose connection can no longer send (EPIPE): sendfile raises
// SIGPIPE, which must not end the program; the transfer ends as a network
// error.
TEST(FastPath, BrokenConnectionIsAnErrorNotASignal) {
    char tmpl[] = "/tmp/xferpipe.XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::unlink(tmpl);
    std::string bytes = random_bytes(1 << 20);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ::shutdown(sv[0], SHUT_WR);
    Transfer t;
    t.dir = XferDir::Send;
    t.fd = fd;
    t.own_fd = true;
    t.regular = true;
    t.size = static_cast<int64_t>(bytes.size());
    t.sock = sv[0];
    signal(SIGPIPE, SIG_DFL);
    xfer_settings.force_ring = false;
    xfer_pump(t);
    EXPECT_TRUE(t.fast);
    EXPECT_EQ(t.end, XferEnd::NetError);
    EXPECT_EQ(t.bytes, 0);
    ::close(sv[0]);
    ::close(sv[1]);
}

// Every TEST_P runs twice, and the suffix fast or ring in the test name tells which path failed.
INSTANTIATE_TEST_SUITE_P(Paths, TransferTest, ::testing::Values(Path::Fast, Path::Ring),
                         [](const auto& info) { return info.param == Path::Fast ? "fast" : "ring"; });
}  // namespace
