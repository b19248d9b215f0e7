// The screen layer: printable characters are queued as pending cells and
// written with one console call per flush; wrapping at the right margin and
// scrolling at the bottom line happen only while flushing. The console is
// the screen memory: operations that need old contents read it back.
#include "telnet/emulation/screen.h"

#include "platform/console.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// State shared by the functions below, which take its recursive screenLock on entry; the ones
// ending in _held expect the caller to have it. Recursion is needed because they call one another,
// as screen_put_char calls screen_flush.
Screen g_screen;
// Null means no automatic printing. The hook can run in the middle of screen_flush, while
// pendingCount still covers the batch, so it must not call anything that flushes or the same cells
// would be written twice. screen_row_text doesn't flush.
void (*screen_autoprint_row)(int row) = nullptr;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Screen size in use, kept inside what pendingCells and the save buffer hold.
int own_width() { return std::clamp<int>(emu_host().screenColumns, 1, kMaxColumns); }
int width() { return g_screen.wide ? kWideColumns : g_screen.narrow ? 80 : own_width(); }
int height() { return std::clamp<int>(emu_host().screenRows, 1, kMaxRows); }

// Two bytes per cell, character then attribute.
constexpr size_t kSaveBytes = static_cast<size_t>(kMaxColumns) * kMaxRows * 2;

uint8_t erase_attribute() {
    return emu_host().eraseWithCurrent ? static_cast<uint8_t>(g_screen.attribute & 0xFF)
                                      : static_cast<uint8_t>(attribute_default());
}

// Scrolls the full screen at its current width, whatever scrolling region an emulator keeps; this
// is how wrapping makes room at the bottom row.
void scroll_whole_up(int lines) {
    uint8_t blank[2];
    screen_blank_cell(blank);
    con_scroll_up(0, 0, static_cast<uint16_t>(height() - 1), static_cast<uint16_t>(width() - 1),
                  static_cast<uint16_t>(lines), blank);
}

void autoprint(int row) {
    if (screen_autoprint_row) screen_autoprint_row(row);
}

// Console counts are 16 bits: a run over more cells than that goes in
// pieces of whole rows.
int rows_per_call(int unitsPerRow) { return std::max(1, 0xFFFF / unitsPerRow); }

void fill_blank(int row, int col, int count) {
    uint8_t blank[2];
    screen_blank_cell(blank);
    const int W = width();
    const int most = rows_per_call(W) * W;
    while (count > 0) {
        const int n = std::min(count, most - col);
        con_fill_cells(blank, static_cast<uint16_t>(n), static_cast<uint16_t>(row), static_cast<uint16_t>(col));
        row += (col + n) / W;
        col = 0;
        count -= n;
    }
}

// The whole screen between the console and the save buffer, the same
// pieces of whole rows.
void save_buffer_transfer(bool read) {
    const int W = width(), R = height();
    const int step = rows_per_call(W * 2);
    for (int r = 0; r < R; r += step) {
        const int rows = std::min(step, R - r);
        uint8_t* at = g_screen.saveBuffer + static_cast<size_t>(r) * W * 2;
        uint16_t bytes = static_cast<uint16_t>(rows * W * 2);
        if (read)
            con_read_cells(at, &bytes, static_cast<uint16_t>(r), 0);
        else
            con_write_cells(at, bytes, static_cast<uint16_t>(r), 0);
    }
}

// Uses the default attribute, not the one chosen for erasing, so cells that a later read leaves
// unfilled come back as plain blanks.
void blank_save_buffer() {
    const auto attr = static_cast<uint8_t>(attribute_default());
    for (size_t i = 0; i < kSaveBytes; i += 2) {
        g_screen.saveBuffer[i] = ' ';
        g_screen.saveBuffer[i + 1] = attr;
    }
}

