// VT220 data stream: ground state, C0/C1 controls, escape sequences,
// initialisation and reset. Control sequences live in vt220_csi.cpp, device
// control strings in vt220_dcs.cpp.
#include "telnet/emulation/vt220.h"

#include "platform/console.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/host.h"

#include <cstdio>
#include <cstring>
#include <mutex>

Vt220State g_vt220;

namespace {

Vt220State& V = g_vt220;

bool graphic(uint8_t b) {
    if (emu_host().noTranslation && b >= 0x80 && b <= 0x9F) return true;
    return b < 0xFF && (b & 0x60) != 0 && b != 0x7F;
}

void log_shown(uint8_t ch) {
    if (emu_host().logOn) emu_host().log(ch);
}

void text_append(uint8_t b) { vt220_text_append(b); }
void text_clear() { vt220_text_clear(); }

// National set of the keyboard type (-k) for G0.
const uint8_t* national_g0(int keyboardType) {
    switch (keyboardType) {
    case 2: return charset_national[NRC_BRITISH];
    case 3: case 14: return charset_national[NRC_FRENCH];
    case 4: return charset_national[NRC_FRENCH_CANADIAN];
    case 5: case 13: return charset_national[NRC_NORWEGIAN_DANISH];
    case 6: return charset_national[NRC_FINNISH];
    case 7: return charset_national[NRC_GERMAN];
    case 8: return charset_national[NRC_DUTCH];
    case 9: return charset_national[NRC_ITALIAN];
    case 10: case 11: return charset_national[NRC_SWISS];
    case 12: return charset_national[NRC_SWEDISH];
    case 15: return charset_national[NRC_SPANISH];
    default: return charset_ascii;
    }
}

void default_sets() {
    V.g[0] = V.g[1] = charset_ascii;
    V.g[2] = V.g[3] = charset_dec_supplemental;
    V.gl = 0;
    V.gr = 2;
    V.singleShift = false;
}

void single_shift(int set) {
    if (!V.singleShift) V.savedGl = V.gl;
    V.gl = set;
    V.singleShift = true;
}

void drop_single_shift() {
    if (V.singleShift) V.gl = V.savedGl;
    V.singleShift = false;
}

void save_cursor() {
    drop_single_shift();
    screen_get_cursor(&V.savedCursor);
    V.savedAttribute = static_cast<uint8_t>(screen_get_attribute() & 0xFF);
    V.savedRendition = V.rendition;
    V.savedGlSet = V.gl;
    V.savedGrSet = V.gr;
    for (int i = 0; i < 4; ++i) V.savedG[i] = V.g[i];
    V.savedModes = emu_host().terminalModes;
    V.savedAutoWrap = emu_host().autoWrap;
    V.savedWrapAtMargin = g_screen.wrapAtMargin;
    V.savedValid = true;
}

void restore_cursor() {
    drop_single_shift();
    if (!V.savedValid) return;
    CursorPos p = V.savedCursor;
    vt220_set_cursor(p.column, p.row);
    screen_set_attribute(V.savedAttribute);
    // The rendition later SGR parameters add to is the restored one, not
    // the one in force before ESC 8 (SGR 1, ESC 7, SGR 0, ESC 8, SGR 7
    // shows bold reverse, as on the VT220).
    V.rendition = V.savedRendition;
    V.gl = V.savedGlSet;
    V.gr = V.savedGrSet;
    for (int i = 0; i < 4; ++i) V.g[i] = V.savedG[i];
    emu_host().terminalModes = V.savedModes;
    // The screen layer's wrap switches come back with the mode word, which
    // holds the auto wrap bit only once CSI ? 7 has been seen.
    screen_flush();
    emu_host().autoWrap = static_cast<int16_t>(V.savedAutoWrap);
    g_screen.wrapAtMargin = V.savedWrapAtMargin;
}

// LF, VT, FF and IND print the row they leave while auto-print is on.
void line_feed(bool newlineMode) {
    if (g_printer.autoPrint) {
        CursorPos p;
        screen_get_cursor(&p);
        char row[kMaxColumns];
        screen_row_text(p.row, row);
        print_line(row);
    }
    vt220_index();
    if (newlineMode && (emu_host().terminalModes & MODE_NEWLINE)) vt220_set_column(0);
}

void ground_control(uint8_t b) {
    switch (b) {
    case 0x00: case 0x05: case 0x11: case 0x13: case 0x18: case 0x7F:
        return;
    case 0x07:
        con_beep(1000, 80);
        return;
    case 0x08: {
        CursorPos p;
        screen_get_cursor(&p);
        if (p.column > 0) vt220_set_column(p.column - 1);
        log_shown(b);
        return;
    }
    case 0x09:
        vt_tab_forward(V);
        log_shown(b);
        return;
    case 0x0A: case 0x0B: case 0x0C:
        line_feed(true);
        log_shown(b);
        return;
    case 0x0D:
        vt220_set_column(0);
        if (emu_host().mapCr) vt220_index();
        log_shown(b);
        return;
    case 0x0E: case 0x0F:
        V.gl = b == 0x0E ? 1 : 0;
        V.singleShift = false;
        return;
    case 0x1A:
        vt220_put_shown(0xA8);
        vt220_end_single_shift();
        return;
    case 0x1B:
        text_clear();
        V.state = VT_ESCAPE;
        return;
    default:
        break;
    }
    if (b >= 0x84 && b <= 0x9F && !emu_host().noTranslation) {
        switch (b) {
        case 0x84:  // IND
            line_feed(false);
            log_shown(b);
            return;
        case 0x85: {  // NEL
            vt220_set_column(0);
            vt220_index();
            log_shown(b);
            return;
        }
        case 0x88:  // HTS
            vt_set_tab(V);
            log_shown(b);
            return;
        case 0x8D:
            vt220_reverse_index();
            return;
        case 0x8E: case 0x8F:
            single_shift(b == 0x8E ? 2 : 3);
            return;
        case 0x90:
            V.dcsIndex = 0;
            std::memset(V.dcs, 0, sizeof V.dcs);
            V.state = VT_DCS;
            return;
        case 0x98: case 0x9D: case 0x9E: case 0x9F:  // SOS, OSC, PM, APC
            V.state = VT_STRING;
            return;
        case 0x9B:
            text_clear();
            V.state = VT_CSI;
            return;
        default:
            break;
        }
    }
    vt220_show_char(b);
}

void escape_byte(uint8_t b) {
    V.state = VT_GROUND;
    // After an intermediate (ESC # 8, ESC % G ...) the final names another
    // sequence than the same byte alone would.
    if (V.textLength > 0 && b >= 0x30 && b <= 0x7E) {
        if (V.textLength == 1 && V.text[0] == '#' && b == '8') {  // DECALN
            vt_screen_alignment(V);
            return;
        }
        text_append(b);
        vt220_trace("# Unknown escape sequence: ESC %s\n");
        return;
    }
    switch (b) {
    case 0x1B:
        vt220_put_shown('^');
        vt220_end_single_shift();
        return;
    case 0x1A:
        vt220_put_shown(0xA8);
        vt220_end_single_shift();
        return;
    case 0x18: case '<': case '\\':
        return;
    case '[':
        text_clear();
        V.state = VT_CSI;
        return;
    case 'D':
        line_feed(false);
        return;
    case 'E':
        vt220_set_column(0);
        vt220_index();
        return;
    case 'H':
        vt_set_tab(V);
        return;
    case 'M':
        vt220_reverse_index();
        return;
    case 'N': case 'O':
        single_shift(b == 'N' ? 2 : 3);
        return;
    case 'P':
        V.dcsIndex = 0;
        std::memset(V.dcs, 0, sizeof V.dcs);
        V.state = VT_DCS;
        return;
    case ']': case '^': case '_': case 'X':  // OSC, PM, APC, SOS
        V.state = VT_STRING;
        return;
    case 'Z':
        vt220_device_attributes();
        return;
    case 'c':
        vt220_reset();
        return;
    case '7':
        save_cursor();
        return;
    case '8':
        restore_cursor();
        return;
    case '=':
        emu_host().terminalModes &= ~MODE_KEYPAD_NUMERIC;
        return;
    case '>':
        emu_host().terminalModes |= MODE_KEYPAD_NUMERIC;
        return;
    case 'n': case 'o':
        if (vt220_vt200_mode()) {
            V.gl = b == 'n' ? 2 : 3;
            V.singleShift = false;
        }
        return;
    case '~': case '}': case '|':
        if (vt220_vt200_mode()) V.gr = b == '~' ? 1 : b == '}' ? 2 : 3;
        return;
    case '(': case ')': case '*': case '+':
        V.designationTarget = b - '(';
        text_clear();
        V.state = VT_DESIGNATE;
        return;
    case ' ':
        V.state = VT_ESC_SPACE;
        return;
    default:
        break;
    }
    if (b >= 0x20 && b <= 0x2F) {
        text_append(b);
        V.state = VT_ESCAPE;
    } else if (b >= 0x30 && b <= 0x7E) {
        text_append(b);
        vt220_trace("# Unknown escape sequence: ESC %s\n");
    } else {
        vt220_trace("# Invalid escape sequence: ESC %s ??\n");
    }
}

void designate_byte(uint8_t b) {
    if (b <= 0x2F) {
        text_append(b);
        return;
    }
    V.state = VT_GROUND;
    vt220_designate(b);
}

void vt52_show(uint8_t b, bool graphic) {
    if (!graphic) {
        vt220_show_char(b);
        return;
    }
    const uint8_t ch = charset_dec_graphics[b];
    vt220_put_shown(ch ? ch : b);
}

void vt52_reply(const uint8_t* bytes, int count) { emu_host().send(bytes, count, HOST_SEND_REPLY); }

// Leaving VT52 mode a VT220 is at level 1, a VT100 (DEC STD 070): 7-bit
// replies, and S8C1T is not recognised until DECSCL selects level 2.
void vt52_leave() {
    uint32_t& modes = emu_host().terminalModes;
    modes &= ~(MODE_VT200_7BIT | MODE_VT200_8BIT | MODE_C1_8BIT);
    modes |= MODE_VT100;
}

constexpr Vt52Hooks kVt52{vt52_show, vt52_reply, vt52_leave};

// A control string this terminal has no use for (a window title, say):
// read to its terminator, ST (ESC \ or 8-bit ST) or BEL as xterm ends OSC,
// and dropped. CAN and SUB cancel it.
void string_byte(uint8_t b) {
    if (V.state == VT_STRING_ESC) {
        if (b == '\\') {
            V.state = VT_GROUND;
            return;
        }
        V.state = VT_STRING;
    }
    switch (b) {
    case 0x07: case 0x18: case 0x1A: V.state = VT_GROUND; return;
    case 0x1B: V.state = VT_STRING_ESC; return;
    case 0x9C:
        if (!emu_host().utf8Host) V.state = VT_GROUND;
        return;
    default: return;
    }
}

void dispatch(uint8_t b) {
    if (V.state == VT_GROUND && (emu_host().terminalModes & MODE_VT52)) {
        if (!vt52_byte(V, b, kVt52)) ground_control(b);
        return;
    }
    switch (V.state) {
    case VT_STRING: case VT_STRING_ESC: string_byte(b); return;
    case VT_ESCAPE: escape_byte(b); return;
    case VT_CSI: case VT_CSI_QUOTE: case VT_CSI_PRIVATE: case VT_DEC_PRIVATE: case VT_SOFT_RESET:
        vt220_csi_final(b);
        return;
    case VT_DCS: vt220_dcs_byte(b); return;
    case VT_UDK: vt220_udk_byte(b); return;
    case VT_DESIGNATE: designate_byte(b); return;
    case VT_ESC_SPACE:
        if (b == 'F') emu_host().terminalModes &= ~MODE_C1_8BIT;
        if (b == 'G' && vt220_vt200_mode()) emu_host().terminalModes |= MODE_C1_8BIT;
        V.state = VT_GROUND;
        return;
    case VT_SWALLOW: V.state = VT_GROUND; return;
    default:
        V.state = VT_GROUND;
        if (graphic(b))
            vt220_show_char(b);
        else
            ground_control(b);
        return;
    }
}

// UTF-8 host mode: a character from the host, already decoded. In the
// ground state it is shown as its code page cell, without the G0-G3
// translation; inside a sequence or string it is consumed.
void utf8_char(uint32_t u) {
    if (V.state != VT_GROUND) return;
    const int cell = utf8_host_cell(u, emu_console_codepage());
    if (cell < 0) return;
    vt220_put_shown(static_cast<uint8_t>(cell));
    drop_single_shift();
}

// Returns the bytes taken (0 when b must be read again, as the byte that
// ended an ill-formed sequence).
int utf8_byte(uint8_t b) {
    uint32_t u = 0;
    bool taken = true;
    switch (utf8_host_feed(V.utf8, b, &u, &taken)) {
    case UTF8_MORE: return 1;
    case UTF8_CHAR: utf8_char(u); return 1;
    case UTF8_INVALID: utf8_char(0xFFFD); return taken ? 1 : 0;
    }
    return 1;
}

}  // namespace

