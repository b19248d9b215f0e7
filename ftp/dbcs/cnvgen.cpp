// Build-time generator of the Japanese .CNV tables, from the C library's
// CP932 and EUC-JP-MS conversions (iconv):
//   932TOEUC.CNV, EUCTO932.CNV  so that the EUC pair gives what iconv gives
//                               between CP932 and EUC-JP-MS;
//   932TOJIS.CNV, JISTO932.CNV  7-bit JIS as ISO-2022-JP with the code
//                               page's extensions: JIS X 0208 rows by
//                               arithmetic, NEC row 13 as row 2D, the IBM
//                               extensions at rows 79-7C where NEC placed
//                               them (ED/EE), read back as FA-FC.
// The tables hold only what arithmetic does not already give: the
// generator runs the converters themselves with empty tables and records
// every difference. The output depends on nothing but the C library's
// tables, so anyone can reproduce it.
//
// Usage: ftp_cnvgen OUTDIR
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"

namespace {

using Bytes = std::string;

struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "ftp_cnvgen: no iconv %s -> %s\n", from, to);
            std::exit(1);
        }
    }
    ~Iconv() { iconv_close(cd); }
    // One character, converted whole, or nothing.
    std::optional<Bytes> operator()(const Bytes& in) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = out;
        size_t ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::nullopt;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
        return Bytes(out, static_cast<size_t>(op - out));
    }
};

// One converter call over a whole character with the tables as loaded now.
std::optional<Bytes> run(Converter conv, const Bytes& in) {
    ConvBuffer out{static_cast<unsigned char*>(std::malloc(64)), 64};
    ConversionCarry carry{};
    size_t len = 0;
    int r = conv({reinterpret_cast<const unsigned char*>(in.data()), in.size()}, out, carry, len);
    std::optional<Bytes> res;
    if (r == CONV_DONE && carry.have == 0) res = Bytes(reinterpret_cast<char*>(out.data), len);
    std::free(out.data);
    return res;
}

