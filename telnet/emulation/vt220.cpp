// The VT220 and ansi rows: their tables on the shared parser (what they add
// to the shared rows, and where the ansi variant differs), character sets,
// control strings,
// initialisation and reset. Their own control sequences live in
// vt220_csi.cpp, SGR in vt220_sgr.cpp, device control strings in
// vt220_dcs.cpp.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/vt_frame_tables.h"

#include "platform/console.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/host.h"

#include <cstdio>
#include <cstring>

Vt220State g_vt220;

namespace {

Vt220State& V = g_vt220;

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

void single_shift(VtFrame& f, uint8_t b) {
    if (!f.singleShift) f.savedGl = f.gl;
    f.gl = b == 0x8E || b == 'N' ? 2 : 3;
    f.singleShift = true;
}

void begin_dcs(VtFrame&, uint8_t) {
    V.dcsIndex = 0;
    std::memset(V.dcs, 0, sizeof V.dcs);
    V.state = VT_DCS;
}

void begin_string(VtFrame& f, uint8_t) { f.state = VT_STRING; }

void reset(VtFrame&, uint8_t) { vt220_reset(); }

// LS2, LS3 (ESC n, o): in VT200 mode only.
void locking_shift(VtFrame& f, uint8_t b) {
    if (!vt220_vt200_mode()) return;
    f.gl = b == 'n' ? 2 : 3;
    f.singleShift = false;
}

// LS1R, LS2R, LS3R (ESC ~, }, |): in VT200 mode only.
void locking_shift_right(VtFrame& f, uint8_t b) {
    if (vt220_vt200_mode()) f.gr = b == '~' ? 1 : b == '}' ? 2 : 3;
}

void designate(VtFrame& f, uint8_t b) { vt220_designate(f, b); }

// S7C1T, S8C1T (ESC SP F, G): 8-bit controls only in VT200 mode.
void control_width(VtFrame&, uint8_t b) {
    if (b == 'F') emu_host().terminalModes &= ~MODE_C1_8BIT;
    if (b == 'G' && vt220_vt200_mode()) emu_host().terminalModes |= MODE_C1_8BIT;
}

void vt52_show(uint8_t b, bool graphic) {
    if (!graphic) {
        vt_show_char(V, b);
        return;
    }
    const uint8_t ch = charset_dec_graphics[b];
    vt_put(V, ch ? ch : b);
}

void vt52_reply(const uint8_t* bytes, int count) { emu_host().send(bytes, count, HOST_SEND_REPLY); }

// Leaving VT52 mode a VT220 is at level 1, a VT100 (DEC STD 070): 7-bit
// replies, and S8C1T is not recognised until DECSCL selects level 2.
void vt52_leave() {
    uint32_t& modes = emu_host().terminalModes;
    modes &= ~(MODE_VT200_7BIT | MODE_VT200_8BIT | MODE_C1_8BIT);
    modes |= MODE_VT100;
}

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

// What the VT220 adds to the shared controls: HTS is logged, single
// shifts, DCS with user-defined keys, and the control strings it reads
// and drops.
constexpr VtControl kControls[] = {
    {0x88, vt_tab_set_logged}, {0x8E, single_shift}, {0x8F, single_shift}, {0x90, begin_dcs},
    {0x98, begin_string}, {0x9D, begin_string}, {0x9E, begin_string}, {0x9F, begin_string},
};

constexpr VtEscape kEscapes[] = {
    {0, 'P', begin_dcs},
    {0, 'c', reset},
    {0, 'N', single_shift}, {0, 'O', single_shift},
    {0, 'n', locking_shift}, {0, 'o', locking_shift},
    {0, '~', locking_shift_right}, {0, '}', locking_shift_right}, {0, '|', locking_shift_right},
    {0, ']', begin_string}, {0, '^', begin_string}, {0, '_', begin_string}, {0, 'X', begin_string},
    {'(', 0, designate}, {')', 0, designate}, {'*', 0, designate}, {'+', 0, designate},
    {' ', 'F', control_width}, {' ', 'G', control_width},
};

constexpr VtSequence kSequences[] = {
    {0, 0, 'c', vt220_da},                   // DA: only CSI c and CSI 0 c are answered
    {0, 0, 'm', vt220_sgr},                  // SGR, with colours
    {0, 0, 'i', vt220_media_copy},           // MC
    // ECMA-48 positioning and editing the terminfo entries use (ansi: hpa,
    // vpa, rep, indn, rin, cbt, ht; xterm-like hosts: CHA, CNL, CPL, HPR, VPR).
    {0, 0, 'G', vt220_column_absolute},      // CHA - 8.3.9
    {0, 0, '`', vt220_column_absolute},      // HPA - 8.3.57
    {0, 0, 'a', vt220_column_relative},      // HPR - 8.3.59
    {0, 0, 'd', vt220_row_absolute},         // VPA - 8.3.158
    {0, 0, 'e', vt220_row_relative},         // VPR - 8.3.160
    {0, 0, 'E', vt220_next_line},            // CNL - 8.3.12
    {0, 0, 'F', vt220_previous_line},        // CPL - 8.3.13
    {0, 0, 'I', vt220_tab_forward_n},        // CHT - 8.3.10
    {0, 0, 'Z', vt220_tab_backward},         // CBT - 8.3.7
    {0, 0, 'b', vt220_repeat},               // REP - 8.3.103
    {0, 0, 'S', vt220_scroll_up},            // SU - 8.3.147
    {0, 0, 'T', vt220_scroll_down},          // SD - 8.3.113
    {'?', 0, 'i', vt220_private_media_copy}, // MC, DEC private
    // Selective erase (DECSED, DECSEL): read, nothing erased; without
    // parameters CSI ? J and K erase as ED and EL 0.
    {'?', 0, 'J', vt220_selective_erase},
    {'?', 0, 'K', vt220_selective_erase},
    {0, '!', 'p', vt220_soft_reset},         // DECSTR
    {0, '"', 'p', vt220_decscl},             // DECSCL: levels 61 and 62
};

// The ansi variant: ED also homes the cursor.
constexpr VtSequence kAnsiSequences[] = {
    {0, 0, 'J', ansi_ed},
};

// The two rows: the ansi variant is the VT220 row with its own rows.
constexpr VtRow vt220_family(std::span<const VtSequence> variant, bool (*decMode)(VtFrame&, int, bool)) {
    return VtRow{
        .controls = vt_control_table({vt_shared_controls, kControls}),
        .escapes = vt_esc_table({vt_shared_escapes, kEscapes}),
        .sequences = vt_csi_table({vt_shared_sequences, kSequences, variant}),
        .rowState = vt220_row_state,
        .decMode = decMode,
        .deviceAttributes = "?62;2;6;8;9c",
        .vt52 = {vt52_show, vt52_reply, vt52_leave},
        .insertMode = true,
        .grZeroIsByte = false,
        .printer = true,
    };
}

}  // namespace

