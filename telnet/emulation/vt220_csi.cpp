// Control-sequence finals of the VT220 and ansi rows only: the printer
// controls, DECSCL, soft reset, selective erase and the ECMA-48 moves the
// terminfo entries use. The sequences both rows share are in
// vt_frame_actions.cpp.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/printer.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/vt_frame_tables.h"

namespace {

void column_absolute(VtFrame& f, int column) { vt_set_column(column > f.lastColumn ? f.lastColumn : column); }

}  // namespace

// DA: CSI c and CSI 0 c only; CSI 1 c and the like are not requests.
bool vt220_da(VtFrame& f, uint8_t b) {
    if (vt_param(f, 0) == 0) vt_da(f, b);
    return true;
}

bool ansi_ed(VtFrame& f, uint8_t b) {
    vt_ed(f, b);
    vt_set_cursor(0, 0);
    return true;
}

bool vt220_media_copy(VtFrame& f, uint8_t) {
    const int p = vt_param(f, 0);
    if (f.paramCount == 1 && p == 5) {
        if (g_printer.autoPrint) {
            auto_print(0);
            g_printer.autoPrintSuspended = true;
        }
        screen_flush();
        screen_get_cursor(&g_printer.savedPosition);
        g_printer.controllerActive = true;
    } else if (f.paramCount == 1 && p == 4) {
        if (g_printer.autoPrintSuspended) {
            g_printer.autoPrintSuspended = false;
            auto_print(1);
        }
        g_printer.controllerActive = false;
        CursorPos pos = g_printer.savedPosition;
        screen_set_cursor(&pos);
    } else if (f.paramCount == 0 || (f.paramCount == 1 && p == 0)) {
        if (emu_host().terminalModes & MODE_PRINT_EXTENT)
            print_region(0, f.lastRow);
        else
            print_region(f.scrollTop, f.scrollBottom);
    }
    return true;
}

bool vt220_private_media_copy(VtFrame& f, uint8_t) {
    if (f.paramCount != 1) return true;
    switch (vt_param(f, 0)) {
    case 1: {
        char row[kMaxColumns];
        screen_row_text(vt_cursor().row, row);
        print_line(row);
        break;
    }
    case 5: auto_print(1); break;
    case 4: auto_print(0); break;
    default: break;
    }
    return true;
}

bool vt220_selective_erase(VtFrame& f, uint8_t b) {
    if (f.paramCount > 0) return true;
    if (b == 'J')
        screen_erase_display(0);
    else
        screen_erase_line(0);
    return true;
}

bool vt220_soft_reset(VtFrame&, uint8_t) {
    vt220_reset();
    return true;
}

bool vt220_decscl(VtFrame& f, uint8_t) {
    uint32_t& modes = emu_host().terminalModes;
    if (vt_param(f, 0) == 61) {
        modes |= MODE_VT100;
        modes &= ~MODE_C1_8BIT;
    } else if (vt_param(f, 0) == 62) {
        if (vt_param(f, 1) == 0 || vt_param(f, 1) == 2) {
            modes |= MODE_VT200_8BIT | MODE_C1_8BIT;
        } else if (vt_param(f, 1) == 1) {
            modes |= MODE_VT200_7BIT;
            modes &= ~MODE_C1_8BIT;
        }
    }
    return true;
}

bool vt220_column_absolute(VtFrame& f, uint8_t) {
    column_absolute(f, vt_pn_nonzero(f) - 1);
    return true;
}

bool vt220_column_relative(VtFrame& f, uint8_t) {
    column_absolute(f, vt_cursor().column + vt_pn_nonzero(f));
    return true;
}

bool vt220_row_absolute(VtFrame& f, uint8_t) {
    int row = vt_pn_nonzero(f) - 1;
    const bool origin = emu_host().terminalModes & MODE_ORIGIN;
    if (origin) row += f.scrollTop;
    const int bottom = origin ? f.scrollBottom : f.lastRow;
    vt_set_cursor(vt_cursor().column, row > bottom ? bottom : row);
    return true;
}

bool vt220_row_relative(VtFrame& f, uint8_t) {
    vt_cursor_down(f, vt_pn_nonzero(f));
    return true;
}

bool vt220_next_line(VtFrame& f, uint8_t) {
    vt_cursor_down(f, vt_pn_nonzero(f));
    vt_set_column(0);
    return true;
}

bool vt220_previous_line(VtFrame& f, uint8_t) {
    vt_cursor_up(f, vt_pn_nonzero(f));
    vt_set_column(0);
    return true;
}

// More tabs than columns all end at the last column.
bool vt220_tab_forward_n(VtFrame& f, uint8_t) {
    for (int k = vt_pn_nonzero(f) > kMaxColumns ? kMaxColumns : vt_pn_nonzero(f); k > 0; --k) vt_tab_forward(f);
    return true;
}

bool vt220_tab_backward(VtFrame& f, uint8_t) {
    int n = vt_pn_nonzero(f);
    int col = vt_cursor().column;
    while (n-- > 0 && col > 0) {
        --col;
        while (col > 0 && !f.tabStops[col]) --col;
    }
    vt_set_column(col);
    return true;
}

// REP: the last character shown, n times more. A count past a screenful
// is cut to one: more only scroll the same character through the screen,
// and a 7-byte sequence must not cost 65535 cells.
bool vt220_repeat(VtFrame& f, uint8_t) {
    int n = vt_pn_nonzero(f);
    const int screenful = (f.lastRow + 1) * (f.lastColumn + 1);
    if (n > screenful) n = screenful;
    for (int k = 0; k < n; ++k) vt_put(f, f.lastGraphic);
    return true;
}

bool vt220_scroll_up(VtFrame& f, uint8_t) {
    screen_scroll(f.scrollTop, f.scrollBottom, vt_pn_nonzero(f));
    return true;
}

// SD; xterm's mouse-tracking form with five parameters is not a scroll.
bool vt220_scroll_down(VtFrame& f, uint8_t) {
    if (f.paramCount <= 1) screen_scroll(f.scrollTop, f.scrollBottom, -vt_pn_nonzero(f));
    return true;
}
