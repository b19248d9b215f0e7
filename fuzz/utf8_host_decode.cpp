// The UTF-8 host decoder on arbitrary bytes: every byte is accounted for,
// each character it gives is a well-formed scalar value whose shortest
// UTF-8 is exactly the bytes it took, an ill-formed part gives one
// replacement and never swallows the byte that ended it, and a character's
// width and code-page cell stay in range. Aborts otherwise.
#include "platform/char_width.h"
#include "platform/glyphs.h"
#include "telnet/emulation/utf8_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Utf8Decoder d;
    std::vector<uint8_t> pending;  // bytes of the sequence being assembled
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i];
        if (b < 0x80 && !utf8_host_pending(d)) {  // what the rows never feed
            ++i;
            continue;
        }
        uint32_t u = 0;
        bool taken = false;
        const Utf8Step step = utf8_host_feed(d, b, &u, &taken);
        if (taken) pending.push_back(b), ++i;
        switch (step) {
        case UTF8_MORE:
            require(taken && utf8_host_pending(d) && pending.size() < 4);
            break;
        case UTF8_CHAR: {
            require(taken && !utf8_host_pending(d));
            require(u >= 0x80 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF));
            uint8_t again[4];
            const size_t n = ntk::utf8_encode(u, again);
            require(n == pending.size() && std::memcmp(again, pending.data(), n) == 0);
            const int columns = ntk::char_columns(u);
            require(columns >= 0 && columns <= 2);
            for (uint16_t cp : {uint16_t{437}, uint16_t{850}}) {
                const int cell = utf8_host_cell(u, cp);
                require(cell >= -1 && cell <= 0xFF);
                require(u >= 0xA0 || cell == -1);
            }
            pending.clear();
            break;
        }
        case UTF8_INVALID:
            require(!utf8_host_pending(d));
            // A byte that cannot start a sequence is taken alone; one that
            // breaks an open sequence is left to be fed again (the loop
            // does), with the decoder closed so that it cannot be refused
            // twice.
            require(taken ? pending.size() == 1 : !pending.empty());
            pending.clear();
            break;
        }
    }
    return 0;
}
