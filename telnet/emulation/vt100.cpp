// VT100 data stream: ground state, controls, escape sequences, designation,
// initialisation and reset. Control sequences live in vt100_csi.cpp.
#include "telnet/emulation/vt100.h"

#include "platform/console.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/keyboard.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// Turns host bytes into screen operations, replies and mode changes. vt100_output holds the screen
// lock, performs a pending restart, then consumes the buffer: runs of plain text, CR LF and whole
// SGR sequences take a short path, and other bytes go singly to dispatch, which picks a handler by
// V.state. That state and the collected text live in g_vt100 between calls, so a sequence may be
// cut anywhere between two buffers. Mode bits are kept in the host's terminalModes, which the
// control sequence code changes too.
Vt100State g_vt100;

namespace {

Vt100State& V = g_vt100;

// vt100_reset and vt100_init add these bits with OR; vt100_init clears the others first,
// vt100_reset leaves them as they are.
constexpr uint32_t kVt100Modes = MODE_VT100 | MODE_KEYPAD_NUMERIC;

bool graphic(uint8_t b) {
    if (emu_host().noTranslation && b >= 0x80 && b <= 0x9F) return true;
    // The mask is zero for 0x00-0x1F and 0x80-0x9F: 0x9B & 0x60 is 0, while 'A' (0x41) gives 0x40.
    // Without translation the C1 range has already been accepted above.
    return (b & 0x60) != 0 && b != 0x7F && b != 0xFF;
}

void log_shown(uint8_t ch) {
    if (emu_host().logOn) emu_host().log(ch);
}

// LF, VT and FF pass true and follow newline mode; IND passes false and keeps its column whatever
// the mode.
void line_feed(bool newlineMode) {
    vt_index(V);
    if (newlineMode && (emu_host().terminalModes & MODE_NEWLINE)) vt_set_column(0);
}

// There is one slot, so a second ESC 7 replaces the first. The whole mode word is saved, which
// means that ESC 8 also undoes mode changes made in between, the keypad mode among them.
void save_cursor() {
    V.savedCursor = vt_cursor();
    V.savedAttribute = static_cast<uint8_t>(screen_get_attribute() & 0xFF);
    V.savedGl = V.gl;
    V.savedGr = V.gr;
    for (int i = 0; i < 3; ++i) V.savedG[i] = V.g[i];
    V.savedModes = emu_host().terminalModes;
    V.savedRendition = V.rendition;
    V.savedAutoWrap = emu_host().autoWrap;
    V.savedValid = true;
}

void restore_cursor() {
    // Without an earlier ESC 7 nothing changes. The slot stays valid after a restore, so ESC 8 can
    // be repeated.
    if (!V.savedValid) return;
    vt_set_cursor(V.savedCursor.column, V.savedCursor.row);
    screen_set_attribute(V.savedAttribute);
    V.gl = V.savedGl;
    V.gr = V.savedGr;
    for (int i = 0; i < 3; ++i) V.g[i] = V.savedG[i];
    emu_host().terminalModes = V.savedModes;
    // As in the VT220 parser: later SGR parameters add to the restored
    // rendition, and the screen layer's wrap switch comes back with the
    // mode word.
    V.rendition = V.savedRendition;
    screen_flush();
    emu_host().autoWrap = V.savedAutoWrap;
}

void enter_dcs() { V.state = V1_DCS; }

void ground_control(uint8_t b) {
    switch (b) {
    case 0x00: case 0x05: case 0x11: case 0x13: case 0x18: case 0x7F:
        return;
    case 0x07:
        con_beep(1000, 80);
        return;
    case 0x08: {
        log_shown(b);
        const CursorPos p = vt_cursor();
        // At column 0 backspace stays put and does not climb to the row above.
        if (p.column > 0) vt_set_column(p.column - 1);
        return;
    }
    case 0x09:
        log_shown(b);
        vt_tab_forward(V);
        return;
    case 0x0A: case 0x0B: case 0x0C:
        log_shown(b);
        line_feed(true);
        return;
    case 0x0D:
        log_shown(b);
        vt_set_column(0);
        if (emu_host().mapCr) vt_index(V);
        return;
    case 0x0E: case 0x0F:
        // The value indexes V.g: SO selects G1 and SI selects G0 for bytes below 0x80.
        V.gl = b == 0x0E ? 1 : 0;
        return;
    case 0x1A:
        vt100_put_shown(0xA8);
        return;
    case 0x1B:
        // Leftover text would make escape_byte take the next final for one that follows an
        // intermediate.
        vt100_text_clear();
        V.state = V1_ESCAPE;
        return;
    default:
        break;
    }
    // With translation off these codes are characters, so they drop through to be shown.
    if (!emu_host().noTranslation) {
        switch (b) {
        case 0x84:  // IND
            log_shown(b);
            line_feed(false);
            return;
        case 0x85:  // NEL
            log_shown(b);
            vt_set_column(0);
            vt_index(V);
            return;
        case 0x88:  // HTS
            vt_set_tab(V);
            return;
        case 0x8D:  // RI
            vt_reverse_index(V);
            return;
        case 0x90:  // DCS
            enter_dcs();
            return;
        case 0x9B:  // CSI
            vt100_text_clear();
            V.state = V1_CSI;
            return;
        default:
            break;
        }
    }
    // Bytes with no case above, such as 0x01 or 0xFF, are shown as characters.
    vt100_show_char(b);
}

void escape_byte(uint8_t b) {
    // Ground is set first; the branches that expect more bytes set their own state afterwards.
    V.state = V1_GROUND;
    // After an intermediate the final names another sequence than the same
    // byte alone would.
    if (V.textLength > 0 && b >= 0x30 && b <= 0x7E) {
        // ESC # 8 arrives here with "#" collected. Were it to reach the switch below, the '8'
        // would restore the cursor instead.
        if (V.textLength == 1 && V.text[0] == '#' && b == '8') {  // DECALN
            vt_screen_alignment(V);
            return;
        }
        vt_text_append(V, b);
        vt100_trace("# Unknown escape sequence: ESC %s\n");
        return;
    }
    switch (b) {
    case 0x1B:
        vt100_put_shown('^');
        return;
    case 0x1A:
        vt100_put_shown(0xA8);
        return;
    // ESC < needs no action because the parser is already in ANSI mode.
    case 0x18: case '<': case '\\':
        return;
    case '[':
        vt100_text_clear();
        V.state = V1_CSI;
        return;
    case 'D':
        line_feed(false);
        return;
    case 'E':
        vt_set_column(0);
        vt_index(V);
        return;
    case 'H':
        vt_set_tab(V);
        return;
    case 'M':
        vt_reverse_index(V);
        return;
    case 'P':
        enter_dcs();
        return;
    case 'Z':
        vt100_reply("?1;2c");
        return;
    case 'c':
        vt100_reset();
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
    case '(': case ')':
        // '(' gives 0 and ')' gives 1, the index into V.g, so a designation cannot replace G2.
        V.designationTarget = b - '(';
        vt100_text_clear();
        V.state = V1_DESIGNATE;
        return;
    default:
        break;
    }
    if (b >= 0x20 && b <= 0x2F) {
        vt_text_append(V, b);
        // Undoes the return to ground above, so that the final is read as part of this escape
        // sequence.
        V.state = V1_ESCAPE;
    } else if (b >= 0x30 && b <= 0x7E) {
        vt_text_append(V, b);
        vt100_trace("# Unknown escape sequence: ESC %s\n");
    } else {
        vt100_trace("# Invalid escape sequence: ESC %s ??\n");
    }
}

void designate_byte(uint8_t b) {
    if (b <= 0x2F) {
        vt_text_append(V, b);
        return;
    }
    V.state = V1_GROUND;
    // An intermediate names a set this terminal does not have.
    if (V.textLength > 0) return;
    switch (b) {
    case 'B': V.g[V.designationTarget] = charset_ascii; break;
    case '0': V.g[V.designationTarget] = charset_dec_graphics; break;
    case 'A': V.g[V.designationTarget] = charset_national[NRC_BRITISH]; break;
    // An unknown final ends the sequence and leaves the designated set as it was.
    default: break;
    }
}

void vt52_show(uint8_t b, bool graphicSet) {
    if (!graphicSet) {
        vt100_show_char(b);
        return;
    }
    // VT52 graphics look up the table directly, whatever G0 and G1 hold. A zero entry means the
    // byte stands for itself.
    const uint8_t ch = charset_dec_graphics[b];
    vt100_put_shown(ch ? ch : b);
}

void vt52_reply(const uint8_t* bytes, int count) { emu_host().send(bytes, count, HOST_SEND_REPLY); }

constexpr Vt52Hooks kVt52{vt52_show, vt52_reply, nullptr};

void dispatch(uint8_t b) {
    switch (V.state) {
    case V1_ESCAPE: escape_byte(b); return;
    case V1_CSI: case V1_CSI_QUOTE: case V1_CSI_PRIVATE: case V1_DEC_PRIVATE: case V1_SOFT_RESET:
        vt100_csi_byte(b);
        return;
    case V1_DCS: V.state = V1_GROUND; return;
    case V1_DESIGNATE: designate_byte(b); return;
    default:
        V.state = V1_GROUND;
        if (emu_host().terminalModes & MODE_VT52) {
            // The VT52 parser sees the byte first. When it returns false the byte is treated as an
            // ordinary control, so CR, LF and tab act as in ANSI mode.
            if (!vt52_byte(V, b, kVt52)) ground_control(b);
        } else if (graphic(b)) {
            vt100_show_char(b);
        } else {
            ground_control(b);
        }
        return;
    }
}

}  // namespace

