#include "telnet/emulation/nvt.h"

#include "telnet/emulation/handlers.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/keyboard.h"

#include <mutex>

NvtState g_nvt;

namespace {

CursorPos cursor() {
    screen_flush();
    CursorPos p{};
    screen_get_cursor(&p);
    return p;
}

// Ends a pending wrap too (screen_set_cursor), also when it comes back to
// the last column before the next character.
void move_to(int row, int column) {
    CursorPos p{static_cast<uint16_t>(column), static_cast<uint16_t>(row)};
    screen_set_cursor(&p);
}

// Bytes that only take a cell in the ground state (every byte but the
// controls the NVT acts on).
bool takes_cell(uint8_t b) {
    switch (b) {
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
    case 0x0D: case 0x1B: case 0x84: case 0x88: case 0x9B:
        return false;
    default:
        return true;
    }
}

void show(uint8_t b) {
    screen_put_char(b);
    if (emu_host().logOn) emu_host().log(b);
}

// Index: down one row, scrolling the whole screen on the last.
void index_down() {
    CursorPos p = cursor();
    if (p.row < g_nvt.lastRow)
        move_to(p.row + 1, p.column);
    else
        screen_scroll(0, g_nvt.lastRow, 1);
}

void tab() {
    CursorPos p = cursor();
    if (p.column >= g_nvt.lastColumn) return;
    int c = p.column + 1;
    while (c < g_nvt.lastColumn && !g_nvt.tabStops[c]) ++c;
    move_to(p.row, c);
}

// ECMA-48 parameters: decimal numbers separated by ';', each held at 65535
// (as the VT rows hold theirs), so a CUP reaches every column of a wide
// screen.
int parameters(int* values) {
    int n = 0;
    int v = 0;
    bool any = false;
    for (int i = 0; i < g_nvt.sequenceLength; ++i) {
        uint8_t c = g_nvt.sequence[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            if (v > 65535) v = 65535;
            any = true;
        } else if (c == ';') {
            if (n < kNvtParamMax) values[n++] = v;
            v = 0;
            any = true;
        }
    }
    if (any && n < kNvtParamMax) values[n++] = v;
    return n;
}

void control_sequence(uint8_t final) {
    // Other finals end the sequence without effect: no cursor read, which
    // would write out the pending cells.
    if (!((final >= 'A' && final <= 'D') || final == 'H' || final == 'f')) return;
    int p[kNvtParamMax] = {};
    int count = parameters(p);
    int n = count > 0 && p[0] > 0 ? p[0] : 1;
    CursorPos at = cursor();
    int row = at.row, col = at.column;
    switch (final) {
    case 'A':  // CUU
        move_to(n > row ? 0 : row - n, col);
        break;
    case 'B':  // CUD
        move_to(row + n > g_nvt.lastRow ? g_nvt.lastRow : row + n, col);
        break;
    case 'C':  // CUF
        move_to(row, col + n > g_nvt.lastColumn ? g_nvt.lastColumn : col + n);
        break;
    case 'D':  // CUB
        move_to(row, n > col ? 0 : col - n);
        break;
    case 'H':  // CUP
    case 'f': {
        int r = 0, c = 0;
        if (count >= 1) r = (p[0] > 0 ? p[0] : 1) - 1;
        if (count >= 2) c = (p[1] > 0 ? p[1] : 1) - 1;
        if (r > g_nvt.lastRow) r = g_nvt.lastRow;
        if (c > g_nvt.lastColumn) c = g_nvt.lastColumn;
        move_to(r, c);
        break;
    }
    default:
        break;
    }
}

void ground(uint8_t b) {
    switch (b) {
    case 0x07:
        con_beep(1000, 80);
        break;
    case 0x08: {
        CursorPos p = cursor();
        if (p.column > 0) move_to(p.row, p.column - 1);
        break;
    }
    case 0x09:
        tab();
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x84:  // IND
        if (emu_host().logOn && b == 0x0A) emu_host().log(b);
        index_down();
        break;
    case 0x0D: {
        if (emu_host().logOn) emu_host().log(b);
        CursorPos p = cursor();
        move_to(p.row, 0);
        if (emu_host().mapCr) index_down();
        break;
    }
    case 0x1B:
        g_nvt.sequenceLength = 0;
        g_nvt.state = NVT_ESCAPE;
        break;
    case 0x88: {  // HTS
        CursorPos p = cursor();
        if (p.column < kMaxColumns) g_nvt.tabStops[p.column] = true;
        break;
    }
    case 0x9B:  // CSI
        g_nvt.sequenceLength = 0;
        g_nvt.state = NVT_CSI;
        break;
    default:
        // Everything else, NUL and DEL included, takes a cell.
        show(b);
        break;
    }
}

void escape(uint8_t b) {
    g_nvt.state = NVT_GROUND;
    if (b == 0x1B) {
        show('^');
    } else if (b == '[') {
        g_nvt.sequenceLength = 0;
        g_nvt.state = NVT_CSI;
    } else {
        show('^');
        show(b);
    }
}

void sequence(uint8_t b) {
    if (b >= 0x20 && b <= 0x3F) {
        // Bytes past the buffer are dropped; the sequence still ends at its
        // final byte.
        if (g_nvt.sequenceLength < kNvtSequenceMax) g_nvt.sequence[g_nvt.sequenceLength++] = b;
        return;
    }
    if (b == 0x1B) {
        show('^');
        show('[');
        g_nvt.sequenceLength = 0;
        g_nvt.state = NVT_ESCAPE;
        return;
    }
    g_nvt.state = NVT_GROUND;
    control_sequence(b);
}

// UTF-8 host mode: one decoded character (or a replacement) acts as a
// byte that takes a cell would in the state it meets; C1 controls are
// characters there, never controls.
void utf8_char(void*, uint32_t u, int cell) {
    switch (g_nvt.state) {
    case NVT_ESCAPE:
        g_nvt.state = NVT_GROUND;
        screen_put_char('^');
        break;
    case NVT_CSI:
        g_nvt.state = NVT_GROUND;  // ends the sequence without effect
        return;
    default: break;
    }
    screen_put_point(u, cell);
}


void limits() {
    const EmulatorHost& s = emu_host();
    g_nvt.firstRow = 0;
    g_nvt.lastRow = (s.screenRows > 0 ? s.screenRows : 25) - 1;
    g_nvt.lastColumn = screen_columns() - 1;
    for (int c = 8; c < g_nvt.lastColumn; c += 8) g_nvt.tabStops[c] = true;
}

}  // namespace

