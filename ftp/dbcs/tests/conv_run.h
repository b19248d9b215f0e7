// Running a converter over a byte string cut into given pieces, the way a
// transfer hands it over; shared by the tests and the fuzz targets.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "ftp/dbcs/convert.h"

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
