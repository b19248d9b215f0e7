// The one parser of the VT220/ANSI and VT100 rows. A sequence is read once
// into the frame (ECMA-48 5.4: after CSI an optional private leader
// 0x3C-0x3F, parameters 0x30-0x3B, intermediates 0x20-0x2F, a final
// 0x40-0x7E; after ESC intermediates and a final 0x30-0x7E) and then
// dispatched once through the row's tables.
#include "telnet/emulation/vt_frame_tables.h"

#include "telnet/emulation/host.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/vt220.h"

#include <mutex>

namespace {

bool graphic(uint8_t b) {
    if (emu_host().noTranslation && b >= 0x80 && b <= 0x9F) return true;
    return b < 0xFF && (b & 0x60) != 0 && b != 0x7F;
}

// A field opens at its first parameter byte; past kMaxParams fields are
// read and dropped.
inline void open_field(VtFrame& f) {
    ++f.field;
    f.subParameter = false;
    if (f.field < kMaxParams) {
        f.params[f.field] = 0;
        f.paramCount = static_cast<uint8_t>(f.field + 1);
    }
}

inline void param_digit(VtFrame& f, uint8_t b) {
    if (f.field < 0) open_field(f);
    if (f.subParameter || f.field >= kMaxParams) return;
    const uint32_t v = f.params[f.field] * 10u + (b - '0');
    f.params[f.field] = static_cast<uint16_t>(v > kParamMax ? kParamMax : v);
}

inline void param_separator(VtFrame& f) {
    if (f.field < 0) open_field(f);  // an empty first field is 0
    open_field(f);
}

// One parameter byte 0x30-0x3F of a control sequence.
void param_byte(VtFrame& f, uint8_t b) {
    const bool first = f.textLength == 0;
    vt_text_append(f, b);
    if (f.intermediateCount > 0) {  // parameters after an intermediate
        f.malformed = true;
        return;
    }
    if (b <= '9') {
        param_digit(f, b);
    } else if (b == ';') {
        param_separator(f);
    } else if (b == ':') {
        // Sub-parameters (ISO 8613-6 colours with ":"): the field keeps its
        // leading value.
        if (f.field < 0) open_field(f);
        f.subParameter = true;
    } else if (first) {
        f.leader = b;
    } else {
        f.malformed = true;  // a private marker past the first byte
    }
}

void csi_final(VtFrame& f, uint8_t b) {
    f.state = VT_GROUND;
    if (f.malformed) return;
    const int kind = vt_csi_kind(f.leader, f.intermediate);
    if (kind < 0 || f.intermediateCount > 1) return;  // no sequence of these terminals
    const VtCsiTable& t = f.row->sequences;
    VtFinal action = t.action[b - 0x40][kind];
    if (!action) action = t.otherwise[kind];
    if (action && !action(f, b)) f.state = VT_CSI_WAIT;
}

// Controls inside a control sequence are not executed; CAN cancels it, SUB
// shows the error character, ESC and CSI start over. A plain sequence cut
// short shows what it had begun ("^[", or the CSI character); one with a
// leader or an intermediate (DEC private, CSI >, DECSCL) starts the next
// one without a mark, on both rows.
void csi_control(VtFrame& f, uint8_t b) {
    const bool plain = f.leader == 0 && f.intermediateCount == 0 && f.state == VT_CSI;
    switch (b) {
    case 0x18:
        f.state = VT_GROUND;
        return;
    case 0x1A:
        vt_substitute(f, b);
        return;
    case 0x1B:
        if (plain) {
            vt_put(f, '^');
            vt_put(f, '[');
        }
        vt_drop_single_shift(f);
        vt_begin_escape(f);
        return;
    case 0x9B:
        if (plain) {
            vt_put(f, 0x9B);
            vt_drop_single_shift(f);
            f.state = VT_GROUND;
        } else {
            vt_begin_csi(f);
        }
        return;
    default:
        // Waiting for a final, other bytes are ignored.
        if (f.state != VT_CSI) return;
        vt_trace(f, "# Invalid escape sequence: CSI %s ??\n");
        f.state = VT_GROUND;
        return;
    }
}

void csi_byte(VtFrame& f, uint8_t b) {
    if (b >= 0x30 && b <= 0x3F) {
        if (f.state == VT_CSI) param_byte(f, b);
    } else if (b >= 0x20 && b <= 0x2F) {
        if (f.state != VT_CSI) return;
        vt_text_append(f, b);
        if (f.intermediateCount++ == 0) f.intermediate = b;
    } else if (b >= 0x40 && b <= 0x7E) {
        csi_final(f, b);
    } else {
        csi_control(f, b);
    }
}

void escape_final(VtFrame& f, uint8_t b) {
    const VtEscTable& t = f.row->escapes;
    VtAction action = nullptr;
    if (f.intermediateCount == 0) {
        action = t.plain[b - 0x30];
    } else {
        for (int k = 0; k < t.withIntermediateCount && !action; ++k) {
            const VtEscape& e = t.withIntermediate[k];
            if (e.intermediate == f.intermediate && (e.final == 0 || e.final == b)) action = e.action;
        }
    }
    if (action) {
        action(f, b);
        return;
    }
    vt_text_append(f, b);
    vt_trace(f, "# Unknown escape sequence: ESC %s\n");
}

void escape_byte(VtFrame& f, uint8_t b) {
    if (b >= 0x20 && b <= 0x2F) {
        vt_text_append(f, b);
        if (f.intermediateCount++ == 0) f.intermediate = b;
        return;
    }
    f.state = VT_GROUND;
    if (b >= 0x30 && b <= 0x7E) {
        escape_final(f, b);
        return;
    }
    switch (b) {
    case 0x1B:
        vt_put(f, '^');
        vt_drop_single_shift(f);
        return;
    case 0x1A:
        vt_substitute(f, b);
        return;
    case 0x18:
        return;
    default:
        vt_trace(f, "# Invalid escape sequence: ESC %s ??\n");
        return;
    }
}

void ground_byte(VtFrame& f, uint8_t b) {
    const VtRow& row = *f.row;
    if (emu_host().terminalModes & MODE_VT52) {
        if (vt52_byte(f, b, row.vt52)) return;
    } else if (graphic(b)) {
        vt_show_char(f, b);
        return;
    }
    if (const VtAction action = row.controls.action[b])
        action(f, b);
    else
        vt_show_char(f, b);  // 0xFF and the other controls
}

void dispatch(VtFrame& f, uint8_t b) {
    switch (f.state) {
    case VT_GROUND: ground_byte(f, b); return;
    case VT_ESCAPE: escape_byte(f, b); return;
    case VT_CSI: case VT_CSI_WAIT: csi_byte(f, b); return;
    default: f.row->rowState(f, b); return;
    }
}

// UTF-8 host mode: a character from the host, decoded before the parser
// so that no byte of it is taken as a C1 control (the log gets the host's
// bytes as they came). In the ground state it is shown as its code page
// cell, without the G0-G3 translation (in the ansi PC font a character
// below 256 is that byte's PC glyph); inside a sequence or string it is
// consumed.
void utf8_character(void* context, uint32_t u, int cell) {
    VtFrame& f = *static_cast<VtFrame*>(context);
    if (f.state != VT_GROUND) return;
    if (u >= 0x80 && u < 0x100 && f.pcFont) {
        cell = static_cast<int>(u);  // the PC glyph itself
    } else if (con_points_shown()) {
        // Insert mode makes room for every column the character takes.
        const int columns = screen_point_columns(u, cell);
        if (columns > 0) {
            if (cell >= 0) f.lastGraphic = static_cast<uint8_t>(cell);
            if (f.row->insertMode && (emu_host().terminalModes & MODE_INSERT))
                for (int k = 0; k < columns; ++k) vt_insert_before_char();
        }
        screen_put_point(u, cell);
        vt_drop_single_shift(f);
        return;
    }
    if (cell < 0) return;
    vt_put_unlogged(f, static_cast<uint8_t>(cell));
    vt_drop_single_shift(f);
}

// Parameter digits and ";" of a control sequence, without a call per byte.
int collect_params(VtFrame& f, const uint8_t* bytes, int count) {
    int i = 0;
    for (; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            vt_text_append(f, b);
            param_digit(f, b);
        } else if (b == ';') {
            vt_text_append(f, b);
            param_separator(f);
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

void vt_sequence_clear(VtFrame& f) {
    f.textLength = 0;
    f.text[0] = 0;
    f.leader = f.intermediate = f.intermediateCount = 0;
    f.malformed = f.subParameter = false;
    f.field = -1;
    f.paramCount = 0;
}

void vt_begin_escape(VtFrame& f) {
    vt_sequence_clear(f);
    f.state = VT_ESCAPE;
}

void vt_begin_csi(VtFrame& f) {
    vt_sequence_clear(f);
    f.state = VT_CSI;
}

void vt_feed(VtFrame& f, const uint8_t* bytes, int count) {
    const VtRow& row = *f.row;
    int i = 0;
    // UTF-8 text taken a run of whole characters at a time (switched
    // between blocks, never inside one).
    const bool runs = emu_host().utf8Host && !emu_host().logOn && con_points_shown();
    while (i < count) {
        if (row.printer && g_printer.controllerActive) {
            i += printer_controller(bytes + i, count - i);
            continue;
        }
        const bool utf8 = emu_host().utf8Host;
        if (runs && bytes[i] >= 0xC2 && f.state == VT_GROUND && !f.singleShift && !f.pcFont &&
            !utf8_host_pending(f.utf8) && !(row.insertMode && (emu_host().terminalModes & MODE_INSERT))) {
            // Whole characters a run at a time; the rest one byte at a time below.
            uint8_t last = 0;
            if (const int n = screen_put_utf8_held(bytes + i, count - i, &last)) {
                f.lastGraphic = last;
                i += n;
                continue;
            }
        }
        if (utf8 && (bytes[i] >= 0x80 || utf8_host_pending(f.utf8))) {
            i += utf8_host_byte(f.utf8, bytes[i], utf8_character, &f);
            continue;
        }
        if (!utf8 && bytes[i] >= 0x80 && f.state == VT_GROUND && f.pcFont) {
            // ansi alternate font (SGR 11): the byte is the PC glyph itself.
            vt_put(f, bytes[i++]);
            continue;
        }
        // Short path: plain graphic bytes in ground state, translated a run
        // at a time; CR LF moves the cursor once; SGR read whole. None of
        // them changes what lets the short path run.
        const uint32_t modes = emu_host().terminalModes;
        if (f.state == VT_GROUND && !f.singleShift && !emu_host().logOn && !emu_host().noTranslation &&
            !(modes & MODE_VT52) && !(row.insertMode && (modes & MODE_INSERT))) {
            const uint8_t* gl = f.g[f.gl];
            const bool crlf = !emu_host().mapCr && !g_printer.autoPrint;
            const int start = i;
            const VtFinal sgr = row.sequences.action['m' - 0x40][CSI_PLAIN];
            while (i < count) {
                const uint8_t b = bytes[i];
                if (b == 0x1B) {
                    const int n = vt_scan_sgr(f, bytes + i, count - i);
                    if (n == 0) break;
                    sgr(f, 'm');
                    i += n;
                } else if (b == '\r') {
                    if (!crlf || i + 1 >= count || bytes[i + 1] != '\n') break;
                    vt_carriage_return_line_feed(f);
                    i += 2;
                } else if (const int n = vt_ground_run(gl, bytes + i, count - i)) {
                    const uint8_t last = bytes[i + n - 1], shown = gl[last];
                    f.lastGraphic = shown ? shown : last;
                    i += n;
                } else {
                    break;
                }
            }
            if (i > start) continue;
        }
        if (f.state == VT_CSI && f.intermediateCount == 0 && !f.malformed) {
            i += collect_params(f, bytes + i, count - i);
            if (i >= count) break;
            if (utf8 && bytes[i] >= 0x80) continue;  // a character: decoded above
        }
        dispatch(f, bytes[i++]);
    }
}

int vt_output(VtFrame& f, int (*init)(), const uint8_t* bytes, int count) {
    std::lock_guard guard(g_screen.screenLock);
    if (emu_host().emulatorRestart) {
        emu_host().emulatorRestart = 0;
        if (!init()) emu_exit(2);
    }
    vt_feed(f, bytes, count);
    screen_flush();
    return count;
}

void vt_init_frame(VtFrame& f, const VtRow& row) {
    f.row = &row;
    f.state = VT_GROUND;
    f.utf8 = Utf8Decoder{};
    f.singleShift = false;
    vt_sequence_clear(f);
    emu_host().terminalModes &= MODE_COLOR_DISPLAY;
    screen_set_wide(false);  // a new session starts at the screen's own width
    vt_frame_reset(f);
    vt_default_tabs(f);
    f.vt52State = VT52_GROUND;
    f.vt52Graphics = false;
}
