/*
 * Checks how a command line is split into words and how a typed word is matched to a command.
 * split() gives tokenize() fixed arrays, then copies the words out before those arrays go away, so
 * the tests compare plain strings. Its altarg is the rest of the line from an offset the tokenizer
 * reports. The lookup test runs against the real command table.
 */
#include "ftp/tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/ftp_var.h"

namespace {
struct Split {
    TokResult result;
    std::vector<std::string> words;
    std::string altarg;  // "<null>" when none
};

Split split(const std::string& line, size_t maxargs = 20) {
    char* argv[20];
    char buf[200];
    Tokens t{argv, maxargs, buf, sizeof buf};
    Split s;
    s.result = tokenize(line, t);
    for (int i = 0; i < t.argc; ++i) s.words.emplace_back(argv[i]);
    // The list ends with a null pointer, which takes one of the maxargs slots: 20 slots hold at
    // most 19 words.
    EXPECT_EQ(argv[t.argc], nullptr);
    // The offset points into the line as typed, so quotes and double blanks survive: for put "my
    // file" x the rest starts at the opening quote.
    s.altarg = t.altarg < 0 ? "<null>" : line.substr(static_cast<size_t>(t.altarg));
    return s;
}

struct Row {
    const char* name;
    std::string line;
    std::vector<std::string> words;
    std::string altarg;
};

TEST(Tokenizer, Table) {
    const Row rows[] = {
        {"bang word", "!dir", {"!", "dir"}, "dir"},
        {"bang alone", "!", {"!"}, "<null>"},
        {"dollar macro", "$ init x", {"$", "init", "x"}, "init x"},
        {"quoted blank", "put \"my file\" x", {"put", "my file", "x"}, "\"my file\" x"},
        {"quotes inside", "a\"b\"c", {"abc"}, "<null>"},
        {"empty quotes", "get \"\" x", {"get", "x"}, "\"\" x"},
        {"tabs", "\tls\t\tdir ", {"ls", "dir"}, "dir "},
        {"backslash ordinary", "put c:\\dos\\f", {"put", "c:\\dos\\f"}, "c:\\dos\\f"},
        {"blanks only", "   ", {}, "<null>"},
        {"unclosed quote", "put \"a b", {"put", "a b"}, "\"a b"},
        {"bang later is a word", "quote !x", {"quote", "!x"}, "!x"},
        {"rest as typed", "quote site  umask 022", {"quote", "site", "umask", "022"}, "site  umask 022"},
    };
    for (const Row& r : rows) {
        Split s = split(r.line);
        EXPECT_EQ(s.result, TokResult::Ok) << r.name;
        EXPECT_EQ(s.words, r.words) << r.name;
        EXPECT_EQ(s.altarg, r.altarg) << r.name;
    }
}

TEST(Tokenizer, NineteenWordsFitTwentyAreRefused) {
    std::string nineteen, twenty;
    for (int i = 0; i < 19; ++i) nineteen += "w ";
    twenty = nineteen + "w";
    EXPECT_EQ(split(nineteen).result, TokResult::Ok);
    EXPECT_EQ(split(nineteen).words.size(), 19u);
    EXPECT_EQ(split(twenty).result, TokResult::TooMany);
}

TEST(Tokenizer, LongestLineFitsTheTokenBuffer) {
    // 199 characters and the closing NUL fill the 200-byte buffer exactly.
    std::string l(199, 'x');
    Split s = split(l);
    ASSERT_EQ(s.words.size(), 1u);
    EXPECT_EQ(s.words[0].size(), 199u);
}

TEST(CommandLookup, PrefixesAndExactNames) {
    // An exact name wins over longer names that it begins: cd is found although cdup starts with
    // it, while c alone is ambiguous.
    struct {
        const char* word;
        const char* expect;  // name, "AMBIGUOUS" or "NONE"
    } rows[] = {
        {"d", "AMBIGUOUS"},  {"di", "AMBIGUOUS"}, {"dis", "disconnect"}, {"?", "?"},
        {"cd", "cd"},        {"c", "AMBIGUOUS"},  {"cdu", "cdup"},       {"mp", "mput"},
        {"xyz", "NONE"},     {"!", "!"},          {"sen", "AMBIGUOUS"},  {"send", "send"},
        {"r", "AMBIGUOUS"},  {"ren", "rename"},   {"bye", "bye"},        {"$", "$"},
    };
    for (const auto& r : rows) {
        const cmd* c = getcmd(r.word);
        // AMBIGUOUS and null are answers, not entries to read from, so both are ruled out before
        // c_name is used.
        std::string got = c == AMBIGUOUS ? "AMBIGUOUS" : c == nullptr ? "NONE" : c->c_name;
        EXPECT_EQ(got, r.expect) << r.word;
    }
    EXPECT_EQ(getcmd("?")->c_handler, help);
    EXPECT_EQ(getcmd("dis")->c_handler, disconnect);
    // The table ends with its all-null entry.
    EXPECT_EQ(cmdtab[NCMDS].c_name, nullptr);
}
}  // namespace
