// Characters beyond the code page in UTF-8 host mode: cells that hold a
// code point, wide characters over two cells, combining marks joining the
// cell before. Only a console that shows code points gets them; the
// 8-bit paths of screen.cpp never come here.
#include "telnet/emulation/screen.h"

#include "platform/cell_grid.h"
#include "platform/char_width.h"
#include "platform/glyphs.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/utf8_host.h"

#include <algorithm>

namespace {

int width() { return screen_columns_held(); }

// The column the next pending cell goes to once flushed: behind the
// pending cells, on the next row when a wrap is pending. The pending cells
// start at the cursor (every move flushes them first): it is read once a
// run.
void read_pending_start() {
    uint16_t row = 0, col = 0;
    con_get_cursor(&row, &col);
    g_screen.pendingStart = col;
}

inline int next_column() {
    const int W = width();
    if (g_screen.pendingStart < 0) read_pending_start();
    int start = std::min<int>(g_screen.pendingStart, W - 1);
    if (emu_host().autoWrap && g_screen.pendingWrap && start == W - 1) start = 0;
    const int p = start + g_screen.pendingCount;
    if (!emu_host().autoWrap) return std::min(p, W - 1);
    return p >= W ? p - W : p;
}

void add_mark(CellPoints& p, uint8_t byte, uint32_t mark) {
    if (p.base == 0) p.base = ntk::glyph_unicode(emu_console_codepage(), byte);
    for (uint32_t& m : p.marks)
        if (m == 0) {
            m = mark;
            return;
        }
    // More marks than a cell keeps: the rest are dropped.
}

// A mark joins the last character written: pending, or on the console
// left of the cursor (under it when a wrap is pending).
void join_previous(uint32_t mark) {
    int n = g_screen.pendingCount;
    if (n > 0) {
        if (n > 1 && g_screen.pendingPoints[n - 1].base == kWideTail) --n;
        add_mark(g_screen.pendingPoints[n - 1], g_screen.pendingCells[(n - 1) * 2], mark);
        g_screen.pendingPointsUsed = true;
        return;
    }
    uint16_t row = 0, col = 0;
    con_get_cursor(&row, &col);
    const bool atWrap = g_screen.pendingWrap && col == width() - 1;
    if (!atWrap) {
        if (col == 0) return;  // nothing before it on the row
        --col;
    }
    CellPoints p[2];
    uint16_t count = 1;
    if (con_read_points(p, &count, row, col) != 0 || count != 1) return;
    if (p[0].base == kWideTail && col > 0) {
        --col;
        count = 1;
        if (con_read_points(p, &count, row, col) != 0) return;
    }
    uint8_t cell[2];
    uint16_t bytes = 2;
    if (con_read_cells(cell, &bytes, row, col) != 0) return;
    add_mark(p[0], cell[0], mark);
    con_write_points(p, 1, row, col);
}

void queue(uint8_t byte, const CellPoints& p) {
    const int n = g_screen.pendingCount;
    g_screen.pendingCells[n * 2] = byte;
    g_screen.pendingCells[n * 2 + 1] = static_cast<uint8_t>(g_screen.attribute & 0xFF);
    g_screen.pendingPoints[n] = p;
    g_screen.pendingCount = n + 1;
    g_screen.pendingPointsUsed = true;
}

// Code-page cell of a character the code page lacks, as utf8_host_cell.
uint8_t shown_byte(int cell) { return cell >= 0 ? static_cast<uint8_t>(cell) : kUtf8Replacement; }

}  // namespace

namespace {

int columns_of(uint32_t u, int cell, bool shown) {
    if (u < 0xA0 || !shown) return cell >= 0 ? 1 : 0;  // C1 controls take no cell
    const int columns = ntk::char_columns(u);
    return columns == 2 && width() < 2 ? 1 : columns;
}

}  // namespace

int screen_point_columns(uint32_t u, int cell) { return columns_of(u, cell, con_points_shown()); }

