// What the VT220/ANSI and VT100 rows share: one control-sequence parser
// that reads a sequence once (ECMA-48 5.4: leader, parameters,
// intermediates, final) and dispatches it once, on (intermediate, leader,
// final), through the const tables of the row in use; the character-set
// state; the screen frame (rows, columns, region, tab stops); the VT52 mode
// parser; and the cursor and region steps that act on them. Each row's
// record derives from VtFrame and names its VtRow.
#pragma once

#include "telnet/emulation/charsets.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/utf8_host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

constexpr int kSeqTextMax = 20;         // sequence text kept for the traces
constexpr int kMaxParams = 32;          // parameters past these are dropped
constexpr uint32_t kParamMax = 65535;   // larger values are clamped to it

// Parser states. Numbers past VT_CSI_WAIT are a row's own (its state hook).
enum VtParse : int32_t {
    VT_GROUND = 1,
    VT_ESCAPE = 2,
    VT_CSI = 3,
    VT_CSI_WAIT = 4,       // the final read named no action: wait for one (DECSCL)
    VT_DCS_SKIP = 8,       // VT100: the byte after DCS is dropped
    VT_DCS = 9,            // VT220: DCS parameters
    VT_UDK = 10,           // DECUDK key definitions
    VT_SWALLOW = 15,       // the "\" of ST after a key definition
    VT_STRING = 16,        // OSC, PM, APC or SOS body: consumed, never shown
    VT_STRING_ESC = 17,    // ESC inside such a string (ST is ESC \)
};

// States of the VT52 parser (VtFrame::vt52State).
enum : int32_t { VT52_GROUND = 0, VT52_ESCAPE = 1, VT52_ROW = 2, VT52_COLUMN = 3 };

struct VtRow;

struct VtFrame {
    const VtRow* row = nullptr;          // the tables of the row in use
    int32_t state = VT_GROUND;
    // The sequence being read.
    uint8_t text[kSeqTextMax + 1] = {};  // its bytes after ESC or CSI, for traces (+ NUL)
    int textLength = 0;
    uint8_t leader = 0;                  // CSI private marker 0x3C-0x3F, or 0
    uint8_t intermediate = 0;            // first intermediate 0x20-0x2F, or 0
    uint8_t intermediateCount = 0;
    bool malformed = false;              // read to its final, then dropped
    bool subParameter = false;           // past a ":" in this field: ignored
    int field = -1;                      // parameter being read, -1 before the first
    uint8_t paramCount = 0;
    uint16_t params[kMaxParams] = {};    // each value clamped to kParamMax
    // Character sets (display tables of charsets.h).
    const uint8_t* g[4] = {};            // G0-G3 (the VT100 has G0, G1 and a fixed G2)
    int gl = 0, gr = 2;                  // sets invoked into GL and GR
    int savedGl = 0;                     // GL before a single shift
    bool singleShift = false;
    uint16_t rendition = 0;              // SGR rendition word
    uint16_t monoAttribute = 7;          // SGR result on a monochrome display
    uint8_t lastGraphic = ' ';           // cell of the last character shown (REP repeats it)
    bool pcFont = false;                 // ansi SGR 11: bytes of 0x80 and above are PC glyphs
    Utf8Decoder utf8;                    // UTF-8 host mode: the character being read
    // ESC 7: with the designations of G0-G3 and their invocation (DEC STD 070).
    bool savedValid = false;
    uint8_t savedAttribute = 7;
    uint16_t savedRendition = 0;         // rendition word SGR builds on after ESC 8
    int savedGlSet = 0, savedGrSet = 2;
    const uint8_t* savedG[4] = {};
    uint32_t savedModes = 0;
    int16_t savedAutoWrap = 1;           // the screen layer's wrap switches
    bool savedWrapAtMargin = false;
    CursorPos savedCursor{0, 0};
    CursorPos savedPosition{0, 0};       // CSI s / u
    // Frame.
    bool tabStops[kMaxColumns] = {};
    int32_t firstRow = 0, lastRow = 24, lastColumn = 79;
    int32_t scrollTop = 0, scrollBottom = 24;
    // VT52 mode (mode bit MODE_VT52).
    int32_t vt52State = VT52_GROUND;
    uint8_t vt52Row = 0;                 // row of an ESC Y being read
    bool vt52Graphics = false;           // ESC F: graphics set in use
};

