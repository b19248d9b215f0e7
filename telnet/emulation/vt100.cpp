// The VT100 row: its tables on the shared parser (where it differs from the
// VT220 row, by the Parts), its character sets, initialisation and reset.
#include "telnet/emulation/vt100.h"

#include "platform/console.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/vt_frame_tables.h"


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

// ESC c and CSI ! p: only the modes and G0, G1 and GL.
void reset() {
    emu_host().terminalModes |= kVt100Modes;
    V.g[0] = charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.gl = 0;
}

void reset_escape(VtFrame&, uint8_t) { reset(); }

// DCS: the VT100 has no device control strings; the byte after the
// introducer is dropped.
void begin_dcs(VtFrame& f, uint8_t) { f.state = VT_DCS_SKIP; }

void row_state(VtFrame& f, uint8_t) { f.state = VT_GROUND; }

// ESC ( and ESC ): ASCII, line drawing and the British set only.
void designate(VtFrame& f, uint8_t b) {
    if (f.intermediateCount > 1) return;
    const int target = f.intermediate - '(';
    switch (b) {
    case 'B': V.g[target] = charset_ascii; break;
    case '0': V.g[target] = charset_dec_graphics; break;
    case 'A': V.g[target] = charset_national[NRC_BRITISH]; break;
    default: break;
    }
}

// SGR without colours: every other value, 30-37 and 40-47 included, is
// ignored.
bool sgr(VtFrame& f, uint8_t) {
    vt_rendition_params(f, f.rendition);
    // Called inside an output call, which holds the screen lock.
    if (emu_host().terminalModes & MODE_COLOR_DISPLAY) {
        g_screen.attribute = attribute_compose_held(f.rendition);
    } else {
        f.monoAttribute = vt_mono_attribute(f.rendition);
        screen_set_attribute(f.monoAttribute);
    }
    return true;
}

// CSI ? J and ? K erase as ED and EL, with their parameter.
bool private_erase(VtFrame& f, uint8_t b) { return b == 'J' ? vt_ed(f, b) : vt_el(f, b); }

bool soft_reset(VtFrame&, uint8_t) {
    reset();
    return true;
}

// DECSCL: level 61 only.
bool decscl(VtFrame& f, uint8_t) {
    if (vt_param(f, 0) == 61) {
        emu_host().terminalModes |= MODE_VT100;
        emu_host().terminalModes &= ~MODE_C1_8BIT;
    }
    return true;
}

void vt52_show(uint8_t b, bool graphicSet) {
    if (!graphicSet) {
        vt_show_char(V, b);
        return;
    }
    const uint8_t ch = charset_dec_graphics[b];
    vt_put(V, ch ? ch : b);
}

void vt52_reply(const uint8_t* bytes, int count) { emu_host().send(bytes, count, HOST_SEND_REPLY); }

constexpr VtControl kControls[] = {
    {0x90, begin_dcs},
};

constexpr VtEscape kEscapes[] = {
    {0, 'P', begin_dcs},
    {0, 'c', reset_escape},
    {'(', 0, designate}, {')', 0, designate},
};

constexpr VtSequence kSequences[] = {
    {0, 0, 'm', sgr},
    {0, 0, 'i', vt_no_action},   // MC: no printer
    {'?', 0, 'J', private_erase},
    {'?', 0, 'K', private_erase},
    {0, '!', 'p', soft_reset},   // DECSTR
    {0, '"', 'p', decscl},
};

}  // namespace

constexpr VtRow vt100_row{
    .controls = vt_control_table({vt_shared_controls, kControls}),
    .escapes = vt_esc_table({vt_shared_escapes, kEscapes}),
    .sequences = vt_csi_table({vt_shared_sequences, kSequences}),
    .rowState = row_state,
    .decMode = nullptr,
    .deviceAttributes = "?1;2c",   // DA with any parameters, and DECID
    .vt52 = {vt52_show, vt52_reply, nullptr},
    .insertMode = false,           // IRM is recorded only: a VT100 overwrites
    .grZeroIsByte = true,          // a 0 entry in either half shows the byte itself
    .printer = false,
};

void vt100_state_clear() {
    g_vt100 = Vt100State{};
    V.row = &vt100_row;
    V.g[0] = charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.g[2] = charset_dec_supplemental;
}

int vt100_init() {
    vt_init_frame(V, vt100_row);
    V.rendition = 0;
    V.savedValid = false;
    emu_host().terminalModes |= kVt100Modes;
    V.g[0] = emu_host().keyboardType == 2 ? charset_national[NRC_BRITISH] : charset_ascii;
    V.g[1] = charset_dec_graphics;
    V.g[2] = charset_dec_supplemental;
    V.gl = 0;
    V.gr = 2;
    g_screen.wrapAtMargin = false;

    if (!vt_load_keymap("[VT100 KEYMAP]\n")) return 0;
    // The file may name another national keyboard.
    V.g[0] = emu_host().keyboardType == 2 ? charset_national[NRC_BRITISH] : charset_ascii;
    screen_erase_display(2);
    return 1;
}

int vt100_output(const uint8_t* bytes, int count) { return vt_output(V, vt100_init, bytes, count); }

int vt100_keyboard(const KeyEvent* key) { return vt100_key(key); }