void vt220_text_clear() {
    vt_text_clear(V);
    V.ignoreSequence = false;
}

bool vt220_vt200_mode() { return (emu_host().terminalModes & (MODE_VT200_7BIT | MODE_VT200_8BIT)) != 0; }

void vt220_trace(const char* format) {
    char line[128];
    std::snprintf(line, sizeof line, format, reinterpret_cast<const char*>(V.text));
    emu_host().trace(line);
}

void vt220_put_shown(uint8_t ch) {
    V.lastGraphic = ch;
    if (emu_host().terminalModes & MODE_INSERT) vt_insert_before_char();
    screen_put_char(ch);
    log_shown(ch);
}

void vt220_end_single_shift() { drop_single_shift(); }

void vt220_show_char(uint8_t b) {
    uint8_t ch = b;
    if (!emu_host().noTranslation) {
        if (b < 0x80) {
            ch = V.g[V.gl][b];
            if (ch == 0) ch = b;
        } else {
            ch = V.g[V.gr][b - 0x80];
        }
    }
    vt220_put_shown(ch);
    drop_single_shift();
}

void vt220_index() { vt_index(V); }

void vt220_reverse_index() { vt_reverse_index(V); }

void vt220_reset() {
    vt_frame_reset(V);
    emu_host().terminalModes |= MODE_VT200_7BIT | MODE_CURSOR_VISIBLE;
    if (!V.ansi) emu_host().terminalModes |= MODE_KEYPAD_NUMERIC;
    default_sets();
}

