// A CP932 text corpus, the same bytes for a given size (fixed xorshift
// seed): lines of 20-80 characters in runs of 1-12 of one kind: about 55%
// JIS X 0208 kanji and kana, 30% ASCII, 10% half-width katakana, 5%
// symbols, NEC row 13 and IBM extensions, each line ended by LF. The
// converter benchmark runs on 64 MiB of it, the tests on a sample.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sjis_corpus_detail {

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

inline std::vector<std::string> valid_codes(unsigned f_lo, unsigned f_hi) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::vector<std::string> v;
    for (unsigned f = f_lo; f <= f_hi; ++f)
        for (unsigned t = 0x40; t <= 0xFC; ++t) {
            if (t == 0x7F) continue;
            char in[2] = {static_cast<char>(f), static_cast<char>(t)}, out[8];
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) v.emplace_back(in, 2);
        }
    iconv_close(cd);
    return v;
}

}  // namespace sjis_corpus_detail

inline std::string sjis_corpus(size_t size) {
    using namespace sjis_corpus_detail;
    auto kanji = valid_codes(0x88, 0x9F), kanji2 = valid_codes(0xE0, 0xEA), kana = valid_codes(0x82, 0x83);
    auto symbols = valid_codes(0x81, 0x81), nec = valid_codes(0x87, 0x87), ibm = valid_codes(0xFA, 0xFC);
    kanji.insert(kanji.end(), kanji2.begin(), kanji2.end());
    Rng rng;
    std::string s;
    s.reserve(size + 256);
    auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng.below(static_cast<unsigned>(v.size()))]; };
    while (s.size() < size) {
        // A line: runs of one kind each, as text has them.
        unsigned len = 20 + rng.below(61);
        for (unsigned i = 0; i < len;) {
            unsigned r = rng.below(100), run = 1 + rng.below(12);
            for (unsigned j = 0; j < run; ++j, ++i) {
                if (r < 35)
                    s += pick(kanji);
                else if (r < 55)
                    s += pick(kana);
                else if (r < 85)
                    s += static_cast<char>(0x20 + rng.below(0x5F));
                else if (r < 95)
                    s += static_cast<char>(0xA1 + rng.below(0x3F));
                else if (r < 98)
                    s += pick(symbols);
                else if (r < 99)
                    s += pick(nec);
                else
                    s += pick(ibm);
            }
        }
        s += '\n';
    }
    return s;
}