// The whole screen's points into the save copy (save) or back from it,
// a row at a time. A console without points has none to keep.
void save_points(bool save) {
    if (!emu_host().utf8Host || !con_points_shown()) return;
    if (!g_screen.savePoints)
        g_screen.savePoints = new (std::nothrow) CellPoints[static_cast<size_t>(kMaxColumns) * kMaxRows];
    if (!g_screen.savePoints) return;
    const int W = width();
    for (int r = 0; r < height(); ++r) {
        CellPoints* row = g_screen.savePoints + static_cast<size_t>(r) * W;
        uint16_t count = static_cast<uint16_t>(W);
        if (save)
            con_read_points(row, &count, static_cast<uint16_t>(r), 0);
        else
            con_write_points(row, count, static_cast<uint16_t>(r), 0);
    }
}

void trace_error(const char* call, int rc) {
    char line[96];
    std::snprintf(line, sizeof line, "Error calling %s, rc=%d\n", call, rc);
    emu_host().trace(line);
}

// Reads the cursor row into cells (W cells); false after a traced failure.
bool read_cursor_row(uint8_t* cells, uint16_t* row, uint16_t* col) {
    // The caller's buffer needs width() * 2 bytes; callers size it for kMaxColumns. When just the
    // cell read fails, row and col have already been set.
    int rc = con_get_cursor(row, col);
    if (rc != 0) {
        trace_error("ConCursorQuery", rc);
        return false;
    }
    uint16_t bytes = static_cast<uint16_t>(width() * 2);
    rc = con_read_cells(cells, &bytes, *row, 0);
    if (rc != 0) {
        trace_error("ConCellsRead", rc);
        return false;
    }
    return true;
}

// Cells of the printable ASCII (0x20-0x7E) at text, each byte itself with
// attr and a space as `space`, into out: at most room bytes, the first
// other byte ends the run; returns the bytes taken. avail is what text
// holds from there on. Sixteen bytes go at a time while text and the
// pending buffer have room for a whole block: a block past the run's end
// is written too, into slots past pendingCount, which hold nothing yet.
int ascii_cells(uint8_t* out, const uint8_t* text, int avail, int room, uint8_t attr, uint8_t space) {
    int k = 0;
#if defined(__SSE2__)
    const uint8_t* const limit = g_screen.pendingCells + std::size(g_screen.pendingCells);
    const __m128i low = _mm_set1_epi8(0x1F), high = _mm_set1_epi8(0x7F), blank = _mm_set1_epi8(' ');
    const __m128i shown = _mm_set1_epi8(static_cast<char>(space)), a = _mm_set1_epi8(static_cast<char>(attr));
    while (k < room && avail - k >= 16 && out + k * 2 + 32 <= limit) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        // Signed compares: bytes from 0x80 up are below 0x1F.
        const int printable = _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(b, low), _mm_cmplt_epi8(b, high)));
        const __m128i spaces = _mm_cmpeq_epi8(b, blank);
        b = _mm_or_si128(_mm_andnot_si128(spaces, b), _mm_and_si128(spaces, shown));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * 2), _mm_unpacklo_epi8(b, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * 2 + 16), _mm_unpackhi_epi8(b, a));
        const int run = printable == 0xFFFF ? 16 : __builtin_ctz(~printable);
        if (run < 16 || k + 16 >= room) return std::min(k + run, room);
        k += 16;
    }
#endif
    for (; k < room; ++k) {
        const uint8_t b = text[k];
        if (b < 0x20 || b >= 0x7F) break;
        out[k * 2] = b == ' ' ? space : b;
        out[k * 2 + 1] = attr;
    }
    return k;
}

}  // namespace

void screen_blank_cell(uint8_t cell[2]) {
    cell[0] = ' ';
    cell[1] = erase_attribute();
}

void screen_put_char(uint8_t ch) {
    Guard g(g_screen.screenLock);
    // A full queue is flushed before the next character, not after the last one, so at most one
    // row's worth of cells is pending. screen_flush relies on that to wrap once at most.
    if (g_screen.pendingCount >= width()) screen_flush();
    // The underline rendition is shown by the text's colour alone, which a space would not
    // display, so an underscore stands in for it.
    if ((g_screen.attribute & REND_UNDERLINE) && ch == ' ') ch = '_';
    int n = g_screen.pendingCount;
    g_screen.pendingCells[n * 2] = ch;
    g_screen.pendingCells[n * 2 + 1] = static_cast<uint8_t>(g_screen.attribute & 0xFF);
    g_screen.pendingCount = n + 1;
}