// --- The row tables -------------------------------------------------------

// A ground-state control, an escape final, a row-state byte.
using VtAction = void (*)(VtFrame& f, uint8_t b);
// A control-sequence final. False: this final names nothing for the
// sequence, which waits for one that does (state VT_CSI_WAIT).
using VtFinal = bool (*)(VtFrame& f, uint8_t final);

// The (leader, intermediate) pairs a row can dispatch on; others name no
// sequence of these terminals and are read to their final and dropped.
enum VtCsiKind : uint8_t { CSI_PLAIN, CSI_PRIVATE, CSI_SECONDARY, CSI_BANG, CSI_QUOTE, kCsiKinds };
constexpr int vt_csi_kind(uint8_t leader, uint8_t intermediate) {
    if (intermediate == 0) return leader == 0 ? CSI_PLAIN : leader == '?' ? CSI_PRIVATE : leader == '>' ? CSI_SECONDARY : -1;
    if (leader != 0) return -1;
    return intermediate == '!' ? CSI_BANG : intermediate == '"' ? CSI_QUOTE : -1;
}

struct VtSequence {      // one row of a control-sequence table
    uint8_t leader, intermediate, final;
    VtFinal action;
};
struct VtEscape {        // one row of an escape table; final 0: any final
    uint8_t intermediate, final;
    VtAction action;
};
struct VtControl {       // one row of a ground-control table
    uint8_t byte;
    VtAction action;
};

constexpr int kCsiFinals = 0x7F - 0x40;  // finals 0x40-0x7E
constexpr int kEscFinals = 0x7F - 0x30;  // finals 0x30-0x7E

struct VtCsiTable {
    VtFinal action[kCsiFinals][kCsiKinds] = {};
    VtFinal otherwise[kCsiKinds] = {};   // a final with no row of its own
};
struct VtEscTable {
    VtAction plain[kEscFinals] = {};     // finals without an intermediate
    VtEscape withIntermediate[12] = {};  // searched in order
    int withIntermediateCount = 0;
};

// Tables are built from lists of rows; a later list's row replaces an
// earlier one for the same key, so a row is "the shared rows, then its own".
constexpr VtCsiTable vt_csi_table(std::initializer_list<std::span<const VtSequence>> lists) {
    VtCsiTable t{};
    for (std::span<const VtSequence> list : lists)
        for (const VtSequence& s : list) {
            const int kind = vt_csi_kind(s.leader, s.intermediate);
            if (s.final == 0)
                t.otherwise[kind] = s.action;
            else
                t.action[s.final - 0x40][kind] = s.action;
        }
    return t;
}
constexpr VtEscTable vt_esc_table(std::initializer_list<std::span<const VtEscape>> lists) {
    VtEscTable t{};
    for (std::span<const VtEscape> list : lists)
        for (const VtEscape& e : list) {
            if (e.intermediate == 0) {
                t.plain[e.final - 0x30] = e.action;
                continue;
            }
            int k = 0;
            while (k < t.withIntermediateCount &&
                   !(t.withIntermediate[k].intermediate == e.intermediate && t.withIntermediate[k].final == e.final))
                ++k;
            t.withIntermediate[k] = e;
            if (k == t.withIntermediateCount) ++t.withIntermediateCount;
        }
    return t;
}
struct VtControlTable {
    VtAction action[256] = {};           // null: shown as a character
};
constexpr VtControlTable vt_control_table(std::initializer_list<std::span<const VtControl>> lists) {
    VtControlTable t{};
    for (std::span<const VtControl> list : lists)
        for (const VtControl& c : list) t.action[c.byte] = c.action;
    return t;
}

// VT52 mode, one byte. show draws a graphic byte through the emulator's
// sets (graphic: the VT52 graphics set is on); reply answers the host.
struct Vt52Hooks {
    void (*show)(uint8_t b, bool graphic);
    void (*reply)(const uint8_t* bytes, int count);
    void (*leave)();  // after ESC <, with ANSI mode back; may be null
};

