/*
 * Tests the line-end conversion in both directions: CR LF to LF on receiving, LF to CR LF on
 * sending. Receiving works on a stream cut anywhere, so to_lf passes one CrlfState through all
 * blocks and flushes it after the last. Sending keeps no state, as each LF is expanded on its own.
 * Fixed examples set the rules, seeded random data is compared with plain byte loops, and the last
 * test joins both directions.
 */
#include "ftp/textconv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
// In place, or (copy) into a buffer of its own.
std::string to_lf(const std::vector<std::string>& blocks, bool copy = false) {
    CrlfState st;
    std::string out;
    for (const std::string& b : blocks) {
        std::vector<char> buf(b.begin(), b.end());
        // One byte more than the block, because a CR held back from the block before may come out
        // ahead of it: for "a\r" then "b", the second call gets one byte and returns two.
        buf.resize(b.size() + 1);
        // The filler shows up in the result if the returned count exceeds the bytes written.
        std::vector<char> dst(b.size() + 1, '?');
        size_t n = copy ? crlf_to_lf_into(st, dst.data(), buf.data(), b.size()) : crlf_to_lf(st, buf.data(), b.size());
        out.append(copy ? dst.data() : buf.data(), n);
    }
    // At most one CR can be pending at the end, so one byte is enough.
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
    for (const auto& r : rows)
        for (bool copy : {false, true}) EXPECT_EQ(to_lf(r.blocks, copy), r.expect) << r.name << (copy ? " (copy)" : "");
}

// Dense CR, LF and other bytes cut into blocks of random sizes, against a
// byte-at-a-time reading of the rule over the whole stream.
TEST(LineEnds, RandomStreamsMatchTheByteRule) {
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', '\r', 'b'};
    for (int round = 0; round < 2000; ++round) {
        std::string wire(rng() % 300, 'x');
        for (char& c : wire) c = alphabet[rng() % (round % 2 ? 5 : 3)];
        std::string expect;
        for (size_t i = 0; i < wire.size(); ++i) {
            // In CR CR LF only the second CR is dropped, and a CR that ends the stream stays.
            if (wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\n') continue;
            expect += wire[i];
        }
        std::vector<std::string> blocks;
        for (size_t i = 0; i < wire.size();) {
            // 1 to 40 bytes; substr shortens the last block, and i may then pass the end, which
            // stops the loop.
            size_t len = 1 + rng() % 40;
            blocks.push_back(wire.substr(i, len));
            i += len;
        }
        ASSERT_EQ(to_lf(blocks), expect) << "round " << round;
        ASSERT_EQ(to_lf(blocks, true), expect) << "round " << round << " (copy)";
    }
}

TEST(LineEnds, SendDoublesEveryLf) {
    // A CR already in front of an LF gets no special treatment: c CR LF leaves as c CR CR LF,
    // which receiving turns back into c CR LF.
    std::string in = "a\nbb\n\nc\r\n";
    std::vector<char> buf(in.size() * 2);
    size_t n = lf_to_crlf(buf.data(), in.data(), in.size());
    EXPECT_EQ(std::string(buf.data(), n), "a\r\nbb\r\n\r\nc\r\r\n");
    // A block of nothing but LFs fills the doubled room exactly.
    std::string lfs(65536, '\n');
    std::vector<char> out(2 * lfs.size());
    EXPECT_EQ(lf_to_crlf(out.data(), lfs.data(), lfs.size()), 131072u);
    EXPECT_EQ(out[131070], '\r');
    EXPECT_EQ(out[131071], '\n');
}

// The line-at-a-time copy against a byte-by-byte one, with the LF at every
// place, runs of them, and every length up to 40 bytes.
TEST(LineEnds, SendMatchesTheByteRuleAtEveryOffset) {
    auto reference = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    };
    std::mt19937 rng(5);
    for (size_t len = 0; len < 40; ++len) {
        for (int round = 0; round < 50; ++round) {
            std::string s(len, 'x');
            // 0x8a is LF with the top bit set and must not be taken for one; \x0a is LF itself, so
            // LF has two chances in seven.
            for (char& c : s) c = "ab\n\r\x8a\x0a\xff"[rng() % 7];
            std::vector<char> out(2 * len + 1, '\0');
            size_t n = lf_to_crlf(out.data(), s.data(), s.size());
            ASSERT_EQ(std::string(out.data(), n), reference(s)) << "length " << len << " round " << round;
        }
    }
}

TEST(LineEnds, RoundTripIsExact) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += (i % 7 == 0) ? "x\r\n" : (i % 5 == 0 ? "\r" : "line\n");
    std::vector<char> buf(text.size() * 2 + 1);
    size_t n = lf_to_crlf(buf.data(), text.data(), text.size());
    std::string wire(buf.data(), n);
    // Any block split of the wire form gives the text back.
    for (size_t cut : {1u, 2u, 7u, 8192u}) {
        // A cut of 1 splits each CR LF pair; 8192 divides the 14572 wire bytes into just two
        // blocks.
        std::vector<std::string> blocks;
        for (size_t i = 0; i < wire.size(); i += cut) blocks.push_back(wire.substr(i, cut));
        EXPECT_EQ(to_lf(blocks), text) << cut;
    }
}
}  // namespace
