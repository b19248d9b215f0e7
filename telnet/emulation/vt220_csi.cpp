// Control sequences: CSI finals (ECMA-48), DEC private modes, DECSCL,
// soft reset, SGR and the device reports.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/charsets.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/host.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries out the control sequences whose bytes vt220.cpp's dispatch hands to vt220_csi_final.
// That function picks a reader by parser state, and the reader collects the byte, moves on to a
// narrower CSI state, or ends the sequence and acts on it. Everything collected lives in the
// shared g_vt220 record, so a sequence may be split between two received blocks. Parameters must
// be parsed before an action reads them, since the parameter helpers look at the parsed list and
// not at the raw text. Actions draw through the screen layer, change the host's mode word, or
// answer through vt220_reply.
Vt220State& V = g_vt220;

// An absent parameter reads as 0, so code that must tell "absent" from an explicit 0 has to look
// at paramCount, as pn_default does: CSI P gives 1 there, CSI 0 P gives 0.
uint8_t param(int i) { return i < V.paramCount ? V.params[i] : 0; }
// Pn (0->1): 1 when absent or 0.
int pn_nonzero() { return param(0) == 0 ? 1 : param(0); }
// Pn (1): 1 only when absent.
int pn_default() { return V.paramCount == 0 ? 1 : param(0); }

void text_append(uint8_t b) { vt220_text_append(b); }
// Clears ignoreSequence along with the text, so a new sequence does not inherit the silence of an
// unfinished CSI >.
void text_restart() { vt220_text_clear(); }

// Changes the state alone. The collected text stays, which lets callers return to ground first and
// parse the parameters afterwards.
void ground() { V.state = VT_GROUND; }

void digit_append(uint8_t b) { vt220_digit_append(b); }

// SUB inside a sequence shows the error character and ends it.
void substitute() {
    // The cell goes out as it is, without G0-G3 translation. vt220_put_shown does not end a single
    // shift, so that is done separately.
    vt220_put_shown(0xA8);
    vt220_end_single_shift();
    ground();
}

// ESC and CSI start a new sequence, SUB ends this one: true when b was one
// of them. Other bytes leave the parser in ground.
bool sequence_restart(uint8_t b) {
    switch (b) {
    case 0x1B:
        text_restart();
        V.state = VT_ESCAPE;
        return true;
    case 0x9B:
        text_restart();
        V.state = VT_CSI;
        return true;
    case 0x1A:
        substitute();
        return true;
    // The state is left as the caller had it: already ground in private_byte, still VT_CSI_QUOTE
    // in quote_byte, which goes on waiting for its final.
    default:
        return false;
    }
}

// The body is built without its CSI; vt220_reply puts the 7-bit or 8-bit form in front.
void cursor_report() {
    char body[16];
    vt_cursor_report_text(body, sizeof body);
    vt220_reply(body);
}

void media_copy() {
    if (V.paramCount == 1 && param(0) == 5) {
        if (g_printer.autoPrint) {
            // Auto print is switched off while the controller runs, and the flag records that it
            // was on so that CSI 4 i can resume it.
            auto_print(0);
            g_printer.autoPrintSuspended = true;
        }
        screen_flush();
        // The position is taken before the controller starts, for CSI 4 i to return to. Once
        // controllerActive is set, vt220_output gives the rest of the block to printer_controller
        // instead of this parser.
        screen_get_cursor(&g_printer.savedPosition);
        g_printer.controllerActive = true;
    } else if (V.paramCount == 1 && param(0) == 4) {
        if (g_printer.autoPrintSuspended) {
            g_printer.autoPrintSuspended = false;
            auto_print(1);
        }
        g_printer.controllerActive = false;
        CursorPos p = g_printer.savedPosition;
        screen_set_cursor(&p);
    } else if (V.paramCount == 0 || (V.paramCount == 1 && param(0) == 0)) {
        // No parameter and an explicit 0 both print, either the whole screen or just the scrolling
        // region. Other numbers, and lists of several, do nothing.
        if (emu_host().terminalModes & MODE_PRINT_EXTENT)
            print_region(0, V.lastRow);
        else
            print_region(V.scrollTop, V.scrollBottom);
    }
}

// ECMA-48 positioning and editing the terminfo entries use (ansi: hpa,
// vpa, rep, indn, rin, cbt, ht; xterm-like hosts: CHA, CNL, CPL, HPR, VPR).
void column_absolute(int column) {
    // Clamps on the right only. Callers pass a one-based value less 1, or the cursor column plus
    // at least 1, so the column is never negative. With lastColumn 79, CSI 10 a at column 75 asks
    // for 85 and lands on 79.
    vt_set_column(column > V.lastColumn ? V.lastColumn : column);
}

