/*
 * Checks the line-end conversions in both directions: CR LF to LF on receipt, LF to CR LF on
 * sending. to_lf() feeds a stream block by block through one CrlfState, because a CR at the end of
 * a block cannot be judged until the next byte comes, and flushes the state at the end. The tests
 * use it with fixed rows, random streams and a full round trip.
 */
#include "ftp/textconv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
std::string to_lf(const std::vector<std::string>& blocks) {
    CrlfState st;
    std::string out;
    for (const std::string& b : blocks) {
        std::vector<char> buf(b.begin(), b.end());
        // One byte more than the block: a CR held from the previous block may come out ahead of
        // it, as when a block ending in CR is followed by "b" and the second call yields two
        // bytes.
        buf.resize(b.size() + 1);
        size_t n = crlf_to_lf(st, buf.data(), b.size());
        out.append(buf.data(), n);
    }
    char tail[1];
    out.append(tail, crlf_flush(st, tail));
    return out;
}

TEST(LineEnds, ReceiveTable) {
    struct {
        const char* name;
        std::vector<std::string> blocks;
        std::string expect;
    } rows[] = {
        {"plain", {"a\r\nb\r\n"}, "a\nb\n"},
        {"lone CR kept", {"a\rb\r\n"}, "a\rb\n"},
        {"CR LF split", {"a\r", "\nb"}, "a\nb"},
        {"CR at end of block, no LF", {"a\r", "b"}, "a\rb"},
        {"CR at very end", {"a\r"}, "a\r"},
        {"CR CR LF", {"a\r\r\n"}, "a\r\n"},
        {"CR CR split", {"a\r", "\r", "\n"}, "a\r\n"},
        {"empty block between", {"a\r", "", "\n"}, "a\n"},
        {"bare LF unchanged", {"a\nb"}, "a\nb"},
    };
    for (const auto& r : rows) EXPECT_EQ(to_lf(r.blocks), r.expect) << r.name;
}

// Dense CR, LF and other bytes cut into blocks of random sizes, against a
// byte-at-a-time reading of the rule over the whole stream.
TEST(LineEnds, RandomStreamsMatchTheByteRule) {
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', '\r', 'b'};
    for (int round = 0; round < 2000; ++round) {
        std::string wire(rng() % 300, 'x');
        // Even rounds draw from CR, LF and a alone, which makes pairs and runs of CR frequent; odd
        // rounds use all five entries.
        for (char& c : wire) c = alphabet[rng() % (round % 2 ? 5 : 3)];
        std::string expect;
        for (size_t i = 0; i < wire.size(); ++i) {
            if (wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\n') continue;
            expect += wire[i];
        }
        std::vector<std::string> blocks;
        for (size_t i = 0; i < wire.size();) {
            size_t len = 1 + rng() % 40;
            blocks.push_back(wire.substr(i, len));
            i += len;
        }
        ASSERT_EQ(to_lf(blocks), expect) << "round " << round;
    }
}

TEST(LineEnds, SendDoublesEveryLfInPlace) {
    // The CR already before the last LF is not taken as a pair: c CR LF becomes c CR CR LF, which
    // receiving turns back into c CR LF.
    std::string in = "a\nbb\n\nc\r\n";
    std::vector<char> buf(in.begin(), in.end());
    buf.resize(in.size() * 2);
    size_t n = lf_to_crlf(buf.data(), in.size());
    EXPECT_EQ(std::string(buf.data(), n), "a\r\nbb\r\n\r\nc\r\r\n");
    // A block of nothing but LFs fills the doubled room exactly.
    std::vector<char> lfs(16384, 'x');
    std::fill(lfs.begin(), lfs.begin() + 8192, '\n');
    EXPECT_EQ(lf_to_crlf(lfs.data(), 8192), 16384u);
    EXPECT_EQ(lfs[16382], '\r');
    EXPECT_EQ(lfs[16383], '\n');
}

TEST(LineEnds, RoundTripIsExact) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += (i % 7 == 0) ? "x\r\n" : (i % 5 == 0 ? "\r" : "line\n");
    std::vector<char> buf(text.begin(), text.end());
    buf.resize(text.size() * 2 + 1);
    size_t n = lf_to_crlf(buf.data(), text.size());
    std::string wire(buf.data(), n);
    // Any block split of the wire form gives the text back.
    for (size_t cut : {1u, 2u, 7u, 8192u}) {
        // A cut of 1 puts every CR at the end of its block, so each one goes through the held
        // state.
        std::vector<std::string> blocks;
        for (size_t i = 0; i < wire.size(); i += cut) blocks.push_back(wire.substr(i, cut));
        EXPECT_EQ(to_lf(blocks), text) << cut;
    }
}
}  // namespace