void nvt_resize() {
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    limits();
}

void nvt_init() {
    // A 132-column mode left by another row ends with it.
    screen_set_wide(false);
    limits();
    g_nvt.utf8 = Utf8Decoder{};
}

int nvt_output(const uint8_t* bytes, int count) {
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    // A window resize changes the size under us: take the new limits.
    if (emu_host().emulatorRestart) {
        nvt_init();
        emu_host().emulatorRestart = 0;
    } else if ((emu_host().screenRows > 0 && g_nvt.lastRow != emu_host().screenRows - 1) ||
               g_nvt.lastColumn != screen_columns() - 1) {
        limits();  // a resize the session did not pass on
    }
    const bool utf8 = emu_host().utf8Host;
    if (!utf8) g_nvt.utf8 = Utf8Decoder{};
    // In UTF-8 host mode nothing of 0x80 and above is a byte of its own.
    auto plain = [utf8](uint8_t b) { return takes_cell(b) && !(utf8 && b >= 0x80); };
    const bool runs = utf8 && !emu_host().logOn && con_points_shown();
    for (int i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (runs && b >= 0xC2 && g_nvt.state == NVT_GROUND && !utf8_host_pending(g_nvt.utf8)) {
            // Whole characters a run at a time; the rest one byte at a time below.
            uint8_t last = 0;
            if (const int n = screen_put_utf8_held(bytes + i, count - i, &last)) {
                i += n - 1;
                continue;
            }
        }
        if (utf8 && (b >= 0x80 || utf8_host_pending(g_nvt.utf8))) {
            if (utf8_host_byte(g_nvt.utf8, b, utf8_char, nullptr) == 0) --i;
            continue;
        }
        if (g_nvt.state == NVT_GROUND && plain(b)) {
            // A run of plain bytes goes to the screen in one call; its
            // printable ASCII the screen layer takes a block at a time.
            int end = i + 1;
            if (b >= 0x20 && b < 0x7F) {
                end = i + screen_put_mapped_held(nullptr, bytes + i, count - i);
            } else {
                while (end < count && plain(bytes[end])) ++end;
                screen_put_string_held(bytes + i, end - i);
            }
            if (emu_host().logOn)
                for (int k = i; k < end; ++k) emu_host().log(bytes[k]);
            i = end - 1;
            continue;
        }
        if (g_nvt.state == NVT_CSI) {
            // The sequence's parameter and intermediate bytes, a run at a
            // time; those past the buffer are dropped.
            int end = i;
            while (end < count && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
            for (int k = i; k < end && g_nvt.sequenceLength < kNvtSequenceMax; ++k)
                g_nvt.sequence[g_nvt.sequenceLength++] = bytes[k];
            if (end >= count) break;
            i = end;
            b = bytes[i];
            if (utf8 && b >= 0x80) {
                --i;  // a character: decoded above
                continue;
            }
        }
        switch (g_nvt.state) {
        case NVT_ESCAPE: escape(b); break;
        case NVT_CSI: sequence(b); break;
        default: ground(b); break;
        }
    }
    screen_flush();
    return count;
}

int nvt_key(const KeyEvent* event) {
    uint8_t k = event->character;
    uint8_t scan = event->scan;
    if (scan == 0xE0 || scan == 0xAF || scan == 0x4A || scan == 0x4E || scan == 0xAE) k = 0;
    if (k == 0) {
        if (scan == 0xE0) {
            if (event->character == '\r') return send_line_end(true);  // keypad Enter
            const uint8_t slash = '/';
            return emu_host().send(&slash, 1, HOST_SEND_USER);
        }
        if (scan > 0xAF) return 0;
        const uint8_t space = ' ';
        return emu_host().send(&space, 1, HOST_SEND_USER);
    }
    if (k == '\r') return send_line_end(true);
    const bool ctrl = event->shiftState & 0x0004;
    // UTF-8 host mode: a character of the code page goes out as UTF-8 (the
    // grey keys keep their 0xE0).
    const bool grey = k == 0xE0 && scan != 0;
    const bool text = !grey && (k >= 0x80 || (!ctrl && (k == 0x14 || k == 0x15)));
    if (emu_host().utf8Host && text) {
        uint8_t out[4];
        const size_t n = utf8_from_console(k, emu_console_codepage(), out);
        return emu_host().send(out, static_cast<int>(n), HOST_SEND_USER);
    }
    if (!ctrl) {
        if (k == 0x14) k = 0xB6;
        else if (k == 0x15) k = 0xA7;
    }
    return emu_host().send(&k, 1, HOST_SEND_USER);
}

int nvt_keyboard(const KeyEvent* key) { return nvt_key(key); }
