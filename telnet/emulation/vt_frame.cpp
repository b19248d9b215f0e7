/*
 * Carries out the cursor, scrolling, tab, margin and erase actions of the emulations, and also
 * scans SGR sequences, loads the keymap and runs the VT52 parser. The cursor position lives in the
 * screen layer: the actions read it with vt_cursor, limit the move by the frame's last row, last
 * column and scroll region, and write it back through vt_set_cursor. Rows and columns count from 0
 * here, while host parameters count from 1. The frame's limits must be set by vt_frame_reset
 * before the other actions use them, and vt_set_columns renews them when the width changes.
 */
#include "telnet/emulation/vt_frame.h"

#include "telnet/emulation/host.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/vt220.h"

#include <cstdio>
#include <cstdlib>

namespace {


int screen_width() { return screen_columns(); }

}  // namespace

void vt_set_cursor(int column, int row) {
    // Limits the values only to what 16 bits hold, so that -1 becomes 0 instead of wrapping to
    // 65535. Keeping the cursor on the screen or in the region is up to the callers.
    CursorPos p{static_cast<uint16_t>(column < 0 ? 0 : column > 0xFFFF ? 0xFFFF : column),
                static_cast<uint16_t>(row < 0 ? 0 : row > 0xFFFF ? 0xFFFF : row)};
    screen_set_cursor(&p);
}

void vt_set_column(int column) { vt_set_cursor(column, vt_cursor().row); }

CursorPos vt_cursor() {
    CursorPos p;
    screen_get_cursor(&p);
    return p;
}

namespace {

// Power-up stops: every 8 columns (VT220 Programmer Reference, "Tab
// stops"); past the last one HT goes to the right margin.
bool default_stop(int column, int lastColumn) {
    // With a last column of 79 the stops are 8, 16 and so on up to 72; column 0 is not one.
    return column > 0 && column % 8 == 0 && column < lastColumn;
}

// The frame's last column for the screen's width. Columns the screen did
// not have get the power-up stops; those of the columns it kept stay.
void frame_columns(VtFrame& f) {
    const int last = screen_columns() - 1;
    // lastColumn must still hold the old width here. Going from 80 to 132 columns fills 80-131 and
    // leaves 0-79 alone; going narrower fills nothing, and widening again sets the regained
    // columns afresh.
    for (int c = f.lastColumn + 1; c <= last; ++c) f.tabStops[c] = default_stop(c, last);
    f.lastColumn = last;
}

}  // namespace

void vt_frame_reset(VtFrame& f) {
    f.firstRow = 0;
    f.scrollTop = 0;
    // Without a configured row count the screen is taken as 25 rows, so the last row is 24. The
    // region becomes the whole screen.
    f.lastRow = f.scrollBottom = (emu_host().screenRows > 0 ? emu_host().screenRows : 25) - 1;
    frame_columns(f);
}

// Needs lastColumn to be current, since entries at or beyond it are cleared.
void vt_default_tabs(VtFrame& f) {
    for (int c = 0; c < kMaxColumns; ++c) f.tabStops[c] = default_stop(c, f.lastColumn);
}

void vt_index(VtFrame& f) {
    const CursorPos p = vt_cursor();
    // Cleared by hand because the branch that scrolls never sets the cursor.
    g_screen.pendingWrap = false;
    const int row = p.row;
    // Only the bottom margin scrolls. With a region of 0-19 on 24 rows, row 19 scrolls, row 22
    // moves to 23, and row 23 stays where it is.
    if (row == f.scrollBottom)
        screen_scroll(f.scrollTop, f.scrollBottom, 1);
    else if (row > f.scrollBottom)
        vt_set_cursor(p.column, row + 1 > f.lastRow ? f.lastRow : row + 1);
    else
        vt_set_cursor(p.column, row + 1);
}

void vt_reverse_index(VtFrame& f) {
    const CursorPos p = vt_cursor();
    g_screen.pendingWrap = false;
    const int row = p.row;
    // Only the top margin scrolls. Above the region the cursor moves up until row 0, where nothing
    // happens.
    if (row == f.scrollTop)
        screen_scroll(f.scrollTop, f.scrollBottom, -1);
    else if (row > 0)
        vt_set_cursor(p.column, row - 1);
}