void vt220_designate(uint8_t final) {
    // An intermediate (ESC ( % 5 and the like) names a set this terminal
    // does not have: designate nothing rather than a wrong national set.
    if (V.textLength > 0) return;
    const uint8_t* display = nullptr;
    int national = -1;
    switch (final) {
    case 'B': display = charset_ascii; break;
    case '0': display = charset_dec_graphics; break;
    case 'A': national = NRC_BRITISH; break;
    case '4': national = NRC_DUTCH; break;
    case 'C': case '5': national = NRC_FINNISH; break;
    case 'R': national = NRC_FRENCH; break;
    case 'Q': national = NRC_FRENCH_CANADIAN; break;
    case 'K': national = NRC_GERMAN; break;
    case 'Y': national = NRC_ITALIAN; break;
    case 'E': case '6': national = NRC_NORWEGIAN_DANISH; break;
    case 'Z': national = NRC_SPANISH; break;
    case 'H': case '7': national = NRC_SWEDISH; break;
    case '=': national = NRC_SWISS; break;
    default: return;
    }
    if (national >= 0) {
        display = charset_national[national];
        if (emu_host().terminalModes & MODE_NATIONAL) V.nrcKeyboardTable = outgoing_national[national];
    }
    V.g[V.designationTarget & 3] = display;
}

