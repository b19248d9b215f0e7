// The screen layer in UTF-8 host mode on a console that shows code points,
// driven by arbitrary characters (wide, marks, beyond the code page) and
// operations: aborts when a position leaves the screen or a wide
// character is left with one half.
#include "platform/cell_grid.h"
#include "platform/char_width.h"
#include "platform/console_memory.h"
#include "platform/glyphs.h"
#include "telnet/emulation/screen.h"
#include "fuzz/screen_fuzz_setup.h"
#include "telnet/emulation/tests/recording_host.h"
#include "telnet/emulation/utf8_host.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t n;
    // Once the input is used up this yields 0 and leaves p alone, so an operation already begun
    // finishes with zero arguments.
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    // One byte is a signed value from -128 to 127; the other multiplies it by 40 when its low
    // three bits are clear. The result reaches from -5120 to 5080, far off the screen on both
    // sides.
    int signed_arg() { return static_cast<int8_t>(byte()) * (byte() & 7 ? 1 : 40); }
};

// Characters that matter here, most of them from small pools so that the
// fuzzer meets them often.
uint32_t character(Reader& in) {
    static constexpr uint32_t kPool[] = {0x4E2D, 0x3042, 0xFF21, 0x1F600, 0x20AC, 0x00E9, 0x0301, 0x200D,
                                         0xFE0F, 0x1160, 0x2010, 0x0041, 0x00A0, 0x0085, 0x3000, 0x20000};
    const uint8_t pick = in.byte();
    if (pick < 200) return kPool[pick % 16];
    // The modulus keeps the value at or below 0x10FFFF: three bytes of 0xFF make 0xFFFFFF, which
    // becomes 0xFFFF. Surrogates can come out here, so a caller that encodes UTF-8 has to drop
    // them.
    return (static_cast<uint32_t>(in.byte()) << 16 | in.byte() << 8 | in.byte()) % 0x110000;
}

// Checks both directions, head to tail and tail to head, and looks for the partner in the same row
// only. A head in the last column or a tail in column 0 therefore aborts.
void check_halves() {
    const MemoryConsole& M = g_memory_console;
    if (M.points.empty()) return;
    for (int r = 0; r < M.rows; ++r)
        for (int c = 0; c < M.columns; ++c) {
            const CellPoints& p = M.points[static_cast<size_t>(r) * M.columns + c];
            const bool head = ntk::grid_wide_head(p);
            require(!head || ntk::char_columns(p.base & kCellChar) == 2);
            const bool tail = p.base == kWideTail;
            const bool next_tail = c + 1 < M.columns && M.points[static_cast<size_t>(r) * M.columns + c + 1].base == kWideTail;
            const CellPoints* prev = c > 0 ? &M.points[static_cast<size_t>(r) * M.columns + c - 1] : nullptr;
            const bool prev_head = prev && ntk::grid_wide_head(*prev);
            require(!head || next_tail);
            require(!tail || prev_head);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSizes[][2] = {{25, 80}, {24, 80}, {50, 132}, {5, 2}};
    Reader in{data, size};
    const uint8_t setup = in.byte();
    const auto& sz = kSizes[setup & 3];
    memory_console_install(sz[0], sz[1]);
    // Set before screen_fuzz_setup, so that screen_init already runs against a console that shows
    // code points.
    g_memory_console.pointsShown = true;
    if (!screen_fuzz_setup(setup, sz[0], sz[1])) return 0;
    g_host.utf8Host = 1;

    while (in.n) {
        const uint8_t op = in.byte();
        switch (op % 15) {
        case 0:
        case 1:
        case 2:
        case 3: {  // characters weigh most, as in real output
            const int count = in.byte() % 32;
            for (int i = 0; i < count && in.n; ++i) {
                const uint32_t u = character(in);
                screen_put_point(u, utf8_host_cell(u, 437));
            }
            break;
        }
        case 4: {
            const int count = in.byte() % 16;
            for (int i = 0; i < count && in.n; ++i) screen_put_char(in.byte());
            break;
        }
        case 5: {
            // Braces fix the reading order, row before column. Values up to 255 pass the largest
            // size here, 50 by 132, and the cursor check after the switch demands that they were
            // brought back.
            CursorPos pos{in.byte(), in.byte()};
            screen_set_cursor(&pos);
            break;
        }
        case 6: {
            const int top = in.signed_arg(), bottom = in.signed_arg();
            screen_scroll(top, bottom, in.signed_arg());
            break;
        }
        case 7: screen_erase_line(in.byte() % 4); break;
        case 8: screen_erase_display(in.byte() % 4); break;
        case 9: screen_insert_blank(); break;
        case 10: screen_delete_chars(in.signed_arg()); break;
        case 11: screen_save(); screen_restore(in.byte() & 1); break;
        case 12: screen_take_pending_wrap(); break;
        case 13: g_host.autoWrap = static_cast<int16_t>(in.byte() & 1); break;
        case 14: {  // a run of UTF-8 as the rows' ground state takes it whole
            // Room for the worst case: 23 characters of 4 bytes are 92, and the cut-off lead byte
            // makes 93.
            uint8_t text[96];
            int n = 0;
            const int count = in.byte() % 24;
            for (int i = 0; i < count && in.n; ++i) {
                const uint32_t u = character(in);
                if (u >= 0xD800 && u <= 0xDFFF) continue;
                n += static_cast<int>(ntk::utf8_encode(u, text + n));
            }
            // 0xE4 opens a three-byte sequence, so the run ends inside a character and the call
            // may take fewer than n bytes.
            if (in.byte() & 1) text[n++] = 0xE4;  // a sequence cut short
            uint8_t last = 0;
            const int taken = screen_put_utf8_held(text, n, &last);
            require(taken >= 0 && taken <= n);
            break;
        }
        }
        // Looked at before the flush, while characters may still be queued; the queue may hold one
        // row at most.
        require(g_screen.pendingCount <= sz[1]);
        require(g_memory_console.cursorRow < sz[0] && g_memory_console.cursorCol < sz[1]);
        // The halves are checked on the console's own cells, so whatever is queued has to be
        // written out first.
        screen_flush();
        check_halves();
    }
    // g_host outlives the run, so its modes are put back for the next input.
    g_host.commandMode = 0;
    g_host.utf8Host = 0;
    return 0;
}