// The same cells screen_put_char would queue, a run at a time: one lock and
// one copy per run instead of per character.
void screen_put_string(const uint8_t* text, int count) {
    Guard g(g_screen.screenLock);
    screen_put_string_held(text, count);
}

void screen_put_string_held(const uint8_t* text, int count) {
    // Read once for the whole text; the lock held by the caller keeps another thread from changing
    // the attribute halfway.
    const uint8_t attr = static_cast<uint8_t>(g_screen.attribute & 0xFF);
    const bool underline = (g_screen.attribute & REND_UNDERLINE) != 0;
    const int W = width();
    int i = 0;
    while (i < count) {
        if (g_screen.pendingCount >= W) screen_flush();
        int n = g_screen.pendingCount;
        // A run ends where the text or the queue does: with a width of 80 and 70 cells pending, 25
        // characters go in as 10, a flush, then 15.
        int run = std::min(count - i, W - n);
        uint8_t* out = g_screen.pendingCells + n * 2;
        for (int k = 0; k < run; ++k) {
            uint8_t ch = text[i + k];
            if (underline && ch == ' ') ch = '_';
            out[k * 2] = ch;
            out[k * 2 + 1] = attr;
        }
        g_screen.pendingCount = n + run;
        i += run;
    }
}

int screen_put_mapped_held(const uint8_t* map, const uint8_t* text, int count) {
    const uint8_t attr = static_cast<uint8_t>(g_screen.attribute & 0xFF);
    const uint8_t space = (g_screen.attribute & REND_UNDERLINE) ? '_' : ' ';
    const int W = width();
    int i = 0;
    while (i < count) {
        if (g_screen.pendingCount >= W) screen_flush();
        const int n = g_screen.pendingCount;
        const int room = std::min(W - n, count - i);
        uint8_t* out = g_screen.pendingCells + n * 2;
        int k = 0;
        if (map == nullptr) {
            k = ascii_cells(out, text + i, count - i, room, attr, space);
        } else {
            for (; k < room; ++k) {
                const uint8_t b = text[i + k];
                if (b < 0x20 || b >= 0x7F) break;
                uint8_t ch = map[b] ? map[b] : b;
                if (ch == ' ') ch = space;
                out[k * 2] = ch;
                out[k * 2 + 1] = attr;
            }
        }
        g_screen.pendingCount = n + k;
        i += k;
        if (k < room || k == 0) break;
    }
    return i;
}

namespace {

// Pending cells [from, from + count) to (row, col), with their points.
void write_pending(int from, int count, int row, int col) {
    con_write_cells(g_screen.pendingCells + from * 2, static_cast<uint16_t>(count * 2), static_cast<uint16_t>(row),
                    static_cast<uint16_t>(col));
    if (g_screen.pendingPointsUsed) screen_write_pending_points(from, count, row, col);
}

}  // namespace

namespace {
bool flush_pending(bool place, uint16_t* outRow, uint16_t* outCol);
}  // namespace

void screen_flush() {
    Guard g(g_screen.screenLock);
    uint16_t row = 0, col = 0;
    flush_pending(true, &row, &col);
}