void vt_tab_forward(VtFrame& f) {
    const int col = vt_cursor().column;
    if (col >= f.lastColumn) return;
    // The search starts one past the cursor, so a tab on a stop still moves. With default stops on
    // 80 columns, column 5 goes to 8 and column 75 to 79.
    int next = col + 1;
    while (next < f.lastColumn && !f.tabStops[next]) ++next;
    vt_set_column(next);
}

void vt_set_tab(VtFrame& f) {
    const int col = vt_cursor().column;
    if (col < kMaxColumns) f.tabStops[col] = true;
}

// Rows the cursor may reach: the region when it starts inside it, else
// the whole screen. A cursor outside the region never jumps into it.
void vt_cursor_up(VtFrame& f, int n) {
    const CursorPos p = vt_cursor();
    const int row = p.row;
    // With a region of 5-15, moving up 20 from row 10 stops at 5, but from row 18 it reaches row
    // 0.
    const int limit = row >= f.scrollTop && row <= f.scrollBottom ? f.scrollTop : 0;
    vt_set_cursor(p.column, row - n < limit ? limit : row - n);
}

void vt_cursor_down(VtFrame& f, int n) {
    const CursorPos p = vt_cursor();
    const int row = p.row;
    // With a region of 5-15 and a last row of 23, moving down 20 from row 10 stops at 15, but from
    // row 2 it reaches row 22.
    const int limit = row >= f.scrollTop && row <= f.scrollBottom ? f.scrollBottom : f.lastRow;
    vt_set_cursor(p.column, row + n > limit ? limit : row + n);
}

void vt_cursor_forward(VtFrame& f, int n) {
    const CursorPos p = vt_cursor();
    const int col = p.column + n;
    vt_set_cursor(col > f.lastColumn ? f.lastColumn : col, p.row);
}

void vt_cursor_back(int n) {
    const CursorPos p = vt_cursor();
    const int col = p.column - n;
    vt_set_cursor(col < 0 ? 0 : col, p.row);
}

void vt_cursor_position(VtFrame& f, bool origin) {
    if (f.paramCount == 0) {
        vt_set_cursor(0, origin ? f.scrollTop : 0);
        return;
    }
    // One parameter is the row alone, with the column at 1.
    int row = (vt_param(f, 0) == 0 ? 1 : vt_param(f, 0)) - 1;
    int col = f.paramCount >= 2 ? (vt_param(f, 1) == 0 ? 1 : vt_param(f, 1)) - 1 : 0;
    // In origin mode rows count from the top margin and stop at the bottom one: with a region of
    // 5-15, a row parameter of 20 becomes 19, then 24, and ends at 15.
    if (origin) row += f.scrollTop;
    if (col > f.lastColumn) col = f.lastColumn;
    const int bottom = origin ? f.scrollBottom : f.lastRow;
    if (row > bottom) row = bottom;
    vt_set_cursor(col, row);
}

void vt_insert_lines(VtFrame& f, bool insert) {
    const int row = vt_cursor().row;
    // Outside the region the call does nothing, and the cursor keeps its column too.
    if (row < f.scrollTop || row > f.scrollBottom) return;
    int k = vt_pn_default(f);
    // The count stops at the rows from the cursor to the bottom margin: on row 18 with the margin
    // at 20, at most 3.
    if (k > f.scrollBottom - row + 1) k = f.scrollBottom - row + 1;
    if (insert) {
        screen_scroll(row, f.scrollBottom, -k);
        screen_clear_lines(row, k);
    } else {
        screen_scroll(row, f.scrollBottom, k);
    }
    vt_set_cursor(0, row);
}

void vt_insert_chars(int n) {
    const CursorPos p = vt_cursor();
    const int room = screen_width() - p.column;
    if (n > room) n = room;  // more blanks only push the same cells off the edge
    for (int i = 0; i < n; ++i) screen_insert_blank();
}