void vt220_state_clear() {
    g_vt220 = Vt220State{};
    default_sets();
    V.nrcKeyboardTable = outgoing_default;
}

int vt220_init() {
    V.ansi = emu_host().emulatorIndex == EMU_ANSI;
    // A printout left open by the last connection would swallow this one's
    // screen output: close it.
    printer_end_printouts();
    V.state = VT_GROUND;
    V.utf8 = Utf8Decoder{};
    V.lastGraphic = ' ';
    V.pcFont = false;
    text_clear();
    emu_host().terminalModes &= MODE_COLOR_DISPLAY;
    screen_set_wide(false);  // a new session starts at the screen's own width
    vt_frame_reset(V);
    vt_default_tabs(V);
    V.vt52State = VT52_GROUND;
    V.vt52Graphics = false;
    emu_host().terminalModes |= MODE_VT200_7BIT | MODE_CURSOR_VISIBLE;
    if (!V.ansi) emu_host().terminalModes |= MODE_KEYPAD_NUMERIC;
    if (V.ansi) g_screen.wrapAtMargin = true;
    V.nrcKeyboardTable = outgoing_default;
    default_sets();
    V.g[0] = national_g0(emu_host().keyboardType);

    if (!vt_load_keymap(V.ansi ? "[ANSI KEYMAP]\n" : "[VT220 KEYMAP]\n")) return 0;
    // The file may name another national keyboard: its characters.
    V.g[0] = national_g0(emu_host().keyboardType);
    screen_erase_display(2);
    return 1;
}

