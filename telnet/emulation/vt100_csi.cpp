// VT100 control sequences: ANSI finals, DEC private modes, DECSCL, soft
// reset, SGR and the reports.
#include "telnet/emulation/vt100.h"

#include "telnet/emulation/host.h"

namespace {

// Carries out control sequences for the VT100 parser, one byte at a time. vt100_csi_byte chooses a
// handler by V.state: parameters gather in the shared record until a final byte parses them and
// acts, while '?', '!' and '"' move to states of their own. Handlers go back to ground when a
// sequence ends, and ESC or CSI in the middle of one can open another. vt100_sgr is also called
// straight from the output loop, with its parameters already in V.
Vt100State& V = g_vt100;

uint8_t param(int i) { return vt_param(V, i); }

void ground() { V.state = V1_GROUND; }

// SUB inside a sequence shows the error character and ends it.
void substitute() {
    vt100_put_shown(0xA8);
    ground();
}

// ESC and CSI start a new sequence, SUB ends this one: true when b was one
// of them.
bool sequence_restart(uint8_t b) {
    switch (b) {
    case 0x1B:
        vt100_text_clear();
        V.state = V1_ESCAPE;
        return true;
    case 0x9B:
        vt100_text_clear();
        V.state = V1_CSI;
        return true;
    case 0x1A:
        substitute();
        return true;
    default:
        return false;
    }
}

}  // namespace

void vt100_sgr() {
    // Colours and every other value are not VT100 renditions.
    uint16_t& r = V.rendition;
    // The word is updated in place and persists, so CSI 1m followed by CSI 4m gives bold and
    // underline together.
    vt_rendition_params(V, r);
    // Called inside an output call, which holds the screen lock.
    if (emu_host().terminalModes & MODE_COLOR_DISPLAY) {
        g_screen.attribute = attribute_compose_held(r);
    } else {
        V.monoAttribute = vt_mono_attribute(r);
        screen_set_attribute(V.monoAttribute);
    }
}

