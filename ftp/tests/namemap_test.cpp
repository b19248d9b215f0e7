#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/namemap.h"

namespace {
std::string trans(const char* name, const char* in, const char* out) {
    char buf[MAPSIZE];
    name_trans(name, in, out, buf, sizeof buf);
    return buf;
}

TEST(Ntrans, Table) {
    struct {
        const char* in;
        const char* out;
        const char* name;
        const char* want;
    } rows[] = {
        {"abc", "xy", "cab.c", "xy."},    // c deleted (no partner), a->x, b->y
        {"abc", "xyz", "Abc", "xyz"},     // an upper-case name letter matches its stored lower form
        {"abc", "xyz", "abc", "xyz"},
        {"abc", "", "AaBbCcd", "d"},      // one argument: deletes, either case
        {"ABC", "xyz", "abc", "abc"},     // raw upper-case in-characters (ntrans stores lower
                                          // case) match only themselves
        {"._", "-", "a.b_c", "a-bc"},
        {"", "", "same", "same"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(trans(r.name, r.in, r.out), r.want) << r.in << " " << r.out << " " << r.name;
    }
}

TEST(Ntrans, CommandStoresLowerCaseAndCountsUp) {
    char c0[] = "ntrans", a1[] = "ABC", a2[] = "xyz";
    char* argv[] = {c0, a1, a2, nullptr};
    ntflag = 0;
    setntrans(3, argv);
    EXPECT_STREQ(ntin, "abc");
    EXPECT_STREQ(ntout, "xyz");
    EXPECT_EQ(ntflag, 1);
    EXPECT_EQ(code, 1);
    EXPECT_STREQ(dotrans("Abc"), "xyz");
    setntrans(2, argv);
    EXPECT_EQ(ntflag, 2);
    EXPECT_STREQ(ntout, "");
    char* off[] = {c0, nullptr};
    testing::internal::CaptureStdout();
    setntrans(1, off);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ntrans off.\n");
    EXPECT_EQ(ntflag, 0);
    // Over-long in/out strings keep 32 characters.
    std::string longer(40, 'q');
    std::vector<char> w(longer.begin(), longer.end());
    w.push_back('\0');
    char* lv[] = {c0, w.data(), w.data(), nullptr};
    setntrans(3, lv);
    EXPECT_EQ(std::strlen(ntin), 32u);
    EXPECT_EQ(std::strlen(ntout), 32u);
    ntflag = 0;
}

TEST(Ntrans, NeverLengthensAName) {
    std::mt19937 rng(12);
    const std::string alphabet = "abcABC._-xyz";
    auto word = [&](size_t maxlen) {
        std::string s;
        size_t n = rng() % (maxlen + 1);
        for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 5000; ++i) {
        std::string in = word(32), out = word(32), name = word(60);
        EXPECT_LE(trans(name.c_str(), in.c_str(), out.c_str()).size(), name.size()) << in << "|" << out << "|" << name;
    }
}

struct MapRow {
    const char* in;
    const char* out;
    const char* name;
    const char* want;  // what domap hands back (the name itself when nothing is mapped)
};

TEST(Nmap, Table) {
    MapRow rows[] = {
        {"$1.$2", "$2.$1", "file.txt", "txt.file"},
        {"$1.$2", "[$2,none].$1", "README", "none.README"},
        {"$1.$2", "[$2,none].$1", "read.me", "me.read"},
        {"$1", "$1$1", "abc", "abcabc"},
        {"$1", "$2", "abc", "abc"},                 // yields nothing: the name stays
        {"$1", "$0.bak", "abc", "abc.bak"},
        {"$1.$2.$3", "$3_$2_$1", "a.b.c", "c_b_a"},
        {"$1.$2", "[$3,$2,x]", "a.b", "b"},          // first set token wins
        {"$1.$2", "[$3,$4]-", "a.b", "-"},            // no alternative yields
        {"$1.$2", "[$3z,q]", "a.b", "z"},             // unset token then text: the rest is text
        {"$1.$2", "[,q]", "a.b", "a.b"},              // an empty text alternative yields nothing
        {"x$1", "$1", "yabc", "yabc"},                // mismatch before any token: nothing to map
        {"$1.x$2", "$1-$2", "ab.yc", "ab-"},          // a token recorded before the mismatch stays
        {"\\$$1", "$1", "$abc", "abc"},               // escaped $ in the input template
        {"$1", "\\$$1\\", "abc", "$abc"},             // escaped $ and a trailing backslash
        {"$1", "$x$1", "abc", "$xabc"},               // $ not before a digit is literal
        {"$1", "[\\,a,b]x", "abc", "x"},             // a backslash cannot protect a comma
        {"$1", "[$1\\],x]y", "abc", "abcy"},          // but it protects a bracket while skipping
        {"$1.$2", "$2.$1", "noext", ".noext"},
    };
    for (const auto& r : rows) {
        std::snprintf(mapin, sizeof mapin, "%s", r.in);
        std::snprintf(mapout, sizeof mapout, "%s", r.out);
        EXPECT_STREQ(domap(r.name), r.want) << r.in << " -> " << r.out << " on " << r.name;
    }
}

TEST(Nmap, UnbalancedAndOverlongResultsLeaveTheName) {
    char buf[MAPSIZE];
    testing::internal::CaptureStdout();
    EXPECT_EQ(name_map("abc", "$1", "[$1,x", buf, sizeof buf), MapResult::Unbalanced);
    EXPECT_EQ(name_map("abc", "$1", "[x", buf, sizeof buf), MapResult::Unbalanced);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "nmap: unbalanced brackets\nnmap: unbalanced brackets\n");
    std::string name(200, 'n');
    EXPECT_EQ(name_map(name.c_str(), "$1", "$1$1", buf, sizeof buf), MapResult::TooLong);
    std::snprintf(mapin, sizeof mapin, "$1");
    std::snprintf(mapout, sizeof mapout, "$1$1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(domap(name.c_str()), name.c_str());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("nmap: mapped name longer than 259"), std::string::npos);
    // A result filling the buffer exactly fits.
    std::string half(129, 'h');
    EXPECT_EQ(name_map(half.c_str(), "$1", "$1$1\\x", buf, sizeof buf), MapResult::Mapped);
    EXPECT_EQ(std::strlen(buf), 259u);
}

// The templates come from the line as typed: quotes stay, the rest of the
// line (blanks included) is the output template, tabs separate too.
TEST(Nmap, CommandCutsTemplatesFromTheLine) {
    struct {
        const char* line;
        const char* in;
        const char* out;
    } rows[] = {
        {"nmap $1.$2 $2 $1", "$1.$2", "$2 $1"},
        {"nmap \"$1\" $1", "\"$1\"", "$1"},
        {"nmap\t$1\t\t$1.x", "$1", "$1.x"},
    };
    for (const auto& r : rows) {
        std::snprintf(line, sizeof line, "%s", r.line);
        makeargv();
        setnmap(margc, margv);
        EXPECT_EQ(mapflag, 1);
        EXPECT_STREQ(mapin, r.in) << r.line;
        EXPECT_STREQ(mapout, r.out) << r.line;
    }
    std::snprintf(line, sizeof line, "nmap");
    makeargv();
    testing::internal::CaptureStdout();
    setnmap(margc, margv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nmap off.\n");
    EXPECT_EQ(mapflag, 0);
}
}  // namespace
