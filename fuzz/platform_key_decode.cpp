// Key decoder: any byte stream, fed in pieces whose sizes the input's first
// byte chooses, must give well-formed key events and end in a clean state.
#include "platform/key_decode.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(const KeyEvent& k, void*) {
    if (!(k.status & KEY_STATUS_FINAL)) std::abort();
    if (k.shiftState & ~(ntk::KEY_SHIFT | ntk::KEY_CTRL | ntk::KEY_ALT)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = (data[0] & 7) + 1;
    ntk::KeyDecoder d;
    ntk::key_decoder_reset(d, (data[0] & 8) ? 850 : 437);
    for (size_t i = 1; i < size; i += step) {
        size_t n = size - i < step ? size - i : step;
        ntk::key_decode_feed(d, data + i, n, check, nullptr);
        if (data[i] == 0xFF) ntk::key_decoder_flush(d, check, nullptr);  // a quiet moment
    }
    ntk::key_decoder_flush(d, check, nullptr);
    if (ntk::key_decoder_pending(d)) std::abort();
    return 0;
}
