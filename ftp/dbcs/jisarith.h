// The JIS X 0208 arithmetic between Shift-JIS and EUC (and 7-bit JIS, which
// is EUC without the top bits), as tables: the row parity decides the
// trail byte, and a data-dependent branch per character would cost more
// than the conversion itself.
#pragma once

#include <array>
#include <cstdint>

namespace dbcs {

// Shift-JIS trail byte t -> EUC trail byte (low 8 bits) and, in bit 8,
// whether the EUC lead moves on to the next (even) row. t' is t minus one
// from 80 up; below 9E the row is odd.
inline constexpr std::array<uint16_t, 256> kSjisTrail = [] {
    std::array<uint16_t, 256> a{};
    for (unsigned t = 0; t < 256; ++t) {
        unsigned tp = t >= 0x80 ? t - 1 : t;
        a[t] = static_cast<uint16_t>(tp < 0x9E ? (tp + 0x61) & 0xFF : 0x100 | ((tp + 3) & 0xFF));
    }
    return a;
}();

// Shift-JIS lead f below F0 -> EUC lead of its odd row.
inline constexpr std::array<uint8_t, 256> kSjisLead = [] {
    std::array<uint8_t, 256> a{};
    for (unsigned f = 0; f < 256; ++f) a[f] = static_cast<uint8_t>(((f < 0xE0 ? f * 2 - 0x80 : f * 2) + 0x1F) & 0xFF);
    return a;
}();

// EUC (or JIS with the top bit set) row byte r and cell byte c -> the
// Shift-JIS trail byte: kEucTrail[r & 1][c].
inline constexpr std::array<std::array<uint8_t, 256>, 2> kEucTrail = [] {
    std::array<std::array<uint8_t, 256>, 2> a{};
    for (unsigned odd = 0; odd < 2; ++odd)
        for (unsigned c = 0; c < 256; ++c) {
            unsigned s2 = (c & 0x7F) + (odd ? 0x1F : 0x7D);
            a[odd][c] = static_cast<uint8_t>(s2 > 0x7E ? s2 + 1 : s2);
        }
    return a;
}();

// EUC row byte A1-F4 -> Shift-JIS lead byte.
inline constexpr std::array<uint8_t, 256> kEucLead = [] {
    std::array<uint8_t, 256> a{};
    for (unsigned b = 0xA1; b < 256; ++b) a[b] = static_cast<uint8_t>(((b - 0xA1) >> 1) + (b > 0xDE ? 0xC1 : 0x81));
    return a;
}();

}  // namespace dbcs
