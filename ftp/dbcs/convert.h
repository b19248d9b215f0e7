// The double-byte code converters: one call per transfer buffer, turning
// the host code (Shift-JIS 932, Taiwanese RQ62) into the wire code (EUC,
// 7-bit JIS) and back, with the .CNV tables of dbcs.h.
//
// A buffer may end inside a character or an escape sequence: the started
// bytes wait in the converter's carry for the next call, and at the end of
// the data conversion_flush writes whatever is still held, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Converter results.
enum : int {
    CONV_DONE = 0,       // the whole buffer was converted (or carried)
    CONV_NOMEM = 5,      // the output buffer could not grow; it is released
    CONV_REJECTED = 6,   // a byte sequence the converter does not accept
};

// JIS shift states.
enum : uint8_t { SHIFT_ASCII = 0, SHIFT_KANA = 1, SHIFT_KANJI = 2 };

// The bytes of a character or escape sequence begun at the end of the
// previous buffer, and the JIS shift state. Zero-initialised = the start
// of a transfer.
struct ConversionCarry {
    unsigned char bytes[8];  // the started sequence (at most 5 bytes are held)
    uint8_t have;            // how many of them there are
    uint8_t shift;           // JIS shift state, SHIFT_*
};

// Output buffer owned by the caller, from conv_realloc; converters enlarge
// it in steps of 2048 bytes when a character does not fit.
struct ConvBuffer {
    unsigned char* data;  // null once a growth failed (the buffer is released)
    size_t size;          // capacity
};

// A converter: converts `in` into out.data[0..converted_length).
using Converter = int (*)(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                          size_t& converted_length);

// Sending: host code -> wire code.
int sjis_to_eucjp(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);
int sjis_to_jis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);
// End of the text sent as JIS: the sequence back to ASCII when a kanji or
// kana run is still open (RFC 1468: the text ends in ASCII), at most 5 bytes
// written at out; returns how many.
size_t sjis_to_jis_end(ConversionCarry& carry, unsigned char* out);
int rq62_to_euctw(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);
// Receiving: wire code -> host code.
int eucjp_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);
int jis_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);
int euctw_to_rq62(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry, size_t& converted_length);

// End of the data: the bytes still held in the carry are written as they
// are (a lone lead byte, a partial escape); the shift state is left open.
int conversion_flush(ConversionCarry& carry, ConvBuffer& out, size_t& converted_length);

// Adds 2048 bytes to out's capacity. On failure the buffer is released
// (data null, size 0) and false is returned.
bool expand_outbuf(ConvBuffer& out);
// The allocator behind ConvBuffer (realloc semantics); replaceable so that
// tests can make growth fail.
extern void* (*conv_realloc)(void* p, size_t size);

// Binary search of pair table `slot` for `code`: on a hit the target's high
// and low byte go to first and second and the result is 1; otherwise they
// get the code's own bytes and the result is 0.
int ChangebyTable(int slot, unsigned code, unsigned char& first, unsigned char& second);
// Word `index` of direct table `slot`; 0 (a missing entry) when the slot is
// not loaded or the index lies outside it.
unsigned direct_word(int slot, size_t index);
