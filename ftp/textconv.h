// Line-end conversion of ASCII-type transfers (RFC 959 section 3.1.1.1):
// the network form ends lines with CRLF, local Linux text with LF.
#pragma once

#include <cstddef>

// CRLF -> LF in place over a stream cut into blocks. A CR at the end of a
// block is held back until the next block shows whether LF follows; a CR
// not followed by LF is kept.
struct CrlfState {
    bool held_cr = false;
};
// Converts buf[0..n) in place; returns the new length (at most n + 1, the
// held CR of the previous block coming out first, so buf needs one spare byte).
size_t crlf_to_lf(CrlfState& st, char* buf, size_t n);
// The same from src[0..n) into dst (n + 1 bytes of room), which is src
// itself or does not overlap it.
size_t crlf_to_lf_into(CrlfState& st, char* dst, const char* src, size_t n);
// At end of data: the held CR, if any (returns 1 and stores it in out).
size_t crlf_flush(CrlfState& st, char* out);

// src[0..n) into dst with every LF made CRLF; dst has room for 2 * n
// bytes and does not overlap src. A CR already before the LF is left alone
// (it becomes CR CR LF, which the receiving side turns back into CR LF).
// Returns the length written.
size_t lf_to_crlf(char* dst, const char* src, size_t n);