namespace {

// The pending cells written (screen_flush); false when there were none.
// place: the cursor they leave goes onto the console, and true means it is
// there, at *outRow, *outCol. Not placed, it is only given back: the caller
// puts the cursor somewhere next, one console call instead of two.
bool flush_pending(bool place, uint16_t* outRow, uint16_t* outCol) {
    const int n = g_screen.pendingCount;
    if (n == 0) return false;
    const int W = width();
    const int R = height();
    uint16_t r16 = 0, c16 = 0;
    con_get_cursor(&r16, &c16);
    int row = std::min<int>(r16, R - 1);
    int col = std::min<int>(c16, W - 1);

    // The cursor was moved away from the last column since the last flush.
    if (g_screen.pendingWrap && col != W - 1) g_screen.pendingWrap = false;

    if (emu_host().autoWrap) {
        if (g_screen.pendingWrap) {
            g_screen.pendingWrap = false;
            autoprint(row);
            col = 0;
            if (++row > R - 1) {
                scroll_whole_up(1);
                row = R - 1;
            }
            con_row_wrapped(row - 1);
        }
        const int wraps = col + n > W ? 1 : 0;
        if (row + wraps > R - 1) {
            scroll_whole_up(row + wraps - (R - 1));
            row -= wraps;
        }
        if (col + n <= W) {
            write_pending(0, n, row, col);
        } else {
            const int first = W - col;
            write_pending(0, first, row, col);
            write_pending(first, n - first, row + 1, 0);
            con_row_wrapped(row);
        }
        row += wraps;
        if (col + n == W) {
            col = W - 1;
            if (g_screen.wrapAtMargin) {
                autoprint(row);
                col = 0;
                if (++row > R - 1) {
                    scroll_whole_up(1);
                    row = R - 1;
                }
                con_row_wrapped(row - 1);
            } else {
                g_screen.pendingWrap = true;
            }
        } else {
            col = (col + n) % W;
        }
    } else {
        if (col + n < W) {
            write_pending(0, n, row, col);
            col += n;
        } else {
            const int first = W - col;
            write_pending(0, first, row, col);
            // The rest overwrite one another in the last column; only the
            // last of them stays visible, so write just that one.
            if (n > first) write_pending(n - 1, 1, row, W - 1);
            col = W - 1;
        }
    }
    *outRow = static_cast<uint16_t>(row);
    *outCol = static_cast<uint16_t>(col);
    const bool placed = !place || con_set_cursor(*outRow, *outCol) == 0;
    g_screen.pendingCount = 0;
    g_screen.pendingStart = -1;
    if (g_screen.pendingPointsUsed) {
        std::fill_n(g_screen.pendingPoints, n, CellPoints{});
        g_screen.pendingPointsUsed = false;
    }
    return placed;
}

}  // namespace

void screen_take_pending_wrap() {
    Guard g(g_screen.screenLock);
    screen_flush();
    if (!g_screen.pendingWrap) return;
    g_screen.pendingWrap = false;
    uint16_t r16 = 0, c16 = 0;
    con_get_cursor(&r16, &c16);
    const int W = width();
    const int R = height();
    if (!emu_host().autoWrap || c16 != W - 1) return;
    int row = std::min<int>(r16, R - 1);
    autoprint(row);
    if (++row > R - 1) {
        scroll_whole_up(1);
        row = R - 1;
    }
    con_row_wrapped(row - 1);
    con_set_cursor(static_cast<uint16_t>(row), 0);
}

void screen_fill_all(uint8_t ch, uint8_t attribute) {
    Guard g(g_screen.screenLock);
    // Text queued earlier must land before the fill, or a later flush would write it over the
    // filled screen.
    screen_flush();
    g_screen.pendingWrap = false;
    const uint8_t cell[2] = {ch, attribute};
    for (int r = 0; r < height(); ++r) con_fill_cells(cell, static_cast<uint16_t>(width()), static_cast<uint16_t>(r), 0);
}

namespace {

// The console takes the width of the DECCOLM mode asked for (neither: the
// screen's own); a console that refuses keeps the width and the mode.
void set_width(bool wide, bool narrow) {
    screen_flush();
    g_screen.pendingWrap = false;
    const int own = own_width();
    if (wide && own == kWideColumns) wide = false;  // 132 of its own
    if (narrow && own == 80) narrow = false;        // 80 of its own
    if (wide == g_screen.wide && narrow == g_screen.narrow) return;
    ModeRecord mode{};
    if (con_get_mode(&mode) != 0) return;
    mode.columns = static_cast<uint16_t>(wide ? kWideColumns : narrow ? 80 : own);
    if (mode.columns != width()) {
        const int rc = con_set_mode(&mode);
        if (rc != 0) {
            trace_error("ConModeSet", rc);
            return;
        }
    }
    g_screen.wide = wide;
    g_screen.narrow = narrow;
}

}  // namespace

