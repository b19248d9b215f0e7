// One double-byte converter under random input: random tables in the .CNV
// format for the slots it reads, random bytes, random buffer cuts. Any cut
// must give the output of the uncut text, and the only results are
// "converted" and "rejected".
//
// Input: flags (bit 0: JIS 1978 edition; bits 1-4: which of the slots get
// a table) | per table: u16 word count (mod 4096) and the words | u8 number
// of cuts (mod 8) and the cut lengths | the text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/tests/conv_run.h"

namespace dbcs_fuzz {

struct Reader {
    const uint8_t* p;
    size_t n;
    unsigned byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    unsigned word() {
        unsigned lo = byte();
        return lo | byte() << 8;
    }
};

inline void put16(std::string& s, unsigned w) {
    s.push_back(static_cast<char>(w & 0xFF));
    s.push_back(static_cast<char>(w >> 8 & 0xFF));
}

// Loads random tables for the slots flags selects (bit 1 + k for the k-th
// slot), their words read from r.
inline void load_tables(Reader& r, unsigned flags, std::initializer_list<int> slots) {
    std::strcpy(jistype, flags & 1 ? "78" : "83");
    CloseOldTable(0);
    texttype = TT_EUC_JP;
    std::string image;
    int k = 0;
    for (int slot : slots) {
        if (!(flags >> (1 + k++) & 1)) continue;
        unsigned n = r.word() % 4096;
        put16(image, 1);
        char name[20] = {};
        std::memcpy(name, tl[slot].name, std::strlen(tl[slot].name));
        image.append(name, sizeof name);
        put16(image, n);
        for (unsigned i = 0; i < n; ++i) put16(image, r.word());
    }
    if (LoadTableData(reinterpret_cast<const unsigned char*>(image.data()), image.size(), 1) != CNV_OK) std::abort();
}

inline int run(Converter conv, std::initializer_list<int> slots, const uint8_t* data, size_t size) {
    Reader r{data, size};
    load_tables(r, r.byte(), slots);
    std::vector<size_t> cuts(r.byte() % 8);
    for (size_t& c : cuts) c = r.byte();
    Bytes text(reinterpret_cast<const char*>(r.p), r.n);

    ConvResult whole = convert(conv, text);
    ConvResult cut = convert(conv, text, cuts, 16);
    if (whole.rc != CONV_DONE && whole.rc != CONV_REJECTED) std::abort();
    if (cut.rc != whole.rc || cut.out != whole.out) std::abort();
    CloseOldTable(0);
    return 0;
}

}  // namespace dbcs_fuzz
