// The actions the VT220/ANSI and VT100 rows share: ground controls, escape
// finals and control-sequence finals named by vt_frame_tables.h, and the
// character steps (show, put, save and restore) every row uses.
#include "telnet/emulation/vt_frame_tables.h"

#include "platform/console.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/vt220.h"

#include <cstdio>
#include <cstring>

namespace {

// Controls go to the log as they came; the same step reached by an escape
// sequence (ESC D for IND) writes nothing.
void log_control(uint8_t b) {
    if ((b < 0x20 || (b >= 0x80 && b < 0xA0)) && emu_host().logOn) emu_host().log(b);
}

bool origin() { return emu_host().terminalModes & MODE_ORIGIN; }

// LF, VT, FF and IND print the row they leave while auto-print is on.
void index_printing(VtFrame& f) {
    if (f.row->printer && g_printer.autoPrint) {
        char row[kMaxColumns];
        screen_row_text(vt_cursor().row, row);
        print_line(row);
    }
    vt_index(f);
}

void apply(uint32_t bit, bool on) {
    uint32_t& modes = emu_host().terminalModes;
    if (on)
        modes |= bit;
    else
        modes &= ~bit;
}

// One DEC private mode both rows treat alike; false for any other, which
// is ignored (CSI ? 1049 h, ? 2004 h and the like name modes these
// terminals do not have).
bool dec_mode(VtFrame& f, int mode, bool set) {
    switch (mode) {
    case 1: apply(MODE_CURSOR_APP, set); return true;
    case 2: apply(MODE_VT52, !set); return true;
    case 3:
        apply(MODE_132_COLUMNS, set);
        vt_set_columns(f, set);
        return true;
    case 4: apply(MODE_SMOOTH_SCROLL, set); return true;
    case 5:
        // DECSCNM. Reset returns the screen and the monochrome SGR result to
        // the default attribute, on both rows.
        apply(MODE_REVERSE_SCREEN, set);
        if (set) {
            screen_set_attribute(attribute_swap(screen_get_attribute()));
        } else {
            f.monoAttribute = attribute_default();
            screen_set_attribute(attribute_default());
        }
        return true;
    case 6:
        apply(MODE_ORIGIN, set);
        if (set) {
            vt_set_cursor(0, 0);
        } else {
            f.scrollTop = 0;
            f.scrollBottom = f.lastRow;
        }
        return true;
    case 7:
        // Cells still pending were received under the old setting.
        screen_flush();
        apply(MODE_AUTO_WRAP, set);
        emu_host().autoWrap = set ? 1 : 0;
        return true;
    case 8: apply(MODE_AUTO_REPEAT, set); return true;
    case 47:
    case 1047:
    case 1049:
        // No second buffer here; the console is told so that the user's
        // terminal keeps a full-screen program out of its history.
        screen_flush();
        con_host_alternate(set);
        return true;
    case 18: apply(MODE_PRINT_FORM_FEED, set); return true;
    case 19: apply(MODE_PRINT_EXTENT, set); return true;
    case 25:
        apply(MODE_CURSOR_VISIBLE, set);
        screen_show_cursor(set ? 0 : 1);
        return true;
    default: return false;
    }
}

void cursor_report() {
    char body[16];
    vt_cursor_report_text(body, sizeof body);
    vt_reply(body);
}

}  // namespace

// --- Character steps --------------------------------------------------------

void vt_trace(const VtFrame& f, const char* format) {
    char line[128];
    std::snprintf(line, sizeof line, format, reinterpret_cast<const char*>(f.text));
    emu_host().trace(line);
}

void vt_put_unlogged(VtFrame& f, uint8_t ch) {
    f.lastGraphic = ch;
    if (f.row->insertMode && (emu_host().terminalModes & MODE_INSERT)) vt_insert_before_char();
    screen_put_char(ch);
}

void vt_put(VtFrame& f, uint8_t ch) {
    vt_put_unlogged(f, ch);
    if (emu_host().logOn) emu_host().log(ch);
}

void vt_show_char(VtFrame& f, uint8_t b) {
    uint8_t ch = b;
    if (!emu_host().noTranslation) {
        if (b < 0x80) {
            ch = f.g[f.gl][b];
            if (ch == 0) ch = b;
        } else {
            ch = f.g[f.gr][b - 0x80];
            if (ch == 0 && f.row->grZeroIsByte) ch = b;
        }
    }
    vt_put(f, ch);
    vt_drop_single_shift(f);
}

void vt_drop_single_shift(VtFrame& f) {
    if (f.singleShift) f.gl = f.savedGl;
    f.singleShift = false;
}