// One row of the emulator table that runs on this parser. Where the rows
// differ by their Parts, the difference is here, as a table row or a field.
struct VtRow {
    VtControlTable controls;
    VtEscTable escapes;
    VtCsiTable sequences;
    VtAction rowState;                   // bytes in the row's own states (DCS, strings)
    // A row's own DEC private modes (before the shared ones); true when
    // mode was one. Null: none.
    bool (*decMode)(VtFrame& f, int mode, bool set);
    const char* deviceAttributes;        // DA reply after CSI
    Vt52Hooks vt52;
    bool insertMode;                     // IRM inserts (VT220); recorded only (VT100)
    bool grZeroIsByte;                   // VT100: a 0 GR entry shows the byte itself
    bool printer;                        // printer controller and auto-print (VT220)
};

// Feeds bytes through f's row (the caller holds the screen lock).
void vt_feed(VtFrame& f, const uint8_t* bytes, int count);
// A row's output handler: under the screen lock, init first when the
// session asks for a restart (a 0 from it ends the program with status 2),
// then the bytes; returns count.
int vt_output(VtFrame& f, int (*init)(), const uint8_t* bytes, int count);
// What every initialisation of a VT row starts with: ground state, nothing
// collected, only the colour bit of the mode word, the screen's own width,
// the frame and power-up tab stops, VT52 mode off.
void vt_init_frame(VtFrame& f, const VtRow& row);

// --- Steps the rows share ---------------------------------------------------

void vt_sequence_clear(VtFrame& f);      // a new sequence begins
void vt_begin_escape(VtFrame& f);        // state VT_ESCAPE, nothing collected
void vt_begin_csi(VtFrame& f);           // state VT_CSI, nothing collected
inline void vt_text_append(VtFrame& f, uint8_t b) {
    if (f.textLength < kSeqTextMax) f.text[f.textLength++] = b;
    f.text[f.textLength] = 0;
}
// Trace line (format with one %s: the sequence text) when tracing.
void vt_trace(const VtFrame& f, const char* format);

inline uint16_t vt_param(const VtFrame& f, int i) { return i < f.paramCount ? f.params[i] : 0; }
// Pn (0->1): 1 when absent or 0. Pn (1): 1 only when absent.
inline int vt_pn_nonzero(const VtFrame& f) { return vt_param(f, 0) == 0 ? 1 : vt_param(f, 0); }
inline int vt_pn_default(const VtFrame& f) { return f.paramCount == 0 ? 1 : vt_param(f, 0); }

// A cell, through insert mode (when the row has it) and the log.
void vt_put(VtFrame& f, uint8_t ch);
void vt_put_unlogged(VtFrame& f, uint8_t ch);
// A graphic byte through GL or GR; ends a pending single shift.
void vt_show_char(VtFrame& f, uint8_t b);
void vt_drop_single_shift(VtFrame& f);
// Reply after CSI (8-bit CSI while MODE_C1_8BIT is set); never echoed.
void vt_reply(const char* afterCsi);
void vt_save_cursor(VtFrame& f);
void vt_restore_cursor(VtFrame& f);

// Cursor moves (each ends a pending wrap, as screen_set_cursor does).
void vt_set_cursor(int column, int row);
void vt_set_column(int column);
CursorPos vt_cursor();

// The frame for the screen size in use: whole-screen region, the screen's
// last column; columns the screen gained get the power-up tab stops, those
// it kept keep theirs.
void vt_frame_reset(VtFrame& f);
void vt_default_tabs(VtFrame& f);