unsigned word(const Bytes& b, size_t at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
Bytes two(unsigned hi, unsigned lo) { return Bytes{static_cast<char>(hi), static_cast<char>(lo)}; }

// Every double-byte code of code page 932's ranges.
std::vector<Bytes> sjis_codes() {
    std::vector<Bytes> v;
    for (unsigned f = 0x81; f <= 0xFC; ++f) {
        if (f >= 0xA0 && f <= 0xDF) continue;
        for (unsigned t = 0x40; t <= 0xFC; ++t)
            if (t != 0x7F) v.push_back(two(f, t));
    }
    return v;
}

size_t ext_index(const Bytes& c) {  // FA-FC direct-table index
    unsigned f = static_cast<unsigned char>(c[0]), t = static_cast<unsigned char>(c[1]);
    return (f - 0xFA) * 188 + ((t >= 0x80 ? t - 1 : t) - 0x40);
}
bool ibm_ext(const Bytes& c) { return static_cast<unsigned char>(c[0]) >= 0xFA; }
bool nec_selected(const Bytes& c) {
    unsigned f = static_cast<unsigned char>(c[0]);
    return f == 0xED || f == 0xEE;
}

struct Table {
    const char* name;
    int kind;
    std::map<unsigned, unsigned> pairs;  // pair table: source -> target
    std::vector<uint16_t> direct;        // direct table, or empty
};

void add_pair(Table& t, unsigned from, unsigned to) {
    auto [it, fresh] = t.pairs.emplace(from, to);
    if (!fresh && it->second != to) {
        std::fprintf(stderr, "ftp_cnvgen: %s: %04X has two targets\n", t.name, from);
        std::exit(1);
    }
}

void put16(std::FILE* f, unsigned w) {
    std::fputc(static_cast<int>(w & 0xFF), f);
    std::fputc(static_cast<int>(w >> 8), f);
}

void write_file(const std::string& path, std::vector<const Table*> tables) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (const Table* t : tables) {
        std::vector<uint16_t> words = t->direct;
        for (auto [from, to] : t->pairs) {
            words.push_back(static_cast<uint16_t>(from));
            words.push_back(static_cast<uint16_t>(to));
        }
        if (words.size() > 0xFFFF) {
            std::fprintf(stderr, "ftp_cnvgen: %s too large\n", t->name);
            std::exit(1);
        }
        put16(f, static_cast<unsigned>(t->kind));
        char name[20] = {};
        std::memcpy(name, t->name, std::strlen(t->name));
        std::fwrite(name, 1, sizeof name, f);
        put16(f, static_cast<unsigned>(words.size()));
        for (uint16_t w : words) put16(f, w);
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Installs a table in its slot so that the converters see it.
void install(int slot, const Table& t) {
    std::vector<uint16_t> words = t.direct;
    for (auto [from, to] : t.pairs) {
        words.push_back(static_cast<uint16_t>(from));
        words.push_back(static_cast<uint16_t>(to));
    }
    delete[] tl[slot].data;
    tl[slot].data = new uint16_t[words.size() + 1];
    std::memcpy(tl[slot].data, words.data(), words.size() * 2);
    tl[slot].count = words.size();
    ++tl_generation;
}

void fail(const char* what, const Bytes& code) {
    std::fprintf(stderr, "ftp_cnvgen: %s:", what);
    for (unsigned char c : code) std::fprintf(stderr, " %02X", c);
    std::fputc('\n', stderr);
    std::exit(1);
}

void euc_tables(const std::string& dir) {
    Iconv to_euc("EUC-JP-MS", "CP932"), to_sjis("CP932", "EUC-JP-MS");
    Table p932{"CP932toSJIS", 1, {}, {}}, d932{"ZYMSEL_932toEUC", 1, {}, std::vector<uint16_t>(3 * 188)};
    Table p5{"SJIStoCP932", 2, {}, {}}, d3{"ZYMSEL_EUCto932", 2, {}, std::vector<uint16_t>(2 * 94)};
    Table p4{"ZYMSEL0212_EUCto932", 2, {}, {}};
    CloseOldTable(0);

    // CP932 -> EUC. The IBM extensions first: other codes that iconv sends
    // to the same three-byte code are redirected to them.
    std::map<Bytes, Bytes> ext_of;  // three-byte EUC -> its FA-FC code
    for (const Bytes& c : sjis_codes()) {
        if (!ibm_ext(c)) continue;
        auto e = to_euc(c);
        if (e && e->size() == 3) {
            d932.direct[ext_index(c)] = static_cast<uint16_t>(word(*e, 1));
            ext_of.emplace(*e, c);
        }
    }
    for (const Bytes& c : sjis_codes()) {
        auto e = to_euc(c);
        if (!e) continue;
        auto a = run(sjis_to_eucjp, c);
        if (a == e) continue;
        if (e->size() == 2) {
            // The Shift-JIS code that arithmetic turns into e.
            auto s = run(eucjp_to_sjis, *e);
            if (!s || s->size() != 2 || run(sjis_to_eucjp, *s) != e) fail("no arithmetic form", *e);
            add_pair(p932, word(c, 0), word(*s, 0));
        } else if (e->size() == 3 && (*e)[0] == '\x8F') {
            if (ibm_ext(c)) continue;  // its direct entry is set
            auto it = ext_of.find(*e);
            if (it == ext_of.end()) fail("three-byte code without an IBM extension", c);
            add_pair(p932, word(c, 0), word(it->second, 0));
        } else {
            fail("unexpected EUC form", c);
        }
    }

    // EUC -> CP932.
    std::vector<Bytes> euc;
    for (unsigned a = 0xA1; a <= 0xFE; ++a)
        for (unsigned b = 0xA1; b <= 0xFE; ++b) {
            euc.push_back(two(a, b));
            euc.push_back(Bytes{'\x8F', static_cast<char>(a), static_cast<char>(b)});
        }
    for (unsigned b = 0xA1; b <= 0xFE; ++b) euc.push_back(two(0x8E, b));
    for (const Bytes& e : euc) {
        auto c = to_sjis(e);
        if (!c) continue;
        auto a = run(eucjp_to_sjis, e);
        if (a == c) continue;
        if (c->size() != 2) fail("unexpected CP932 form", e);
        if (e.size() == 2 && e[0] != '\x8E') {
            if (word(*a, 0) == 0xFCFC && static_cast<unsigned char>(e[0]) == 0xF4) fail("row 84 beyond A6", e);
            add_pair(p5, word(*a, 0), word(*c, 0));
        } else if (e.size() == 3) {
            unsigned x = static_cast<unsigned char>(e[1]), y = static_cast<unsigned char>(e[2]);
            if (x == 0xF3 || x == 0xF4)
                d3.direct[(x - 0xF3) * 94 + (y - 0xA1)] = static_cast<uint16_t>(word(*c, 0));
            else if (x < 0xF5)
                add_pair(p4, x << 8 | y, word(*c, 0));
            else
                fail("user-defined row differs", e);
        } else {
            fail("katakana differs", e);
        }
    }
    write_file(dir + "/932TOEUC.CNV", {&p932, &d932});
    write_file(dir + "/EUCTO932.CNV", {&p5, &d3, &p4});

    // Check: with the tables in place the converters agree with iconv on
    // every code iconv converts.
    install(TL_CP932toSJIS, p932);
    install(TL_ZYMSEL_932toEUC, d932);
    install(TL_SJIStoCP932, p5);
    install(TL_ZYMSEL_EUCto932, d3);
    install(TL_ZYMSEL0212_EUCto932, p4);
    for (const Bytes& c : sjis_codes()) {
        auto e = to_euc(c);
        if (e && run(sjis_to_eucjp, c) != e) fail("check CP932 -> EUC", c);
    }
    for (const Bytes& e : euc) {
        auto c = to_sjis(e);
        if (c && run(eucjp_to_sjis, e) != c) fail("check EUC -> CP932", e);
    }
    CloseOldTable(0);
}

// The kanji bytes of a JIS conversion of one character (kanji-in stripped).
Bytes jis_kanji(const Bytes& c) {
    auto j = run(sjis_to_jis, c);
    if (!j || j->size() < 2) fail("no JIS form", c);
    return j->substr(j->size() - 2);
}

void jis_tables(const std::string& dir) {
    Iconv to_ucs("UTF-32BE", "CP932");
    Table p1{"CP932toSJIS", 1, {}, {}}, d2{"ZYMSEL_PCtoUDC", 1, {}, std::vector<uint16_t>(3 * 188)};
    Table d6{"ZYMSEL_UDCtoPC", 2, {}, std::vector<uint16_t>(6 * 94)};
    CloseOldTable(0);
    std::strcpy(jistype, "83");

    // The code page's duplicates, by character.
    std::map<Bytes, std::vector<Bytes>> codes_of;
    for (const Bytes& c : sjis_codes())
        if (auto u = to_ucs(c)) codes_of[*u].push_back(c);
    for (auto& [u, codes] : codes_of) {
        if (codes.size() < 2) continue;
        const Bytes* ext = nullptr;
        const Bytes* nec = nullptr;
        const Bytes* std_code = nullptr;
        for (const Bytes& c : codes) {
            if (ibm_ext(c))
                ext = &c;
            else if (nec_selected(c))
                nec = &c;
            else if (static_cast<unsigned char>(c[0]) < 0xF0 && !std_code)
                std_code = &c;  // the lowest: JIS X 0208 before NEC row 13
        }
        if (!ext) continue;
        if (std_code) {
            // Also in JIS X 0208 or NEC row 13: sent as that code.
            add_pair(p1, word(*ext, 0), word(*std_code, 0));
        } else if (nec) {
            // Sent where NEC placed it, read back as the IBM code.
            d2.direct[ext_index(*ext)] = static_cast<uint16_t>(word(jis_kanji(*nec), 0));
        }
    }
    // Rows 79-7C read back: a character also in JIS X 0208 or NEC row 13
    // as that code, else as its IBM extension, else as the NEC code.
    for (const Bytes& c : sjis_codes()) {
        auto u = nec_selected(c) ? to_ucs(c) : std::nullopt;
        if (!u) continue;
        const Bytes* back = &c;
        for (const Bytes& d : codes_of[*u])
            if (ibm_ext(d) && nec_selected(*back)) back = &d;
        for (const Bytes& d : codes_of[*u])
            if (static_cast<unsigned char>(d[0]) < 0xF0 && !nec_selected(d)) {
                back = &d;
                break;
            }
        Bytes j = jis_kanji(c);
        unsigned j1 = static_cast<unsigned char>(j[0]), j2 = static_cast<unsigned char>(j[1]);
        if (j1 < 0x79) fail("NEC-selected code below row 79", c);
        d6.direct[(j1 - 0x79) * 94 + (j2 - 0x21)] = static_cast<uint16_t>(word(*back, 0));
    }
    write_file(dir + "/932TOJIS.CNV", {&p1, &d2});
    write_file(dir + "/JISTO932.CNV", {&d6});
    CloseOldTable(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ftp_cnvgen OUTDIR\n");
        return 2;
    }
    texttype = TT_EUC_JP;
    ResetCnvParameters();
    euc_tables(argv[1]);
    jis_tables(argv[1]);
    return 0;
}
