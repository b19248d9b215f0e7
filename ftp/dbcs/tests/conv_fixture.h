// Converter tests: hex dumps, tables put straight into their slots, and a
// fixture that starts every test with empty tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/tests/conv_run.h"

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