constexpr VtRow vt220_row = vt220_family({}, vt220_dec_mode);
constexpr VtRow ansi_row = vt220_family(kAnsiSequences, ansi_dec_mode);

void vt220_row_state(VtFrame&, uint8_t b) {
    switch (V.state) {
    case VT_DCS: vt220_dcs_byte(b); return;
    case VT_UDK: vt220_udk_byte(b); return;
    case VT_SWALLOW: V.state = VT_GROUND; return;
    case VT_STRING: case VT_STRING_ESC: string_byte(b); return;
    default: V.state = VT_GROUND; return;
    }
}

// The modes of the VT220 beyond the VT100's: DECNRCM selects national
// keyboard tables; clearing it returns to the default outgoing table.
bool vt220_dec_mode(VtFrame&, int mode, bool set) {
    if (mode != 42) return false;
    if (set) {
        emu_host().terminalModes |= MODE_NATIONAL;
    } else {
        emu_host().terminalModes &= ~MODE_NATIONAL;
        V.nrcKeyboardTable = outgoing_default;
    }
    return true;
}

// The ansi row's DECAWM also switches wrapping at the margin.
bool ansi_dec_mode(VtFrame& f, int mode, bool set) {
    if (mode != 7) return vt220_dec_mode(f, mode, set);
    screen_flush();
    if (set)
        emu_host().terminalModes |= MODE_AUTO_WRAP;
    else
        emu_host().terminalModes &= ~MODE_AUTO_WRAP;
    emu_host().autoWrap = set ? 1 : 0;
    g_screen.wrapAtMargin = set;
    return true;
}

bool vt220_vt200_mode() { return (emu_host().terminalModes & (MODE_VT200_7BIT | MODE_VT200_8BIT)) != 0; }

void vt220_reset() {
    vt_frame_reset(V);
    emu_host().terminalModes |= MODE_VT200_7BIT | MODE_CURSOR_VISIBLE;
    if (!V.ansi) emu_host().terminalModes |= MODE_KEYPAD_NUMERIC;
    default_sets();
}

void vt220_designate(VtFrame& f, uint8_t final) {
    // A second intermediate (ESC ( % 5 and the like) names a set this
    // terminal does not have: designate nothing rather than a wrong one.
    if (f.intermediateCount > 1) return;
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
    f.g[(f.intermediate - '(') & 3] = display;
}

void vt220_state_clear() {
    g_vt220 = Vt220State{};
    V.row = &vt220_row;
    default_sets();
    V.nrcKeyboardTable = outgoing_default;
}

int vt220_init() {
    V.ansi = emu_host().emulatorIndex == EMU_ANSI;
    // A printout left open by the last connection would swallow this one's
    // screen output: close it.
    printer_end_printouts();
    vt_init_frame(V, V.ansi ? ansi_row : vt220_row);
    V.lastGraphic = ' ';
    V.pcFont = false;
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

int vt220_output(const uint8_t* bytes, int count) { return vt_output(V, vt220_init, bytes, count); }

int ansi_output(const uint8_t* bytes, int count) { return vt220_output(bytes, count); }