// Here false asks for 80 columns, whereas in screen_set_wide it returns to the screen's own width:
// on a 100-column screen they give 80 and 100.
void screen_set_column_mode(bool wide) {
    Guard g(g_screen.screenLock);
    set_width(wide, !wide);
}

void screen_set_wide(bool wide) {
    Guard g(g_screen.screenLock);
    set_width(wide, false);
}

void screen_get_cursor(CursorPos* pos) {
    Guard g(g_screen.screenLock);
    uint16_t row = 0, col = 0;
    if (!flush_pending(true, &row, &col)) con_get_cursor(&row, &col);
    pos->column = col;
    pos->row = row;
}

void screen_set_cursor(CursorPos* pos) {
    Guard g(g_screen.screenLock);
    uint16_t row = 0, col = 0;
    const bool flushed = flush_pending(false, &row, &col);
    if (pos->column > width() - 1) pos->column = static_cast<uint16_t>(width() - 1);
    if (pos->row > height() - 1) pos->row = static_cast<uint16_t>(height() - 1);
    // A console that refuses the place keeps the cursor where the cells
    // left it.
    if (con_set_cursor(pos->row, pos->column) != 0 && flushed) con_set_cursor(row, col);
    g_screen.pendingWrap = false;
}

uint16_t screen_get_attribute() {
    Guard g(g_screen.screenLock);
    return g_screen.attribute;
}

void screen_set_attribute(uint16_t attribute) {
    Guard g(g_screen.screenLock);
    g_screen.attribute = attribute;
}

// A positive count moves the rows up, a negative one down, and the cursor stays where it is.
// Queued text is not flushed here, so a caller that wants it scrolled along must flush first, as
// the PXT handlers do through cursor().
void screen_scroll(int top, int bottom, int lines) {
    Guard g(g_screen.screenLock);
    const int R = height();
    if (top < 0 || top > bottom || bottom > emu_host().screenRows || lines == 0) return;
    // A bottom of screenRows names a row past the screen: stop at the last.
    bottom = std::min(bottom, R - 1);
    // Can become true through the line above: on 25 rows, a top and bottom of 25 leave the bottom
    // at 24.
    if (top > bottom) return;
    const int count = std::min(lines > 0 ? lines : -lines, bottom - top + 1);
    uint8_t blank[2];
    screen_blank_cell(blank);
    const auto t = static_cast<uint16_t>(top), b = static_cast<uint16_t>(bottom);
    const auto right = static_cast<uint16_t>(width() - 1);
    if (lines > 0)
        con_scroll_up(t, 0, b, right, static_cast<uint16_t>(count), blank);
    else
        con_scroll_down(t, 0, b, right, static_cast<uint16_t>(count), blank);
}

void screen_clear_lines(int first, int count) {
    Guard g(g_screen.screenLock);
    screen_flush();
    const int R = height();
    if (first < 0 || first >= R || count <= 0) return;
    // Cut to the rows that exist: on 25 rows, ten lines from row 20 become five. The fill below
    // runs over row ends, so one call is enough.
    count = std::min(count, R - first);
    fill_blank(first, 0, count * width());
}

// Mode 0 erases from the cursor to the end of the row, 1 from the start up to the cursor, 2 the
// whole row. The cursor's own cell is included each time and the cursor doesn't move.
void screen_erase_line(int mode) {
    Guard g(g_screen.screenLock);
    screen_flush();
    uint16_t row = 0, col = 0;
    con_get_cursor(&row, &col);
    const int W = width();
    switch (mode) {
    case 0:
        // With the wrap cancelled, the next character goes into the erased last column instead of
        // the next row.
        if (emu_host().autoWrap && g_screen.pendingWrap) g_screen.pendingWrap = false;
        fill_blank(row, col, W - col);
        break;
    case 1:
        fill_blank(row, 0, col + 1);
        break;
    case 2:
        fill_blank(row, 0, W);
        break;
    default:
        break;
    }
}

