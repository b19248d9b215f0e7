// Running a converter over a byte string cut into given pieces, and
// tables put straight into their slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"

using Bytes = std::string;

struct ConvResult {
    int rc;       // first non-zero result, or 0
    Bytes out;    // everything written, the flush at the end included
    size_t at;    // bytes of input given before the call that failed
};

// Converts `in` in pieces of the given lengths (the last piece takes the
// rest), then flushes the carry when every call succeeded.
inline ConvResult convert(Converter conv, const Bytes& in, const std::vector<size_t>& cuts = {},
                          size_t outsize = 8192) {
    ConvResult r{0, {}, 0};
    ConvBuffer out{static_cast<unsigned char*>(std::malloc(outsize ? outsize : 1)), outsize};
    ConversionCarry carry{};
    size_t pos = 0;
    size_t k = 0;
    while (true) {
        size_t n = k < cuts.size() ? cuts[k] : in.size() - pos;
        if (pos + n > in.size()) n = in.size() - pos;
        size_t len = 0;
        r.rc = conv({reinterpret_cast<const unsigned char*>(in.data()) + pos, n}, out, carry, len);
        if (out.data) r.out.append(reinterpret_cast<char*>(out.data), len);
        if (r.rc != CONV_DONE) {
            r.at = pos;
            break;
        }
        pos += n;
        ++k;
        if (pos >= in.size() && k >= cuts.size()) {
            size_t fl = 0;
            r.rc = conversion_flush(carry, out, fl);
            if (out.data) r.out.append(reinterpret_cast<char*>(out.data), fl);
            break;
        }
    }
    std::free(out.data);
    return r;
}

inline Bytes hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    Bytes s;
    for (unsigned char c : b) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Puts `words` into table slot `slot` as if a .CNV file had held them.
inline void set_table(int slot, const std::vector<uint16_t>& words) {
    delete[] tl[slot].data;
    tl[slot].data = new uint16_t[words.size() + 1];
    if (!words.empty()) std::memcpy(tl[slot].data, words.data(), words.size() * 2);
    tl[slot].count = words.size();
    ++tl_generation;
}

// A direct table of `size` words, zero but for the given (index, word).
inline std::vector<uint16_t> direct(size_t size, const std::vector<std::pair<size_t, uint16_t>>& set) {
    std::vector<uint16_t> v(size);
    for (auto [i, w] : set) v.at(i) = w;
    return v;
}

// Tables empty, parameters at their defaults, per test.
struct Conv : testing::Test {
    void SetUp() override {
        CloseOldTable(0);
        ResetCnvParameters();
        texttype = TT_EUC_JP;
    }
    void TearDown() override { CloseOldTable(0); }
};
