// A GoogleTest case whose dependency is missing: skipped on a developer's
// machine, with the reason noted for the end of scripts/test; failed in CI
// (CI=true), where scripts/install-deps installs every dependency.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ntk_testing {

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

inline void note_skip(const std::string& reason) {
    const char* log = std::getenv("NTKIT_SKIP_LOG");
    if (!log || !*log) return;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s.%s: %s\n", t ? t->test_suite_name() : "?", t ? t->name() : "?", reason.c_str());
        std::fclose(f);
    }
}

}  // namespace ntk_testing

#define NTK_SKIP_MISSING(reason)                                              \
    do {                                                                      \
        const std::string ntk_skip_reason_ = (reason);                        \
        if (::ntk_testing::in_ci()) FAIL() << "missing test dependency: " << ntk_skip_reason_; \
        ::ntk_testing::note_skip(ntk_skip_reason_);                           \
        GTEST_SKIP() << ntk_skip_reason_;                                     \
    } while (0)