// The modes match those of screen_erase_line, extended to the rows below or above. On 80 by 25
// with the cursor at row 10, column 20, mode 0 blanks 60 cells and then 14 * 80 = 1120. The cursor
// stays, in mode 2 as well.
void screen_erase_display(int mode) {
    Guard g(g_screen.screenLock);
    screen_flush();
    uint16_t row = 0, col = 0;
    con_get_cursor(&row, &col);
    const int W = width();
    const int R = height();
    switch (mode) {
    case 0:
        fill_blank(row, col, W - col);
        if (row + 1 < R) fill_blank(row + 1, 0, (R - row - 1) * W);
        break;
    case 1:
        if (row > 0) fill_blank(0, 0, row * W);
        fill_blank(row, 0, col + 1);
        break;
    case 2:
        fill_blank(0, 0, R * W);
        break;
    default:
        break;
    }
}

void screen_insert_blank() {
    Guard g(g_screen.screenLock);
    screen_flush();
    uint8_t cells[kMaxColumns * 2];
    uint16_t row = 0, col = 0;
    if (!read_cursor_row(cells, &row, &col)) return;
    const int W = width();
    if (col >= W) return;
    std::memmove(cells + (col + 1) * 2, cells + col * 2, static_cast<size_t>(W - 1 - col) * 2);
    cells[col * 2] = ' ';  // keeps the attribute of the cell that stood there
    if (!screen_write_shifted_row(row, cells, col, 1, true)) con_write_cells(cells, static_cast<uint16_t>(W * 2), row, 0);
}

void screen_delete_chars(int n) {
    Guard g(g_screen.screenLock);
    screen_flush();
    uint8_t cells[kMaxColumns * 2];
    uint16_t row = 0, col = 0;
    if (!read_cursor_row(cells, &row, &col)) return;
    const int W = width();
    if (col >= W) return;
    if (n <= 0) n = 1;
    if (col + n > W) n = W - col;
    std::memmove(cells + col * 2, cells + (col + n) * 2, static_cast<size_t>(W - col - n) * 2);
    uint8_t blank[2];
    screen_blank_cell(blank);
    for (int i = W - n; i < W; ++i) {
        cells[i * 2] = blank[0];
        cells[i * 2 + 1] = blank[1];
    }
    if (!screen_write_shifted_row(row, cells, col, n, false)) con_write_cells(cells, static_cast<uint16_t>(W * 2), row, 0);
}

void screen_save() {
    Guard g(g_screen.screenLock);
    if (!g_screen.saveBuffer) return;
    // Flush before reading the cursor, so the saved cursor stands behind
    // the text that was still pending.
    screen_flush();
    uint16_t row = 0, col = 0;
    con_get_cursor(&row, &col);
    g_screen.savedCursor = CursorPos{col, row};
    blank_save_buffer();
    save_buffer_transfer(true);
    save_points(true);
    emu_host().commandMode = 1;
}

void screen_restore(int flag) {
    Guard g(g_screen.screenLock);
    if (flag != 0 || !g_screen.saveBuffer) return;
    save_buffer_transfer(false);
    save_points(false);
    con_set_cursor(g_screen.savedCursor.row, g_screen.savedCursor.column);
    emu_host().commandMode = 0;
}

// Returns 0 when the buffer can't be allocated and 1 otherwise. A repeated call keeps the buffer
// g_screen already owns and only blanks it.
int screen_init() {
    Guard g(g_screen.screenLock);
    // Sized for the largest screen, so a later mode change cannot outgrow it.
    if (!g_screen.saveBuffer) g_screen.saveBuffer = new (std::nothrow) uint8_t[kSaveBytes];
    if (!g_screen.saveBuffer) return 0;
    blank_save_buffer();
    return 1;
}