void vt_reply(const char* afterCsi) {
    uint8_t reply[32];
    int n = 0;
    if (emu_host().terminalModes & MODE_C1_8BIT) {
        reply[n++] = 0x9B;
    } else {
        reply[n++] = 0x1B;
        reply[n++] = '[';
    }
    const size_t len = std::strlen(afterCsi);
    std::memcpy(reply + n, afterCsi, len);
    // Sent as protocol data so that local echo never shows the answer.
    emu_host().send(reply, n + static_cast<int>(len), HOST_SEND_REPLY);
}

void vt_save_cursor(VtFrame& f) {
    vt_drop_single_shift(f);
    f.savedCursor = vt_cursor();
    f.savedAttribute = static_cast<uint8_t>(screen_get_attribute() & 0xFF);
    f.savedRendition = f.rendition;
    f.savedGlSet = f.gl;
    f.savedGrSet = f.gr;
    for (int i = 0; i < 4; ++i) f.savedG[i] = f.g[i];
    f.savedModes = emu_host().terminalModes;
    f.savedAutoWrap = emu_host().autoWrap;
    f.savedWrapAtMargin = g_screen.wrapAtMargin;
    f.savedValid = true;
}

void vt_restore_cursor(VtFrame& f) {
    vt_drop_single_shift(f);
    if (!f.savedValid) return;
    vt_set_cursor(f.savedCursor.column, f.savedCursor.row);
    screen_set_attribute(f.savedAttribute);
    // The rendition later SGR parameters add to is the restored one, not
    // the one in force before ESC 8 (SGR 1, ESC 7, SGR 0, ESC 8, SGR 7
    // shows bold reverse, as on the VT220).
    f.rendition = f.savedRendition;
    f.gl = f.savedGlSet;
    f.gr = f.savedGrSet;
    for (int i = 0; i < 4; ++i) f.g[i] = f.savedG[i];
    emu_host().terminalModes = f.savedModes;
    // The screen layer's wrap switches come back with the mode word, which
    // holds the auto wrap bit only once CSI ? 7 has been seen.
    screen_flush();
    emu_host().autoWrap = f.savedAutoWrap;
    g_screen.wrapAtMargin = f.savedWrapAtMargin;
}

// --- Ground controls ----------------------------------------------------------

void vt_ignore(VtFrame&, uint8_t) {}

void vt_bell(VtFrame&, uint8_t) { con_beep(1000, 80); }

void vt_backspace(VtFrame&, uint8_t b) {
    const CursorPos p = vt_cursor();
    if (p.column > 0) vt_set_column(p.column - 1);
    log_control(b);
}

void vt_tab(VtFrame& f, uint8_t b) {
    vt_tab_forward(f);
    log_control(b);
}

void vt_line_feed(VtFrame& f, uint8_t b) {
    index_printing(f);
    if (emu_host().terminalModes & MODE_NEWLINE) vt_set_column(0);
    log_control(b);
}

void vt_carriage_return(VtFrame& f, uint8_t b) {
    vt_set_column(0);
    if (emu_host().mapCr) vt_index(f);
    log_control(b);
}

void vt_shift(VtFrame& f, uint8_t b) {
    f.gl = b == 0x0E ? 1 : 0;
    f.singleShift = false;
}

void vt_substitute(VtFrame& f, uint8_t) {
    vt_put(f, 0xA8);
    vt_drop_single_shift(f);
    f.state = VT_GROUND;
}

void vt_escape(VtFrame& f, uint8_t) { vt_begin_escape(f); }

void vt_index_control(VtFrame& f, uint8_t b) {
    index_printing(f);
    log_control(b);
}

void vt_next_line(VtFrame& f, uint8_t b) {
    vt_set_column(0);
    vt_index(f);
    log_control(b);
}

void vt_tab_set(VtFrame& f, uint8_t) { vt_set_tab(f); }

void vt_tab_set_logged(VtFrame& f, uint8_t b) {
    vt_set_tab(f);
    log_control(b);
}

void vt_reverse_index_control(VtFrame& f, uint8_t) { vt_reverse_index(f); }

void vt_csi(VtFrame& f, uint8_t) { vt_begin_csi(f); }

// --- Escape finals --------------------------------------------------------------

void vt_esc_device_attributes(VtFrame& f, uint8_t) { vt_reply(f.row->deviceAttributes); }
void vt_esc_save(VtFrame& f, uint8_t) { vt_save_cursor(f); }
void vt_esc_restore(VtFrame& f, uint8_t) { vt_restore_cursor(f); }
void vt_esc_keypad(VtFrame&, uint8_t b) { apply(MODE_KEYPAD_NUMERIC, b == '>'); }
void vt_esc_alignment(VtFrame& f, uint8_t) { vt_screen_alignment(f); }

// --- Control-sequence finals ------------------------------------------------------