void row_absolute(int row) {
    const bool origin = emu_host().terminalModes & MODE_ORIGIN;
    // In origin mode rows count from the top margin and stop at the bottom one. With a region of
    // rows 5 to 10 (from 0), CSI 3 d arrives as 2 and goes to row 7, while CSI 20 d arrives as 19,
    // becomes 24 and is held at 10.
    if (origin) row += V.scrollTop;
    const int bottom = origin ? V.scrollBottom : V.lastRow;
    CursorPos p;
    screen_get_cursor(&p);
    vt_set_cursor(p.column, row > bottom ? bottom : row);
}

void tab_backward(int n) {
    CursorPos p;
    screen_get_cursor(&p);
    int col = p.column;
    while (n-- > 0 && col > 0) {
        // Steps off the current column first, so a cursor already on a stop moves to the one
        // before. With stops at 8 and 16, column 10 goes back to 8, and column 8 goes to 0, where
        // the loop ends whatever n is left.
        --col;
        while (col > 0 && !V.tabStops[col]) --col;
    }
    vt_set_column(col);
}

// REP: the last character shown, n times more (n is at most 255).
void repeat_last(int n) {
    // lastGraphic holds a translated cell, so it must not pass through the G sets again.
    // vt220_put_shown stores the same value back and honours insert mode for each copy.
    for (int k = 0; k < n; ++k) vt220_put_shown(V.lastGraphic);
}

void csi_action(uint8_t b) {
    // Has to come first: the cases below read the parsed parameters.
    vt220_parse_params();
    switch (b) {
    case 'A': vt_cursor_up(V, pn_nonzero()); break;                 // CUU
    case 'B': vt_cursor_down(V, pn_nonzero()); break;               // CUD
    case 'C': vt_cursor_forward(V, pn_nonzero()); break;            // CUF
    case 'D': vt_cursor_back(pn_nonzero()); break;                  // CUB
    case 'H': case 'f':                                             // CUP, HVP
        vt_cursor_position(V, emu_host().terminalModes & MODE_ORIGIN);
        break;
    case 'J':                                                       // ED
        screen_erase_display(V.paramCount ? param(0) : 0);
        // The ansi terminal also homes the cursor, whichever part was erased; the vt220 leaves it
        // alone.
        if (V.ansi) vt220_set_cursor(0, 0);
        break;
    case 'K': screen_erase_line(V.paramCount ? param(0) : 0); break;  // EL
    case 'L': vt_insert_lines(V, true); break;                      // IL
    case 'M': vt_insert_lines(V, false); break;                     // DL
    case '@': vt_insert_chars(pn_nonzero()); break;                 // ICH
    case 'P': screen_delete_chars(pn_default()); break;             // DCH
    // Without a parameter nothing is erased, while an explicit 0 erases one character.
    case 'X': if (V.paramCount > 0) vt_erase_chars(pn_nonzero()); break;  // ECH
    case 'c': if (param(0) == 0) vt220_device_attributes(); break;  // DA
    case 'G': case '`': column_absolute(pn_nonzero() - 1); break;   // CHA, HPA
    case 'a': {                                                     // HPR
        CursorPos p;
        screen_get_cursor(&p);
        column_absolute(p.column + pn_nonzero());
        break;
    }
    case 'd': row_absolute(pn_nonzero() - 1); break;                // VPA
    case 'e': vt_cursor_down(V, pn_nonzero()); break;               // VPR
    case 'E': vt_cursor_down(V, pn_nonzero()); vt_set_column(0); break;  // CNL
    case 'F': vt_cursor_up(V, pn_nonzero()); vt_set_column(0); break;    // CPL
    case 'I': for (int k = pn_nonzero(); k > 0; --k) vt_tab_forward(V); break;  // CHT
    case 'Z': tab_backward(pn_nonzero()); break;                    // CBT
    case 'b': repeat_last(pn_nonzero()); break;                     // REP
    case 'S': screen_scroll(V.scrollTop, V.scrollBottom, pn_nonzero()); break;   // SU
    case 'T':                                                       // SD (not xterm's mouse form)
        // A negative count scrolls the other way from SU. The form with several parameters is
        // dropped.
        if (V.paramCount <= 1) screen_scroll(V.scrollTop, V.scrollBottom, -pn_nonzero());
        break;
    case 'g': vt_clear_tabs(V); break;                                  // TBC
    case 'h': vt_ansi_modes(V, true); break;                              // SM
    case 'l': vt_ansi_modes(V, false); break;                             // RM
    case 'm': vt220_sgr(); break;                                   // SGR
    case 'n':                                                       // DSR
        if (param(0) == 5) vt220_reply("0n");
        else if (param(0) == 6) cursor_report();
        break;
    case 'r': vt_set_region(V, emu_host().terminalModes & MODE_ORIGIN); break;                                  // DECSTBM
    case 'i': media_copy(); break;                                  // MC
    // CSI s and CSI u keep a position of their own, apart from savedCursor and the attribute, sets
    // and modes that ESC 7 stores.
    case 's': screen_get_cursor(&V.savedPosition); break;
    case 'u': {
        CursorPos p = V.savedPosition;
        screen_set_cursor(&p);
        break;
    }
    case 'y': break;
    default:
        // The final is added to the text so that the trace shows the whole sequence.
        text_append(b);
        vt220_trace("# Unknown escape sequence: CSI %s\n");
        break;
    }
}

