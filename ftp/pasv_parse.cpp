#include <cstddef>

#include "ftp/pasv.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to `digits` digits at text[i], advancing i.
bool take_number(std::string_view text, size_t& i, size_t digits, unsigned max, unsigned& out) {
    size_t start = i;
    unsigned v = 0;
    while (i < text.size() && is_digit(text[i])) {
        if (i - start >= digits) return false;
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        ++i;
    }
    if (i == start || v > max) return false;
    out = v;
    return true;
}
}  // namespace

bool parse_pasv_address(std::string_view text, uint8_t out[6]) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '(')) ++i;
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
        unsigned v = 0;
        if (!take_number(text, i, 3, 255, v)) return false;
        out[k] = static_cast<uint8_t>(v);
    }
    // RFC 959 gives six numbers: a seventh (or a comma with none) makes
    // the reply malformed, not an address with something after it.
    return i == text.size() || (text[i] != ',' && !is_digit(text[i]));
}

bool parse_epsv_reply(std::string_view text, uint16_t* port) {
    size_t open = text.find('(');
    if (open == std::string_view::npos || text.size() - open < 6) return false;
    size_t i = open + 1;
    char d = text[i];
    if (d < 33 || d > 126 || is_digit(d)) return false;
    if (text[i + 1] != d || text[i + 2] != d) return false;
    i += 3;
    unsigned v = 0;
    if (!take_number(text, i, 5, 65535, v) || v == 0) return false;
    if (i + 1 >= text.size() || text[i] != d || text[i + 1] != ')') return false;
    *port = static_cast<uint16_t>(v);
    return true;
}