bool vt_cuu(VtFrame& f, uint8_t) { return vt_cursor_up(f, vt_pn_nonzero(f)), true; }
bool vt_cud(VtFrame& f, uint8_t) { return vt_cursor_down(f, vt_pn_nonzero(f)), true; }
bool vt_cuf(VtFrame& f, uint8_t) { return vt_cursor_forward(f, vt_pn_nonzero(f)), true; }
bool vt_cub(VtFrame& f, uint8_t) { return vt_cursor_back(vt_pn_nonzero(f)), true; }
bool vt_cup(VtFrame& f, uint8_t) { return vt_cursor_position(f, origin()), true; }
bool vt_ed(VtFrame& f, uint8_t) { return screen_erase_display(f.paramCount ? vt_param(f, 0) : 0), true; }
bool vt_el(VtFrame& f, uint8_t) { return screen_erase_line(f.paramCount ? vt_param(f, 0) : 0), true; }
bool vt_il(VtFrame& f, uint8_t) { return vt_insert_lines(f, true), true; }
bool vt_dl(VtFrame& f, uint8_t) { return vt_insert_lines(f, false), true; }
bool vt_ich(VtFrame& f, uint8_t) { return vt_insert_chars(vt_pn_nonzero(f)), true; }
bool vt_dch(VtFrame& f, uint8_t) { return screen_delete_chars(vt_pn_default(f)), true; }

bool vt_ech(VtFrame& f, uint8_t) {
    if (f.paramCount > 0) vt_erase_chars(vt_pn_nonzero(f));
    return true;
}

bool vt_da(VtFrame& f, uint8_t) {
    vt_reply(f.row->deviceAttributes);
    return true;
}

bool vt_tbc(VtFrame& f, uint8_t) {
    const int value = vt_param(f, 0);
    if (value == 0) {
        const int col = vt_cursor().column;
        if (col < kMaxColumns) f.tabStops[col] = false;
    } else if (value == 3) {
        for (int c = 0; c <= f.lastColumn && c < kMaxColumns; ++c) f.tabStops[c] = false;
    }
    return true;
}

// SM / RM: parameters 2, 4, 12 and 20 set or clear their mode bits.
bool vt_sm_rm(VtFrame& f, uint8_t b) {
    for (int i = 0; i < f.paramCount; ++i) {
        switch (f.params[i]) {
        case 2: apply(MODE_KEYBOARD_ACTION, b == 'h'); break;
        case 4: apply(MODE_INSERT, b == 'h'); break;
        case 12: apply(MODE_SEND_RECEIVE, b == 'h'); break;
        case 20: apply(MODE_NEWLINE, b == 'h'); break;
        default: break;
        }
    }
    return true;
}

bool vt_dsr(VtFrame& f, uint8_t) {
    if (vt_param(f, 0) == 5)
        vt_reply("0n");
    else if (vt_param(f, 0) == 6)
        cursor_report();
    return true;
}

bool vt_decstbm(VtFrame& f, uint8_t) { return vt_set_region(f, origin()), true; }

bool vt_save_position(VtFrame& f, uint8_t) {
    f.savedPosition = vt_cursor();
    return true;
}

bool vt_restore_position(VtFrame& f, uint8_t) {
    vt_set_cursor(f.savedPosition.column, f.savedPosition.row);
    return true;
}

bool vt_no_action(VtFrame&, uint8_t) { return true; }

bool vt_unknown_sequence(VtFrame& f, uint8_t b) {
    vt_text_append(f, b);
    vt_trace(f, "# Unknown escape sequence: CSI %s\n");
    return true;
}

// CSI ? followed at once by a final names nothing: it is shown as it came,
// CSI, "?" and the byte. The CSI is the GR glyph of 0x9B, or 0x9B itself
// where the set has none (DEC supplemental has none), on both rows.
bool vt_private_shown(VtFrame& f, uint8_t b) {
    if (f.textLength != 1 || f.paramCount != 0) return true;  // CSI ? digits x: dropped
    const uint8_t csi = f.g[f.gr][0x9B - 0x80];
    const uint8_t question = f.g[f.gl][uint8_t{'?'}];
    vt_put(f, csi ? csi : 0x9B);
    vt_put(f, question ? question : '?');
    vt_show_char(f, b);
    return true;
}

bool vt_decset(VtFrame& f, uint8_t b) {
    const bool set = b == 'h';
    for (int i = 0; i < f.paramCount; ++i) {
        const int mode = f.params[i];
        if (f.row->decMode && f.row->decMode(f, mode, set)) continue;
        dec_mode(f, mode, set);
    }
    return true;
}

bool vt_private_dsr(VtFrame& f, uint8_t) {
    switch (vt_param(f, 0)) {
    case 15: vt_reply("?10n"); break;   // printer status
    case 25: vt_reply("?20n"); break;   // user-defined keys
    case 26: vt_reply("?27;1n"); break; // keyboard language
    default: break;
    }
    return true;
}

bool vt_wait_for_final(VtFrame&, uint8_t) { return false; }