int vt220_output(const uint8_t* bytes, int count) {
    std::lock_guard guard(g_screen.screenLock);
    if (emu_host().emulatorRestart) {
        emu_host().emulatorRestart = 0;
        if (!vt220_init()) emu_exit(2);
    }
    int i = 0;
    while (i < count) {
        if (g_printer.controllerActive) {
            i += printer_controller(bytes + i, count - i);
            continue;
        }
        // UTF-8 host mode: nothing of 0x80 and above reaches the parser, so
        // no byte of a character is taken as a C1 control.
        if (V.pcFont && bytes[i] >= 0x80 && V.state == VT_GROUND && !utf8_host_pending(V.utf8)) {
            // ansi alternate font (SGR 11): the byte is the PC glyph itself,
            // as the ansi terminfo's line-drawing characters send it.
            vt220_put_shown(bytes[i++]);
            continue;
        }
        if (emu_host().utf8Host && (bytes[i] >= 0x80 || utf8_host_pending(V.utf8))) {
            i += utf8_byte(bytes[i]);
            continue;
        }
        // Short path: plain graphic bytes in ground state, translated a run
        // at a time; CR LF moves the cursor once; SGR read whole. None of
        // them changes what lets the short path run.
        if (V.state == VT_GROUND && !V.singleShift && !emu_host().logOn && !emu_host().noTranslation &&
            !(emu_host().terminalModes & (MODE_INSERT | MODE_VT52))) {
            const uint8_t* gl = V.g[V.gl];
            const bool crlf = !emu_host().mapCr && !g_printer.autoPrint;
            const int start = i;
            while (i < count) {
                if (const int n = vt_ground_run(gl, bytes + i, count - i)) {
                    const uint8_t last = bytes[i + n - 1], shown = gl[last];
                    V.lastGraphic = shown ? shown : last;
                    i += n;
                } else if (crlf && bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n') {
                    vt_carriage_return_line_feed(V);
                    i += 2;
                } else if (const int sgr = vt_scan_sgr(V, bytes + i, count - i)) {
                    vt220_sgr();
                    i += sgr;
                } else {
                    break;
                }
            }
            if (i > start) continue;
        }
        // Parameters of a control sequence, collected without a call per byte.
        if (V.state == VT_CSI && !V.ignoreSequence) {
            i += vt_collect_params(V, bytes + i, count - i);
            if (i >= count) break;
            if (emu_host().utf8Host && bytes[i] >= 0x80) continue;  // a character: decoded above
        }
        dispatch(bytes[i++]);
    }
    screen_flush();
    return count;
}

int ansi_output(const uint8_t* bytes, int count) { return vt220_output(bytes, count); }
