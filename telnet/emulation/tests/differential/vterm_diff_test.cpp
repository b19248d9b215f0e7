// Seeded random streams over the common subset, fed to this emulator and
// to libvterm on 80 x 24 and 132 x 24 screens: every stream must leave the
// same cursor after each token and the same cells at its end.
#include "telnet/emulation/tests/differential/vterm_diff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

namespace {

// Streams per row and screen width; VTERM_DIFF_STREAMS overrides (longer
// local runs).
int stream_count() {
    const char* env = std::getenv("VTERM_DIFF_STREAMS");
    // An empty variable counts as unset, so both cases give the default of 1000.
    return env && *env ? std::atoi(env) : 1000;
}

std::string difference_table() {
    std::string out = "Part-defined differences left out of the streams:\n";
    for (size_t i = 0; i < vdiff::kDifferenceCount; ++i)
        out += std::string("  ") + vdiff::kDifferences[i].name + ": " + vdiff::kDifferences[i].reason + "\n";
    return out;
}

using Case = std::tuple<vdiff::Row, int>;

class VtermDifferential : public ::testing::TestWithParam<Case> {};

TEST_P(VtermDifferential, SeededStreamsDrawTheSameScreen) {
    const auto [row, columns] = GetParam();
    const int streams = stream_count();
    int failures = 0;
    for (int seed = 1; seed <= streams && failures < 3; ++seed) {
        // The width is part of the seed, so the two widths draw different streams; the row is not,
        // so the three rows start from the same generator state. Seed 1 at 80 columns gives
        // 1000083.
        vdiff::SeededChoices choices(static_cast<uint64_t>(seed) * 1000003u + static_cast<uint64_t>(columns));
        // Lengths run from 1 to 60 tokens: seed 59 gives 60, seed 60 starts again at 1.
        const vdiff::Result r = vdiff::run_stream(row, 24, columns, choices, 1 + seed % 60);
        if (r.equal) continue;
        ++failures;
        // Shortening replays the stream repeatedly, which is why the loop ends after three
        // failures.
        const std::vector<vdiff::Token> shortest = vdiff::minimise(row, 24, columns, r.tokens);
        // The message in r describes the long stream, so the shortened one is replayed to get a
        // message that matches the bytes printed below.
        const vdiff::Result again = vdiff::replay(row, 24, columns, shortest);
        std::string subject, reference;
        for (const vdiff::Token& t : shortest) {
            subject += t.subject;
            reference += t.reference;
        }
        std::string tokens;
        for (const vdiff::Token& t : r.tokens)
            tokens += " | " + vdiff::escaped(t.subject) +
                      (t.reference == t.subject ? "" : " (libvterm: " + vdiff::escaped(t.reference) + ")");
        ADD_FAILURE() << "seed " << seed << ": " << r.difference << "\ntokens:" << tokens << "\na shorter stream, tokens left out (each kept as first built): "
                      << again.difference << "\n  emulator: \"" << vdiff::escaped(subject)
                      << "\"\n  libvterm: \"" << vdiff::escaped(reference) << "\"\n"
                      << (failures == 1 ? difference_table() : "");
    }
}

// googletest takes letters, digits and underscores in a case name, which gives names such as
// vt220_80.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const auto [row, columns] = info.param;
    const char* name = row == vdiff::Row::ansi ? "ansi" : row == vdiff::Row::vt100 ? "vt100" : "vt220";
    return std::string(name) + "_" + std::to_string(columns);
}

// Three rows times two widths make six cases.
INSTANTIATE_TEST_SUITE_P(Rows, VtermDifferential,
                         ::testing::Combine(::testing::Values(vdiff::Row::vt220, vdiff::Row::ansi, vdiff::Row::vt100),
                                            ::testing::Values(80, 132)),
                         case_name);

}  // namespace
