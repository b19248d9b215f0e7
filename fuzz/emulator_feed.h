// Feeds fuzz input to an emulator's output entry in blocks of 1-64 bytes
// whose sizes follow from the data, so that every sequence is also met cut
// at a block edge. Byte 0 holds the target's options and is skipped.
#pragma once

#include <cstddef>
#include <cstdint>

template <class Output>
void feed_in_blocks(const uint8_t* data, size_t size, Output output) {
    size_t i = size > 0 ? 1 : 0;
    uint8_t block = 1;
    while (i < size) {
        block = static_cast<uint8_t>(block * 37 + data[i]);
        size_t n = 1 + block % 64;
        if (n > size - i) n = size - i;
        output(data + i, static_cast<int>(n));
        i += n;
    }
}
