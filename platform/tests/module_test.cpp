// Loading the code page modules built here and reading their resources.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

std::string module_dir() { return NTK_MODULE_BUILD_DIR; }

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("NTKIT_MODULES", module_dir().c_str(), 1); }
    void TearDown() override { unsetenv("NTKIT_MODULES"); }
};

// Undo the pair exchange of a resource into its 128-entry table.
std::array<uint8_t, 128> table(const ntk::Module& m, unsigned id) {
    std::array<uint8_t, 128> raw{}, t{};
    EXPECT_EQ(ntk::module_read_resource(m, 9, id, raw.data(), raw.size()), 128);
    for (int k = 0; k < 64; ++k) {
        t[2 * k] = raw[2 * k + 1];
        t[2 * k + 1] = raw[2 * k];
    }
    return t;
}

TEST_F(ModuleTest, Latin1TablesMatchCp850) {
    ntk::Module m = ntk::module_load("LATIN1");  // names match without case
    ASSERT_TRUE(m);
    auto display = table(m, 301), keys = table(m, 302);
    struct Row { uint8_t host, console; } rows[] = {
        {0xE9, 0x82}, {0xC4, 0x8E}, {0xFC, 0x81}, {0xA3, 0x9C}, {0xDF, 0xE1}, {0xA4, 0xCF}, {0xFF, 0x98},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(display[r.host - 0x80], r.console) << std::hex << int(r.host);
        EXPECT_EQ(keys[r.console - 0x80], r.host) << std::hex << int(r.console);
    }
    EXPECT_EQ(display[0x85 - 0x80], 0);  // C1 controls are not shown
    EXPECT_EQ(keys[0xC4 - 0x80], 0);     // a box line has no Latin-1 form: sent unchanged
}

TEST_F(ModuleTest, Latin9DiffersWhereIso885915Does) {
    ntk::Module m = ntk::module_load("latin9");
    ASSERT_TRUE(m);
    auto display = table(m, 301), keys = table(m, 302);
    EXPECT_EQ(display[0xE9 - 0x80], 0x82);
    EXPECT_EQ(display[0xA4 - 0x80], 0x20);  // the euro sign is not in CP850
    EXPECT_EQ(keys[0xCF - 0x80], 0);        // and CP850's currency sign not in Latin-9
    EXPECT_EQ(display[0xA6 - 0x80], 0x20);  // S caron
}

TEST_F(ModuleTest, MissingModulesAndResources) {
    EXPECT_FALSE(ntk::module_load("nosuchmodule"));
    EXPECT_FALSE(ntk::module_load(""));
    unsetenv("NTKIT_MODULES");
    // A bare name is not looked up in the current directory.
    EXPECT_FALSE(ntk::module_load("latin1"));
    ntk::Module byPath = ntk::module_load(module_dir() + "/latin1.so");
    ASSERT_TRUE(byPath);
    uint8_t buf[128];
    EXPECT_EQ(ntk::module_read_resource(byPath, 9, 303, buf, sizeof buf), -1);
    EXPECT_EQ(ntk::module_read_resource(byPath, 9, 301, buf, 10), 10);
    ntk::Module moved = std::move(byPath);
    EXPECT_FALSE(byPath);
    EXPECT_TRUE(moved);
}

}  // namespace