void vt100_text_clear() {
    vt_text_clear(V);
    // A sequence cut short by a new one must not pass its ignore flag on.
    V.ignoreSequence = false;
}

// The format needs exactly one %s, which receives the collected text; a line over 127 characters
// is cut.
void vt100_trace(const char* format) {
    char line[128];
    std::snprintf(line, sizeof line, format, reinterpret_cast<const char*>(V.text));
    emu_host().trace(line);
}

// Insert mode is recorded only: a VT100 overwrites.
void vt100_put_shown(uint8_t ch) {
    screen_put_char(ch);
    log_shown(ch);
}

void vt100_show_char(uint8_t b) {
    uint8_t ch = b;
    if (!emu_host().noTranslation) {
        // Bytes below 0x80 go through the GL set and the others, less 0x80, through GR. With DEC
        // graphics in G0, 'q' (0x71) becomes 0xC4. A zero entry falls back to the byte itself.
        ch = b < 0x80 ? V.g[V.gl][b] : V.g[V.gr][b - 0x80];
        if (ch == 0) ch = b;
    }
    vt100_put_shown(ch);
}

void vt100_reply(const char* afterCsi) {
    // Two bytes go to the introducer, so afterCsi may have at most 30 characters. "?1;2c" is sent
    // as 7 bytes.
    uint8_t reply[32];
    reply[0] = 0x1B;
    reply[1] = '[';
    const size_t len = std::strlen(afterCsi);
    std::memcpy(reply + 2, afterCsi, len);
    // A terminal answer, never echoed locally.
    emu_host().send(reply, 2 + static_cast<int>(len), HOST_SEND_REPLY);
}