// ECH - ECMA-48 8.3.38: blank n cells from the cursor in place; the rest
// of the line does not move, nor does the cursor.
void vt_erase_chars(int n) {
    CursorPos p = vt_cursor();
    // A run that reaches the right edge is erased as the rest of the line, so the loop below never
    // writes the last column. On 80 columns, 10 cells from column 70 take this path and 9 do not.
    if (p.column + n >= screen_width()) {
        screen_erase_line(0);
        return;
    }
    uint8_t blank[2];
    screen_blank_cell(blank);
    const uint16_t attribute = screen_get_attribute();
    // The spaces must carry the blank cell's attribute, not the current rendition; attribute and
    // cursor are both put back afterwards.
    screen_set_attribute(blank[1]);
    for (int i = 0; i < n; ++i) screen_put_char(' ');
    screen_set_attribute(attribute);
    screen_set_cursor(&p);
}

void vt_set_region(VtFrame& f, bool origin) {
    const int last = f.lastRow;
    if (f.paramCount == 0 || (vt_param(f, 0) == 0 && vt_param(f, 1) == 0)) {
        // DEC's default: no parameters (or 0;0) select the whole screen.
        f.scrollTop = 0;
        f.scrollBottom = last;
    } else if (f.paramCount >= 2) {
        int t = (vt_param(f, 0) == 0 ? 1 : vt_param(f, 0)) - 1;
        int b = (vt_param(f, 1) == 0 ? 1 : vt_param(f, 1)) - 1;
        if (t < 0) t = 0;
        if (b > last) b = last;
        // A region needs at least two rows. On 24 rows, 5;99 gives 4-23, while 5;5 leaves the old
        // region in place; the cursor goes home in either case.
        if (b - t >= 1) {
            f.scrollTop = t;
            f.scrollBottom = b;
        }
    }
    vt_set_cursor(0, origin ? f.scrollTop : 0);
}

void vt_set_columns(VtFrame& f, bool wide) {
    // The screen must change width first, because frame_columns reads the new width from it.
    screen_set_column_mode(wide);
    frame_columns(f);
    f.scrollTop = 0;
    f.scrollBottom = f.lastRow;
    screen_erase_display(2);
    vt_set_cursor(0, 0);
}

void vt_screen_alignment(VtFrame& f) {
    f.scrollTop = 0;
    f.scrollBottom = f.lastRow;
    screen_fill_all('E', static_cast<uint8_t>(attribute_default() & 0xFF));
    vt_set_cursor(0, 0);
}

void vt_cursor_report_text(char* out, int size) {
    const CursorPos p = vt_cursor();
    // Gives the text that follows the control introducer, counted from 1: the top left corner is
    // 1;1R.
    std::snprintf(out, static_cast<size_t>(size), "%d;%dR", p.row + 1, p.column + 1);
}