// A value of 1 hides the cursor and any other shows it. The shape is read first so that its other
// fields are set back unchanged.
void screen_show_cursor(int hide) {
    Guard g(g_screen.screenLock);
    CursorShape shape{};
    con_get_cursor_shape(&shape);
    shape.attribute = hide == 1 ? 0xFFFF : 0;
    con_set_cursor_shape(&shape);
}

int screen_columns() {
    Guard g(g_screen.screenLock);
    return width();
}

int screen_columns_held() { return width(); }

// The buffer must hold width() bytes and gets no terminating zero. It is filled with spaces first,
// so a row outside the screen reads as blank; text still queued is not included.
void screen_row_text(int row, char* buffer) {
    Guard g(g_screen.screenLock);
    const int W = width();
    std::memset(buffer, ' ', static_cast<size_t>(W));
    if (row < 0 || row >= height()) return;
    uint16_t count = static_cast<uint16_t>(W);
    con_read_chars(buffer, &count, static_cast<uint16_t>(row), 0);
}

uint16_t attribute_compose(uint16_t rendition) {
    Guard g(g_screen.screenLock);
    return attribute_compose_held(rendition);
}

// Turns a rendition word into a console attribute in the low byte and keeps the flags in the high
// byte, where screen_put_char looks for REND_UNDERLINE. A configured colour of 0xFF counts as not
// set and falls back to 7 on 0. The caller must hold the lock.
uint16_t attribute_compose_held(uint16_t rendition) {
    uint16_t R = rendition;
    const unsigned fore = g_screen.colorFore != 0xFF ? g_screen.colorFore : 7;
    const unsigned back = g_screen.colorBack != 0xFF ? g_screen.colorBack : 0;
    if (R == 0) return static_cast<uint16_t>((back * 16 + fore) & 0xFF);
    unsigned a;
    // Colours chosen by the host come from the word's own low byte; without either flag that byte
    // is ignored and the configured colours are used.
    if (R & (REND_FORE | REND_BACK)) {
        a = (R & REND_FORE) ? (R & 0x0Fu) : fore;  // bit 3: a bright colour (SGR 90-97)
        if (R & REND_BACK) {
            if (emu_host().mergeBackground) R = static_cast<uint16_t>(R | ((back * 16) & 0xF0));
            a |= R & 0x70u;
        }
        if (R & REND_INVISIBLE) {
            // Gives the text the colour bits of its background.
            a = (a & ~7u) | ((R & 0x70u) / 16);
        } else {
            if (R & REND_BOLD) a |= 0x08;
            // Replaces the whole foreground half, including the bright bit set for bold just
            // before, so underline wins over bold.
            if (R & REND_UNDERLINE) a = (a & 0xF0u) | (static_cast<unsigned>(emu_host().underlineColor) & 0x0Fu);
            // Exchanges the two three-bit colours and leaves the bright and blink bits in place:
            // 0x1E becomes 0x69.
            if (R & REND_REVERSE) a = ((a & 7u) << 4) | ((a >> 4) & 7u) | (a & 0x88u);
        }
    } else if (R & REND_INVISIBLE) {
        // Multiplying by 17 puts one colour into both halves: 7 * 17 = 0x77.
        a = (R & REND_REVERSE) ? fore * 17 : back * 17;
    } else {
        unsigned f = fore;
        unsigned intensity = 0;
        if (R & REND_UNDERLINE)
            f = g_screen.colorUnderline != 0xFF ? g_screen.colorUnderline
                                                : static_cast<unsigned>(emu_host().underlineColor);
        if (R & REND_BOLD) {
            // A configured bold colour replaces the bright bit, except in underlined text, which
            // keeps its own colour and is brightened instead.
            if (g_screen.colorBold != 0xFF && !(R & REND_UNDERLINE))
                f = g_screen.colorBold;
            else
                intensity = 0x08;
        }
        // With text 7 on background 1, reverse gives 1 + 7 * 16 = 0x71. The bright bit is added
        // after the exchange, so bold makes it 0x79.
        a = ((R & REND_REVERSE) ? back + f * 16 : f + back * 16) | intensity;
    }
    if (R & REND_BLINK) a |= 0x80;
    return static_cast<uint16_t>((a & 0xFF) | (rendition & 0xFF00));
}