// Sorts a byte by range: 0x20 to 0x3F are parameters and markers, 0x40 to 0x7E finals, the rest
// controls. vt220_output offers the bytes to vt_collect_params first, except after CSI >, so what
// arrives here is what that left over.
void csi_byte(uint8_t b) {
    if (b >= 0x20 && b <= 0x3F) {
        if (V.ignoreSequence) return;
        switch (b) {
        case '?':
            V.state = VT_CSI_PRIVATE;
            return;
        case '!':
            V.state = VT_SOFT_RESET;
            return;
        case 0x22:
            V.state = VT_CSI_QUOTE;
            return;
        case '>':
            // Secondary requests are not answered; the sequence is still
            // read to its final so its bytes do not reach the screen.
            V.ignoreSequence = true;
            return;
        default:
            digit_append(b);
            return;
        }
    }
    if (b >= 0x40 && b <= 0x7E) {
        ground();
        // A CSI > sequence ends here without action; clearing the flag next lets the following
        // sequence act again.
        if (!V.ignoreSequence) csi_action(b);
        V.ignoreSequence = false;
        return;
    }
    switch (b) {
    case 0x18:
        V.paramCount = 0;
        ground();
        return;
    case 0x1A:
        substitute();
        return;
    case 0x1B:
        // An unfinished CSI > (the vt220 terminfo's is2 sends "ESC [ >"
        // alone) is dropped without a mark: nothing was to be shown of it.
        if (!V.ignoreSequence) {
            // Marks the abandoned sequence on the screen before the new ESC is taken up. The test
            // must precede text_restart, which clears ignoreSequence.
            vt220_put_shown('^');
            vt220_put_shown('[');
        }
        V.ignoreSequence = false;
        vt220_end_single_shift();
        text_restart();
        V.state = VT_ESCAPE;
        return;
    case 0x9B:
        vt220_put_shown(0x9B);
        vt220_end_single_shift();
        ground();
        return;
    default:
        vt220_trace("# Invalid escape sequence: CSI %s ??\n");
        ground();
        return;
    }
}

void private_first_byte(uint8_t b) {
    if (b >= '0' && b <= '9') {
        // Drops whatever was collected before the "?", so CSI 1 ? 7 h sets mode 7 and not 17.
        text_restart();
        text_append(b);
        V.state = VT_DEC_PRIVATE;
        return;
    }
    ground();
    switch (b) {
    case 'K':
        screen_erase_line(0);
        return;
    case 'J':
        screen_erase_display(0);
        return;
    case 0x18:
        return;
    case 0x1A:
        substitute();
        return;
    default: {
        // Shown as it came: CSI, "?", and the byte.
        const uint8_t csi = V.g[V.gr][0x9B - 0x80];
        // Looked up while a single shift may still be in force. vt220_show_char ends the shift, so
        // it has to come last; a 0 in the table means the byte stands for itself.
        const uint8_t question = V.g[V.gl][0x3F];  // "?"
        vt220_put_shown(csi);
        vt220_put_shown(question ? question : '?');
        vt220_show_char(b);
        return;
    }
    }
}