// Returns the number of bytes used, or 0 when they are not one complete SGR sequence. ESC [ 1;31 m
// stores 1 and 31 and returns 7. On 0, params may already be overwritten, but paramCount is
// unchanged.
int vt_scan_sgr(VtFrame& f, const uint8_t* bytes, int count) {
    if (count < 3 || bytes[0] != 0x1B || bytes[1] != '[') return 0;
    // Parameter text of at most kSeqTextMax bytes: the final within reach.
    const int end = count < 3 + kSeqTextMax ? count : 3 + kSeqTextMax;
    int fields = 0, value = 0;
    for (int i = 2; i < end; ++i) {
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            // Capping after each digit keeps a long run of digits from overflowing value.
            if (value > static_cast<int>(kParamMax)) value = kParamMax;
        } else if (b == ';') {
            if (fields < kMaxParams) f.params[fields] = static_cast<uint16_t>(value);
            ++fields;
            value = 0;
        } else if (b == 'm') {
            // ESC [ m has no parameter text and yields a count of 0, which differs from one
            // explicit 0. Fields past kMaxParams are read but not stored.
            if (i > 2) {
                if (fields < kMaxParams) f.params[fields] = static_cast<uint16_t>(value);
                ++fields;
            }
            f.paramCount = static_cast<uint8_t>(fields < kMaxParams ? fields : kMaxParams);
            return i + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

// Return and line feed in one cursor move, with the scrolling rule of vt_index: scroll at the
// bottom margin, stop at the last row below it.
void vt_carriage_return_line_feed(VtFrame& f) {
    const int row = vt_cursor().row;
    if (row == f.scrollBottom) {
        screen_scroll(f.scrollTop, f.scrollBottom, 1);
        vt_set_cursor(0, row);
    } else {
        vt_set_cursor(0, row > f.scrollBottom && row + 1 > f.lastRow ? f.lastRow : row + 1);
    }
}

bool vt_load_keymap(const char* stanza) {
    // Cleared first so that a failed load, or having no configuration file, leaves no keymap
    // marked as loaded. Having no file name counts as success.
    keymapLoaded = 0;
    if (!emu_host().configFileName[0]) return true;
    const int rc = load_keymap(stanza);
    if (rc == 0) {
        keymapLoaded = 1;
        return true;
    }
    message_box(rc == -2 ? "Error: Country keyboard is not specified." : "Error: Cannot open configuration file.", 0,
                0);
    return false;
}

void vt_rendition_params(const VtFrame& f, uint16_t& r) {
    if (f.paramCount == 0) r = 0;
    for (int i = 0; i < f.paramCount; ++i) {
        const int p = f.params[i];
        int colour;
        if (p < kRenditionSteps)
            r = vt_rendition_step(r, p, 0);
        else if (p == 38 || p == 48)
            i += vt_extended_colour(f, i, &colour, p == 48);  // no colours here: skipped whole
    }
}

void vt_insert_before_char() {
    // The pending wrap is dealt with before the blank is opened, so that the blank goes in where
    // the character will be shown.
    screen_take_pending_wrap();
    screen_insert_blank();
}

// Returns true when the byte is used up and false when the caller must carry it out as a control.
// The reply and show hooks must be set; leave may be null.
bool vt52_byte(VtFrame& f, uint8_t b, const Vt52Hooks& hooks) {
    uint32_t& modes = emu_host().terminalModes;
    switch (f.vt52State) {
    case VT52_ESCAPE:
        // Back to ground before the switch, so that a final ends the sequence by itself; only Y
        // and another ESC choose a different state.
        f.vt52State = VT52_GROUND;
        switch (b) {
        case 'A': vt_cursor_up(f, 1); return true;
        case 'B': vt_cursor_down(f, 1); return true;
        case 'C': vt_cursor_forward(f, 1); return true;
        case 'D': vt_cursor_back(1); return true;
        case 'F': f.vt52Graphics = true; return true;
        case 'G': f.vt52Graphics = false; return true;
        case 'H': vt_set_cursor(0, 0); return true;
        case 'I': vt_reverse_index(f); return true;
        case 'J': screen_erase_display(0); return true;
        case 'K': screen_erase_line(0); return true;
        case 'Y': f.vt52State = VT52_ROW; return true;
        case 'Z': {
            static const uint8_t kIdentify[3] = {0x1B, '/', 'Z'};
            hooks.reply(kIdentify, 3);
            return true;
        }
        case '=': modes &= ~MODE_KEYPAD_NUMERIC; return true;
        case '>': modes |= MODE_KEYPAD_NUMERIC; return true;
        case '<':
            modes &= ~MODE_VT52;
            f.vt52Graphics = false;
            if (hooks.leave) hooks.leave();
            return true;
        case 0x1B: f.vt52State = VT52_ESCAPE; return true;
        default:
            // Controls act even between ESC and its final; anything else
            // names no VT52 sequence and is dropped.
            if (b < 0x20) return false;
            return true;
        }
    case VT52_ROW:
    case VT52_COLUMN:
        if (b < 0x20) {
            // A control abandons the address; it acts as in the ground state.
            f.vt52State = VT52_GROUND;
            // ESC starts a new sequence and is used up here; other controls go back to the caller.
            return b == 0x1B ? (f.vt52State = VT52_ESCAPE, true) : false;
        }
        if (f.vt52State == VT52_ROW) {
            f.vt52Row = b;
            f.vt52State = VT52_COLUMN;
            return true;
        }
        f.vt52State = VT52_GROUND;
        {
            // Positions past the screen stop at its last row and column.
            const int row = f.vt52Row - 32 > f.lastRow ? f.lastRow : f.vt52Row - 32;
            const int col = b - 32 > f.lastColumn ? f.lastColumn : b - 32;
            vt_set_cursor(col, row);
        }
        return true;
    default:
        if (b == 0x1B) {
            f.vt52State = VT52_ESCAPE;
            return true;
        }
        if (b < 0x20 || b == 0x7F) return false;
        // 7-bit terminal: C1 codes name no control here and are shown.
        hooks.show(b, f.vt52Graphics && b >= 0x5F && b <= 0x7E);
        return true;
    }
}
