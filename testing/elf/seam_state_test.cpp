// One socket service per process: telnet and a C program linking only
// libhostres load one copy of the platform state, and a lookup through
// telnet's resolver seam and one through libhostres from C leave their
// socket error in the same per-thread place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sock.h"
#include "telnet/session/net_seam.h"
#include "testing/elf/c_lookup.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Lines of text that name what.
int count_lines(const std::string& text, std::string_view what) {
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start).find(what) != std::string_view::npos) ++n;
        start = end + 1;
    }
    return n;
}

// ETC holding only a resolv file that names a loopback address with no
// server: every stream query is refused at once.
class RefusingEtc : public ::testing::Environment {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/ntk_seam_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir + "/resolv") << "nameserver 127.53.77.1\n";
        ::setenv("ETC", dir.c_str(), 1);
        c_use_streams();
    }
    void TearDown() override {
        std::remove((dir + "/resolv").c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
};

TEST(OneSocketService, LddShowsOneCopyOfThePlatformState) {
    for (const char* program : {NTK_TELNET_PATH, NTK_C_PROBE_PATH}) {
        const std::string ldd = run(std::string("ldd ") + program);
        ASSERT_NE(ldd.find("libhostres.so.1"), std::string::npos) << ldd;
        EXPECT_EQ(count_lines(ldd, "libntksys.so.1"), 1) << program << "\n" << ldd;
        // The state has no other home: not in the program itself either.
        const std::string own = run(std::string("nm -C --defined-only ") + program);
        EXPECT_EQ(own.find("sockcore::sock_error()"), std::string::npos) << program;
    }
}

TEST(OneSocketService, SeamAndCLookupShareThePerThreadError) {
    std::string official;
    std::vector<uint32_t> addresses;
    sockcore::sock_set_error(0);
    ASSERT_FALSE(net_gethostbyname("probe.seam.example", &official, &addresses));
    const int seam_error = sockcore::sock_error();
    EXPECT_EQ(seam_error, sockcore::SOCK_ECONNREFUSED);

    sockcore::sock_set_error(0);
    int h_error = 0, c_error = 0;
    ASSERT_EQ(c_lookup("probe.seam.example", &h_error, &c_error), 0);
    EXPECT_EQ(c_error, seam_error);
    // What C wrote, the program reads, and the other way round.
    EXPECT_EQ(sockcore::sock_error(), c_error);
    sockcore::sock_set_error(12345);
    EXPECT_EQ(c_socket_error(), 12345);

    // Another thread has an error of its own.
    int other = -1;
    std::thread([&] { other = sockcore::sock_error(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(sockcore::sock_error(), 12345);
}

TEST(OneSocketService, CProgramSeesTheSameErrorAlone) {
    const std::string out = run(std::string(NTK_C_PROBE_PATH) + " probe.seam.example");
    // Alone, libhostres finds the service it was linked with.
    int found = -1, h_error = -1, sock_error = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d", &found, &h_error, &sock_error), 3) << out;
    EXPECT_EQ(found, 0);
    EXPECT_EQ(sock_error, sockcore::SOCK_ECONNREFUSED);
}

const auto* const kEtc = ::testing::AddGlobalTestEnvironment(new RefusingEtc);

}  // namespace