void dec_modes(bool set) {
    // Each parameter is a mode of its own, applied in order: CSI ? 5 ; 7 h sets both.
    for (int i = 0; i < V.paramCount; ++i) {
        const int mode = V.params[i];
        switch (mode) {
        case 5:
            if (set)
                emu_host().terminalModes |= MODE_REVERSE_SCREEN;
            else
                emu_host().terminalModes &= ~MODE_REVERSE_SCREEN;
            screen_set_attribute(set ? attribute_swap(screen_get_attribute()) : attribute_default());
            break;
        case 42:
            if (set) {
                // Setting the mode picks no table yet. vt220_designate does so when a national set
                // is designated while the mode is on: CSI ? 42 h, then ESC ( K, selects the German
                // table.
                emu_host().terminalModes |= MODE_NATIONAL;
            } else {
                emu_host().terminalModes &= ~MODE_NATIONAL;
                V.nrcKeyboardTable = outgoing_default;
            }
            break;
        default:
            vt_dec_mode(V, mode, set);
            // vt220_init turns wrapAtMargin on for the ansi terminal, so there it must follow auto
            // wrap; for the vt220 it is not touched here.
            if (mode == 7 && V.ansi) g_screen.wrapAtMargin = set;
            break;
        }
    }
}

void private_byte(uint8_t b) {
    if ((b >= '0' && b <= '9') || b == ';') {
        digit_append(b);
        return;
    }
    // Must come before the switch: sequence_restart may set VT_ESCAPE or VT_CSI for a byte that
    // opens a new sequence, and a later return to ground would lose it.
    ground();
    switch (b) {
    case 'h': case 'l':
        vt220_parse_params();
        dec_modes(b == 'h');
        return;
    case 'n':
        vt220_parse_params();
        // Three requests have a fixed answer each; any other number gets none.
        if (param(0) == 15) vt220_reply("?10n");
        else if (param(0) == 25) vt220_reply("?20n");
        else if (param(0) == 26) vt220_reply("?27;1n");
        return;
    case 'i':
        vt220_parse_params();
        if (V.paramCount != 1) return;
        if (param(0) == 1) {
            CursorPos p;
            screen_get_cursor(&p);
            char row[kMaxColumns];
            screen_row_text(p.row, row);
            print_line(row);
        } else if (param(0) == 5) {
            auto_print(1);
        } else if (param(0) == 4) {
            auto_print(0);
        }
        return;
    case 'J': case 'K':
        // Selective erase: the parameters are read, nothing is erased.
        if (vt220_vt200_mode()) vt220_parse_params();
        return;
    default:
        sequence_restart(b);
        return;
    }
}

void quote_byte(uint8_t b) {
    switch (b) {
    case 'p':
        ground();
        // The parameters were collected in VT_CSI, before the quote, and are still in the text:
        // CSI 62;1 " p parses to 62 and 1.
        vt220_parse_params();
        vt220_decscl();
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

// Takes the answer without its CSI. It must fit the 32-byte buffer behind an introducer of up to
// two bytes, so 30 characters at most. "0n" is sent as 9B 30 6E with 8-bit controls, otherwise as
// 1B 5B 30 6E.
void vt220_reply(const char* afterCsi) {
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

void vt220_device_attributes() { vt220_reply("?62;2;6;8;9c"); }

void vt220_decscl() {
    uint32_t& modes = emu_host().terminalModes;
    if (param(0) == 61) {
        modes |= MODE_VT100;
        modes &= ~MODE_C1_8BIT;
    } else if (param(0) == 62) {
        // An absent second parameter reads as 0, so CSI 62 " p selects 8-bit controls just as 62;2
        // does, and 62;1 selects 7-bit ones. Other values change nothing.
        if (param(1) == 0 || param(1) == 2) {
            modes |= MODE_VT200_8BIT | MODE_C1_8BIT;
        } else if (param(1) == 1) {
            modes |= MODE_VT200_7BIT;
            modes &= ~MODE_C1_8BIT;
        }
    }
}

// Receives each byte dispatched in a CSI state, not just finals.
void vt220_csi_final(uint8_t b) {
    switch (V.state) {
    case VT_CSI: csi_byte(b); return;
    case VT_CSI_PRIVATE: private_first_byte(b); return;
    case VT_DEC_PRIVATE: private_byte(b); return;
    case VT_CSI_QUOTE: quote_byte(b); return;
    case VT_SOFT_RESET:
        // CSI ! takes exactly one more byte: "p" resets, and anything else is dropped and ends the
        // sequence.
        ground();
        if (b == 'p') vt220_reset();
        return;
    default: ground(); return;
    }
}