// Resets the keypad, G0, G1 and GL; the cursor, margins, rendition and the ESC 7 slot are not
// touched.
void vt100_reset() {
    emu_host().terminalModes |= kVt100Modes;
    V.g[0] = charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.gl = 0;
}

void vt100_state_clear() {
    g_vt100 = Vt100State{};
    // A fresh record has null table pointers, which showing a character would dereference.
    V.g[0] = charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.g[2] = charset_dec_supplemental;
}

int vt100_init() {
    V.state = V1_GROUND;
    vt100_text_clear();
    // Keeps the colour display bit, which describes the display, and drops the session's other
    // modes.
    emu_host().terminalModes &= MODE_COLOR_DISPLAY;
    screen_set_wide(false);  // a new session starts at the screen's own width
    vt_frame_reset(V);
    vt_default_tabs(V);
    V.vt52State = VT52_GROUND;
    V.vt52Graphics = false;
    V.rendition = 0;
    V.savedValid = false;
    emu_host().terminalModes |= kVt100Modes;
    V.g[0] = emu_host().keyboardType == 2 ? charset_national[NRC_BRITISH] : charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.g[2] = charset_dec_supplemental;
    V.gl = 0;
    V.gr = 2;
    g_screen.wrapAtMargin = false;

    // Returns before the screen is erased when loading fails; vt100_output then exits through
    // emu_exit.
    if (!vt_load_keymap("[VT100 KEYMAP]\n")) return 0;
    // The file may name another national keyboard.
    V.g[0] = emu_host().keyboardType == 2 ? charset_national[NRC_BRITISH] : charset_ascii;
    screen_erase_display(2);
    return 1;
}

int vt100_output(const uint8_t* bytes, int count) {
    // Held until return. vt100_sgr depends on this when it composes a colour attribute.
    std::lock_guard guard(g_screen.screenLock);
    if (emu_host().emulatorRestart) {
        emu_host().emulatorRestart = 0;
        if (!vt100_init()) emu_exit(2);
    }
    int i = 0;
    while (i < count) {
        // Short path: plain graphic bytes in ground state, a run at a time;
        // CR LF moves the cursor once; SGR read whole. None of them changes
        // what lets the short path run.
        if (V.state == V1_GROUND && !emu_host().logOn && !emu_host().noTranslation &&
            !(emu_host().terminalModes & MODE_VT52)) {
            const uint8_t* gl = V.g[V.gl];
            // With mapCr on, CR moves down a line by itself, so it must go through ground_control.
            const bool crlf = !emu_host().mapCr;
            const int start = i;
            while (i < count) {
                if (const int n = vt_ground_run(gl, bytes + i, count - i)) {
                    i += n;
                } else if (crlf && bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n') {
                    // A CR that ends the buffer does not qualify; it goes to dispatch and its LF
                    // comes with the next call.
                    vt_carriage_return_line_feed(V);
                    i += 2;
                } else if (const int n = vt_scan_sgr(V, bytes + i, count - i)) {
                    // The scan has left the parameters in V, where this call picks them up.
                    vt100_sgr();
                    i += n;
                } else {
                    break;
                }
            }
            // Starts the outer loop again after progress. Without progress, control falls through
            // to dispatch, which takes one byte, so the loop cannot stall.
            if (i > start) continue;
        }
        if (V.state == V1_CSI && !V.ignoreSequence) {
            // Collects parameter bytes in bulk. If they use up the buffer, the state stays V1_CSI
            // and the next call carries on. Ignored sequences skip this because csi_byte drops
            // their parameters.
            i += vt_collect_params(V, bytes + i, count - i);
            if (i >= count) break;
        }
        dispatch(bytes[i++]);
    }
    screen_flush();
    return count;
}

int vt100_keyboard(const KeyEvent* key) { return vt100_key(key); }