namespace {

void cursor_report() {
    char body[16];
    // The text is what follows the introducer, for example "1;1R" with the cursor at home;
    // vt100_reply puts ESC [ in front.
    vt_cursor_report_text(body, sizeof body);
    vt100_reply(body);
}

bool origin() { return emu_host().terminalModes & MODE_ORIGIN; }

void csi_action(uint8_t b) {
    // Turns the collected text into V.params and V.paramCount, which the cases below read.
    vt_parse_params(V);
    switch (b) {
    case 'A': vt_cursor_up(V, vt_pn_nonzero(V)); break;              // CUU
    case 'B': vt_cursor_down(V, vt_pn_nonzero(V)); break;            // CUD
    case 'C': vt_cursor_forward(V, vt_pn_nonzero(V)); break;         // CUF
    case 'D': vt_cursor_back(vt_pn_nonzero(V)); break;               // CUB
    case 'H': case 'f': vt_cursor_position(V, origin()); break;      // CUP, HVP
    // A missing parameter counts as 0, erasing from the cursor to the end.
    case 'J': screen_erase_display(V.paramCount ? param(0) : 0); break;  // ED
    case 'K': screen_erase_line(V.paramCount ? param(0) : 0); break;     // EL
    case 'L': vt_insert_lines(V, true); break;                       // IL
    case 'M': vt_insert_lines(V, false); break;                      // DL
    case '@': vt_insert_chars(vt_pn_nonzero(V)); break;              // ICH
    case 'P': screen_delete_chars(vt_pn_default(V)); break;          // DCH
    // Without a parameter ECH erases nothing.
    case 'X': if (V.paramCount > 0) vt_erase_chars(vt_pn_nonzero(V)); break;  // ECH
    case 'c': vt100_reply("?1;2c"); break;                           // DA
    case 'g': vt_clear_tabs(V); break;                               // TBC
    case 'h': vt_ansi_modes(V, true); break;                               // SM
    case 'l': vt_ansi_modes(V, false); break;                              // RM
    case 'm': vt100_sgr(); break;                                          // SGR
    case 'n':                                                        // DSR
        if (param(0) == 5) vt100_reply("0n");
        else if (param(0) == 6) cursor_report();
        break;
    case 'r': vt_set_region(V, origin()); break;                     // DECSTBM
    // CSI s and CSI u keep a position in a slot of their own, apart from the one ESC 7 fills, and
    // leave modes and rendition alone.
    case 's': V.savedPosition = vt_cursor(); break;
    case 'u': vt_set_cursor(V.savedPosition.column, V.savedPosition.row); break;
    // Accepted without effect, and kept out of the unknown-sequence trace.
    case 'i': case 'y': break;
    default:
        // The final joins the collected text so that the trace names the whole sequence.
        vt_text_append(V, b);
        vt100_trace("# Unknown escape sequence: CSI %s\n");
        break;
    }
}

void csi_byte(uint8_t b) {
    if (b >= 0x20 && b <= 0x3F) {
        if (V.ignoreSequence) return;
        switch (b) {
        case '?': V.state = V1_CSI_PRIVATE; return;
        case '!': V.state = V1_SOFT_RESET; return;
        // The digits collected so far are kept, since quote_byte parses them: for CSI 61 " p it
        // finds 61.
        case 0x22: V.state = V1_CSI_QUOTE; return;
        case '>':
            // Secondary requests are not answered; the sequence is still
            // read to its final so its bytes do not reach the screen.
            V.ignoreSequence = true;
            return;
        default:
            vt_digit_append(V, b);
            return;
        }
    }
    if (b >= 0x40 && b <= 0x7E) {
        ground();
        // CSI > 0 c ends here without an answer, although its final is the same as that of a DA
        // request.
        if (!V.ignoreSequence) csi_action(b);
        V.ignoreSequence = false;
        return;
    }
    switch (b) {
    case 0x18:
        // CAN drops the sequence without acting on it or showing anything.
        V.paramCount = 0;
        ground();
        return;
    case 0x1A:
        substitute();
        return;
    case 0x1B:
        // An ESC inside the parameters is made visible as "^[" and then opens a new escape
        // sequence.
        vt100_put_shown('^');
        vt100_put_shown('[');
        vt100_text_clear();
        V.state = V1_ESCAPE;
        return;
    case 0x9B:
        vt100_put_shown(0x9B);
        ground();
        return;
    default:
        vt100_trace("# Invalid escape sequence: CSI %s ??\n");
        ground();
        return;
    }
}

void private_first_byte(uint8_t b) {
    if (b >= '0' && b <= '9') {
        // Text collected before the '?' is discarded and this digit becomes the first. For CSI
        // ?25h the '2' is stored here and the '5' by private_byte.
        vt100_text_clear();
        vt_text_append(V, b);
        V.state = V1_DEC_PRIVATE;
        return;
    }
    ground();
    switch (b) {
    case 'K': screen_erase_line(0); return;
    case 'J': screen_erase_display(0); return;
    case 0x18: return;
    case 0x1A: substitute(); return;
    default: {
        // Shown as it came: CSI, "?", and the byte.
        const uint8_t csi = V.g[V.gr][0x9B - 0x80];
        const uint8_t question = V.g[V.gl][uint8_t{'?'}];
        vt100_put_shown(csi ? csi : 0x9B);
        vt100_put_shown(question ? question : '?');
        vt100_show_char(b);
        return;
    }
    }
}

// Modes are applied in the order given. In CSI ?5;7h the 5 is handled here because it changes the
// attribute, and the 7 goes to the shared vt_dec_mode.
void dec_modes(bool set) {
    for (int i = 0; i < V.paramCount; ++i) {
        if (V.params[i] != 5) {
            vt_dec_mode(V, V.params[i], set);
            continue;
        }
        if (set) {
            emu_host().terminalModes |= MODE_REVERSE_SCREEN;
            screen_set_attribute(attribute_swap(screen_get_attribute()));
        } else {
            emu_host().terminalModes &= ~MODE_REVERSE_SCREEN;
            V.monoAttribute = attribute_default();
            screen_set_attribute(attribute_default());
        }
    }
}

void private_byte(uint8_t b) {
    if ((b >= '0' && b <= '9') || b == ';') {
        vt_digit_append(V, b);
        return;
    }
    ground();
    switch (b) {
    case 'h': case 'l':
        vt_parse_params(V);
        dec_modes(b == 'h');
        return;
    case 'n':
        vt_parse_params(V);
        // Each known selector gets a fixed reply; any other is left unanswered.
        if (param(0) == 15) vt100_reply("?10n");
        else if (param(0) == 25) vt100_reply("?20n");
        else if (param(0) == 26) vt100_reply("?27;1n");
        return;
    case 'J': case 'K':
        // CSI ?1K erases just as CSI 1K does, and a missing parameter again counts as 0.
        vt_parse_params(V);
        if (b == 'J')
            screen_erase_display(V.paramCount ? param(0) : 0);
        else
            screen_erase_line(V.paramCount ? param(0) : 0);
        return;
    default:
        // The state is already ground, so an unknown final simply ends the sequence; ESC or CSI
        // replaces that state with its own.
        sequence_restart(b);
        return;
    }
}

void quote_byte(uint8_t b) {
    switch (b) {
    case 'p':
        ground();
        vt_parse_params(V);
        // Level 61 also turns 8-bit controls off. Other levels are read to the final and change
        // nothing.
        if (param(0) == 61) {
            emu_host().terminalModes |= MODE_VT100;
            emu_host().terminalModes &= ~MODE_C1_8BIT;
        }
        return;
    case 'q':
    case 0x18:
        ground();
        return;
    default:
        sequence_restart(b);  // other bytes are ignored until the final
        return;
    }
}

}  // namespace

void vt100_csi_byte(uint8_t b) {
    switch (V.state) {
    case V1_CSI: csi_byte(b); return;
    case V1_CSI_PRIVATE: private_first_byte(b); return;
    case V1_DEC_PRIVATE: private_byte(b); return;
    case V1_CSI_QUOTE: quote_byte(b); return;
    case V1_SOFT_RESET:
        // One byte after '!' ends the sequence whatever it is, and 'p' alone performs the reset.
        ground();
        if (b == 'p') vt100_reset();
        return;
    default: ground(); return;
    }
}