// Works on the low byte alone: the masks drop any rendition flags above it.
uint16_t attribute_swap(uint16_t attribute) {
    return static_cast<uint16_t>(((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07) | (attribute & 0x88));
}

uint16_t attribute_default() {
    Guard g(g_screen.screenLock);
    return attribute_default_held();
}

// Carries no rendition flags, so assigning it to a rendition, as SGR 0 does in the PXT row,
// switches off bold, underline and the rest.
uint16_t attribute_default_held() {
    const unsigned fore = g_screen.colorFore != 0xFF ? g_screen.colorFore : 7;
    const unsigned back = g_screen.colorBack != 0xFF ? g_screen.colorBack : 0;
    return static_cast<uint16_t>((back * 16 + fore) & 0xFF);
}

void attribute_reset() {
    Guard g(g_screen.screenLock);
    // 0xFF marks a colour as not configured, which makes the compose functions use their
    // fallbacks.
    g_screen.colorFore = g_screen.colorBack = g_screen.colorBold = g_screen.colorUnderline = 0xFF;
    g_screen.attribute = 7;
}

// Text and background colours also change the attribute in force, and the masks drop its rendition
// flags: 0x17 with text colour 2 becomes 0x12. The underline and bold colours show up at the next
// attribute_compose. A colour above 7 would spill into neighbouring bits.
void attribute_set_color(uint8_t color, int which) {
    Guard g(g_screen.screenLock);
    switch (which) {
    case 1:
        g_screen.colorFore = color;
        g_screen.attribute = static_cast<uint16_t>((g_screen.attribute & 0xF8) | color);
        break;
    case 2:
        g_screen.colorBack = color;
        g_screen.attribute = static_cast<uint16_t>((g_screen.attribute & 0x8F) | (color * 16));
        break;
    case 4:
        g_screen.colorUnderline = color;
        break;
    case 8:
        g_screen.colorBold = color;
        break;
    default:
        break;
    }
}

// The buffer needs kCommandLineMax + 2 bytes, for the newline and the terminator. The returned
// length counts neither of them.
int read_command_line(char* buffer) {
    KeyboardStatus status{};
    if (kbd_get_status(&status) != 0) message_box("Error: Cannot get keyboard status.", 1, 0);
    const uint16_t oldMask = status.mask;
    status.mask = KBD_COOKED;
    if (kbd_set_status(&status) != 0) message_box("Error: Cannot set keyboard status.", 1, 0);
    LineLength length{static_cast<uint16_t>(kCommandLineMax), 0};
    // A failed read becomes an empty line, so the code below still restores the keyboard mode.
    if (kbd_read_line(buffer, &length) != 0) length.returned = 0;
    const int n = std::min<int>(length.returned, kCommandLineMax);
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
    // CR as well: the console may take LF as a bare line feed.
    con_write_tty("\r\n", 2);
    con_refresh();
    // Puts back the mask found on entry, since the cooked mode was needed for this one line.
    status.mask = oldMask;
    if (kbd_set_status(&status) != 0) message_box("Error: Cannot set keyboard status.", 1, 0);
    return n;
}

// These settings live in the emulator host rather than in g_screen, and the accessors don't take
// the screen lock. A change affects later composing and erasing, not cells already written.
int screen_get_no_color() { return emu_host().noColor; }
void screen_set_no_color(int on) { emu_host().noColor = on; }
int screen_get_merge_background() { return emu_host().mergeBackground; }
void screen_set_merge_background(int on) { emu_host().mergeBackground = on; }
int screen_get_erase_with_current() { return emu_host().eraseWithCurrent; }
void screen_set_erase_with_current(int on) { emu_host().eraseWithCurrent = on; }