void screen_put_point(uint32_t u, int cell) {
    const bool shown = con_points_shown();
    const int columns = columns_of(u, cell, shown);
    if (u < 0xA0 || !shown) {
        if (cell >= 0) screen_put_char(static_cast<uint8_t>(cell));
        return;
    }
    if (columns == 0) {
        join_previous(u);
        return;
    }
    const int W = width();
    // A character of the code page is its byte alone, as in 8-bit text.
    const bool own = cell >= 0 && cell != kUtf8Replacement;
    if (columns == 1) {
        if (own) {
            screen_put_char(static_cast<uint8_t>(cell));
            return;
        }
        if (g_screen.pendingCount >= W) screen_flush();
        queue(shown_byte(cell), CellPoints{u, {}});
        return;
    }
    if (g_screen.pendingCount + 2 > W) screen_flush();
    const int at = next_column();
    if (emu_host().autoWrap && at == W - 1) {
        // One column left: the character starts the next row, the last
        // column stays as it was.
        screen_flush();
        g_screen.pendingWrap = true;
        screen_take_pending_wrap();
    } else if (!emu_host().autoWrap && at >= W - 1) {
        // No wrap: the character takes the last two columns.
        screen_flush();
        CursorPos pos{};
        screen_get_cursor(&pos);
        pos.column = static_cast<uint8_t>(W - 2);
        screen_set_cursor(&pos);
    }
    queue(shown_byte(cell), CellPoints{u | kWideHead, {}});
    queue(' ', CellPoints{kWideTail, {}});
}

void screen_write_pending_points(int from, int count, int row, int col) {
    if (count <= 0) return;
    con_write_points(g_screen.pendingPoints + from, static_cast<uint16_t>(count), static_cast<uint16_t>(row),
                     static_cast<uint16_t>(col));
}

bool screen_write_shifted_row(uint16_t row, uint8_t* cells, int col, int n, bool insert) {
    if (!emu_host().utf8Host || !con_points_shown()) return false;
    const int W = width();
    CellPoints points[kMaxColumns];
    uint16_t count = static_cast<uint16_t>(W);
    if (con_read_points(points, &count, row, 0) != 0) return false;
    if (insert) {
        std::copy_backward(points + col, points + W - n, points + W);
        std::fill(points + col, points + col + n, CellPoints{});
    } else {
        std::copy(points + col + n, points + W, points + col);
        std::fill(points + W - n, points + W, CellPoints{});
    }
    ntk::grid_mend_row(cells, points, W);
    con_write_cells(cells, static_cast<uint16_t>(W * 2), row, 0);
    con_write_points(points, static_cast<uint16_t>(W), row, 0);
    return true;
}

namespace {

// One well-formed character of two to four bytes at p (RFC 3629: no
// overlong form, surrogate or code point past U+10FFFF); 0 when p does not
// start one within n bytes.
int decode(const uint8_t* p, int n, uint32_t* u) {
    const uint8_t b = p[0];
    int len;
    uint32_t v;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || p[1] < lo || p[1] > hi) return 0;
    v = (v << 6) | (p[1] & 0x3F);
    for (int k = 2; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[k] & 0x3F);
    }
    *u = v;
    return len;
}

}  // namespace

int screen_put_utf8_held(const uint8_t* text, int count, uint8_t* last) {
    const int W = width();
    const uint16_t codepage = emu_console_codepage();
    const bool wrap = emu_host().autoWrap != 0;
    int i = 0;
    while (i < count && text[i] >= 0x80) {
        uint32_t u = 0;
        const int len = decode(text + i, count - i, &u);
        if (len == 0 || u < 0xA0) break;
        const int columns = ntk::char_columns(u);
        if (columns == 0 || (columns == 2 && W < 2)) break;
        if (u == 0x00AD) break;  // soft hyphen: no code-page cell (utf8_host_cell)
        // The code pages' glyphs are one column wide each (a test holds
        // them to it): a wide character is never one of them.
        const int glyph = columns == 1 ? ntk::glyph_from_unicode(codepage, u) : -1;
        const int cell = glyph > 0 ? glyph : kUtf8Replacement;
        if (columns == 1) {
            if (g_screen.pendingCount >= W) screen_flush();
            const bool own = cell != kUtf8Replacement;
            queue(static_cast<uint8_t>(cell), own ? CellPoints{} : CellPoints{u, {}});
        } else {
            if (g_screen.pendingCount + 2 > W) screen_flush();
            const int at = next_column();
            if (wrap ? at == W - 1 : at >= W - 1) break;  // screen_put_point moves it first
            queue(static_cast<uint8_t>(cell), CellPoints{u | kWideHead, {}});
            queue(' ', CellPoints{kWideTail, {}});
        }
        *last = static_cast<uint8_t>(cell);
        i += len;
    }
    return i;
}