void vt_index(VtFrame& f);
void vt_reverse_index(VtFrame& f);
void vt_tab_forward(VtFrame& f);
void vt_set_tab(VtFrame& f);
void vt_cursor_up(VtFrame& f, int n);
void vt_cursor_down(VtFrame& f, int n);
void vt_cursor_forward(VtFrame& f, int n);
void vt_cursor_back(int n);
void vt_cursor_position(VtFrame& f, bool origin);  // CUP / HVP on the parameters
void vt_insert_lines(VtFrame& f, bool insert);     // IL / DL on the parameters
void vt_insert_chars(int n);                       // ICH
void vt_erase_chars(int n);                        // ECH
void vt_set_region(VtFrame& f, bool origin);       // DECSTBM on the parameters
// DECCOLM: 132 or 80 columns, also on a screen of another width of its
// own; the screen is cleared, the cursor homed and the margins reset. Tab
// stops are kept; columns gained get the power-up ones.
void vt_set_columns(VtFrame& f, bool wide);
// DECALN: the screen filled with "E", margins reset, cursor home.
void vt_screen_alignment(VtFrame& f);
// Text for a cursor position report: "row;columnR".
void vt_cursor_report_text(char* out, int size);

// Keymap of the emulator's stanza when a configuration file is named
// (keymapLoaded set); false after the message box told why it failed.
bool vt_load_keymap(const char* stanza);

// SGR pieces both rows use. SGR 0-27 as a change of the rendition word, r = (r & keep) | set, with
// `reset` for 0: no branch on which one (hosts send them in no
// predictable order). 10-12 (fonts) and the others change nothing here.
struct VtRenditionStep {
    uint16_t keep, set;
    bool reset;
};
constexpr int kRenditionSteps = 28;
constexpr std::array<VtRenditionStep, kRenditionSteps> vt_rendition_steps() {
    std::array<VtRenditionStep, kRenditionSteps> t{};
    for (auto& s : t) s = {0xFFFF, 0, false};
    t[0] = {0, 0, true};
    t[1].set = REND_BOLD;
    t[4].set = REND_UNDERLINE;
    t[5].set = REND_BLINK;
    t[7].set = REND_REVERSE;
    t[8].set = REND_INVISIBLE;
    t[22].keep = static_cast<uint16_t>(~REND_BOLD);
    t[24].keep = static_cast<uint16_t>(~REND_UNDERLINE);
    t[25].keep = static_cast<uint16_t>(~REND_BLINK);
    t[27].keep = static_cast<uint16_t>(~REND_REVERSE);
    return t;
}
inline constexpr std::array<VtRenditionStep, kRenditionSteps> kVtRenditionSteps = vt_rendition_steps();
// p below kRenditionSteps.
inline uint16_t vt_rendition_step(uint16_t r, int p, uint16_t reset) {
    const VtRenditionStep s = kVtRenditionSteps[p];
    return static_cast<uint16_t>((r & s.keep) | s.set | (s.reset ? reset : 0));
}

// The console attribute for a rendition on a monochrome display.
uint16_t vt_mono_attribute(uint16_t rendition);
// The rendition parameters without colours: 0 resets, the flags apply.
void vt_rendition_params(const VtFrame& f, uint16_t& rendition);
// At parameter i (38 or 48): the extended colour that follows (5;n or
// 2;r;g;b) as the nearest ANSI colour 0-15 (0-7 for a background), -1 for
// none; returns the parameters it takes after i.
int vt_extended_colour(const VtFrame& f, int i, int* ansi, bool background);

// Ground state short paths. vt_ground_run translates a run of printable
// ASCII through gl and queues it (the caller holds screenLock); returns the
// bytes taken (0: the first byte is no such byte).
inline int vt_ground_run(const uint8_t* gl, const uint8_t* bytes, int count) {
    return screen_put_mapped_held(gl == charset_ascii ? nullptr : gl, bytes, count);
}
// A whole ESC [ Ps ; ... m at bytes, its parameters read into f as the
// byte-at-a-time path would; returns its length, or 0 when bytes hold no
// such sequence of at most 20 parameter characters (the caller then takes
// the byte-at-a-time path).
int vt_scan_sgr(VtFrame& f, const uint8_t* bytes, int count);
// CR then LF with one cursor read.
void vt_carriage_return_line_feed(VtFrame& f);

// A character in insert mode: a wrap pending from the last column is taken
// first, so the blank opens where the character will stand.
void vt_insert_before_char();

// VT52 mode, one byte. Returns false for a control byte (other than ESC)
// the emulator's ground state must act on.
bool vt52_byte(VtFrame& f, uint8_t b, const Vt52Hooks& hooks);
