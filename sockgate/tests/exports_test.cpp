// The shared library's export table: every name at its ordinal, found by
// name and by ordinal alike, and nothing else of the library exported.
#include "sockgate/sockgate.h"
#include "sockgate/tests/sg_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Export {
    int ordinal;
    const char* name;
};

constexpr Export kTable[] = {
    {1, "RACCEPT"}, {2, "RBIND"}, {3, "RCONNECT"}, {4, "RGETSOCKNAME"}, {5, "RLISTEN"},
    {6, "RGETHOSTBYNAME"},
};

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dlopen(SOCKGATE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (lib_) dlclose(lib_);
    }
    void* lib_ = nullptr;
};

TEST_F(Exports, EachNameSitsAtItsOrdinal) {
    auto* ordinals = static_cast<const void* const*>(dlsym(lib_, "SOCKGATE_ORDINALS"));
    ASSERT_NE(ordinals, nullptr);
    EXPECT_EQ(ordinals[0], nullptr);
    for (const auto& e : kTable) {
        void* by_name = dlsym(lib_, e.name);
        ASSERT_NE(by_name, nullptr) << e.name;
        EXPECT_EQ(ordinals[e.ordinal], by_name) << e.name;
    }
}

// Nothing else of this library is exported (names the resolver library
// exports itself may still be found through it).
TEST_F(Exports, InternalsStayHidden) {
    for (const char* name : {"_ZN8sockgate11socks_stateE", "_ZN8sockgate9SOCKSinitEv",
                             "_ZN8sockgate11check_cconfERK11sockaddr_inS2_",
                             "_ZN8sockgate8RconnectEiPK8sockaddri", "_ZN3ntk7sys_opsE",
                             "_ZN3ntk8etc_pathB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE"}) {
        void* p = dlsym(lib_, name);
        Dl_info info{};
        if (p && dladdr(p, &info) && info.dli_fname) {
            EXPECT_EQ(std::strstr(info.dli_fname, "libsockgate"), nullptr) << name;
        }
    }
}

// A caller reads the reason for a failed RCONNECT with its own
// sock_error(): the library must set that same per-thread number.
TEST(LinkedLibrary, CallerSeesTheSocketErrorTheLibrarySet) {
    sgtest::TempDir etc;
    sgtest::set_socks_env(etc, 1080, nullptr);
    etc.write("socks.cfg", "deny 0.0.0.0 0.0.0.0\n");
    int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dst = sgtest::inet("192.0.2.1", 80);
    sockcore::sock_set_error(0);
    EXPECT_EQ(RCONNECT(s, sgtest::sa(dst), sizeof dst), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
    sockcore::sock_close(s);
}

}  // namespace
