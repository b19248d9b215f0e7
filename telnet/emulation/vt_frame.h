// What the VT220 and VT100 parsers share: the sequence text and its
// parameters, the screen frame (rows, columns, scrolling region, tab stops)
// and the VT52 mode parser, with the cursor and region steps that act on
// them. Each emulator's own record derives from VtFrame.
#pragma once

#include "telnet/emulation/screen.h"

#include <cstdint>

constexpr int kSeqTextMax = 20;    // sequence text
constexpr int kMaxParams = 32;     // parse results (the text bounds the count to 21)

// States of the VT52 parser (VtFrame::vt52State).
enum : int32_t { VT52_GROUND = 0, VT52_ESCAPE = 1, VT52_ROW = 2, VT52_COLUMN = 3 };

struct VtFrame {
    uint8_t text[kSeqTextMax + 1] = {};  // intermediates and parameters (+ NUL)
    int textLength = 0;
    uint8_t paramCount = 0;
    uint8_t params[kMaxParams] = {};     // each value modulo 256
    bool tabStops[kMaxColumns] = {};
    int32_t firstRow = 0, lastRow = 24, lastColumn = 79;
    int32_t scrollTop = 0, scrollBottom = 24;
    CursorPos savedPosition{0, 0};       // CSI s / u
    // VT52 mode (mode bit MODE_VT52).
    int32_t vt52State = VT52_GROUND;
    uint8_t vt52Row = 0;                 // row of an ESC Y being read
    bool vt52Graphics = false;           // ESC F: graphics set in use
};

// Sequence text. Bytes past the 20 of the text are dropped; parameter
// characters first drop the leading zeros of their fields, so that
// ESC [ 00000000004 ; 000000001 H still fits.
void vt_text_clear(VtFrame& f);
inline void vt_text_append(VtFrame& f, uint8_t b) {
    if (f.textLength < kSeqTextMax) f.text[f.textLength++] = b;
    f.text[f.textLength] = 0;
}
// Removes leading zeros of the parameter fields (one stays for a field of
// zeros); true when that made room.
bool vt_text_compact(VtFrame& f);
inline void vt_digit_append(VtFrame& f, uint8_t b) {
    if (f.textLength >= kSeqTextMax && !vt_text_compact(f)) return;
    f.text[f.textLength++] = b;
    f.text[f.textLength] = 0;
}
// Splits the text at ";" into parameters: empty fields 0, values modulo 256.
void vt_parse_params(VtFrame& f);
inline uint8_t vt_param(const VtFrame& f, int i) { return i < f.paramCount ? f.params[i] : 0; }
// Pn (0->1): 1 when absent or 0. Pn (1): 1 only when absent.
inline int vt_pn_nonzero(const VtFrame& f) { return vt_param(f, 0) == 0 ? 1 : vt_param(f, 0); }
inline int vt_pn_default(const VtFrame& f) { return f.paramCount == 0 ? 1 : vt_param(f, 0); }

// Cursor moves (each ends a pending wrap, as screen_set_cursor does).
void vt_set_cursor(int column, int row);
void vt_set_column(int column);
CursorPos vt_cursor();

// The frame for the screen size in use: whole-screen region, last column
// 79 (131 on a screen wider than 80); columns the screen gained get the
// power-up tab stops, those it kept keep theirs.
void vt_frame_reset(VtFrame& f);
void vt_default_tabs(VtFrame& f);

void vt_index(VtFrame& f);
void vt_reverse_index(VtFrame& f);
void vt_tab_forward(VtFrame& f);
void vt_set_tab(VtFrame& f);
void vt_clear_tabs(VtFrame& f);                    // TBC, on the whole text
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

// SM / RM: parameters 2, 4, 12 and 20 set or clear their mode bits.
void vt_ansi_modes(const VtFrame& f, bool set);
// One DEC private mode both parsers treat alike (1, 2, 3, 4, 6, 7, 8, 18,
// 19, 25); false for any other.
bool vt_dec_mode(VtFrame& f, int mode, bool set);

// SGR pieces both parsers use: one rendition parameter (false when p is not
// a rendition flag), and the console attribute for a rendition on a
// monochrome display.
bool vt_rendition_flag(uint16_t& rendition, int p);
uint16_t vt_mono_attribute(uint16_t rendition);
// The rendition parameters without colours: 0 resets, the flags apply.
void vt_rendition_params(const VtFrame& f, uint16_t& rendition);
// At parameter i (38 or 48): the extended colour that follows (5;n or
// 2;r;g;b) as the nearest ANSI colour 0-15 (0-7 for a background), -1 for
// none; returns the parameters it takes after i.
int vt_extended_colour(const VtFrame& f, int i, int* ansi, bool background);

// Ground state short paths. vt_ground_run translates a run of printable
// ASCII through gl and queues it (the caller holds screenLock); returns the
// bytes taken (0: the first byte is no such byte). vt_collect_params appends parameter digits and
// ";" of a control sequence; returns the bytes taken.
int vt_ground_run(const uint8_t* gl, const uint8_t* bytes, int count);
int vt_collect_params(VtFrame& f, const uint8_t* bytes, int count);
// A whole ESC [ Ps ; ... m at bytes, its parameters parsed into f as the
// byte-at-a-time path would; returns its length, or 0 when bytes hold no
// such sequence of at most 20 parameter characters (the caller then takes
// the byte-at-a-time path).
int vt_scan_sgr(VtFrame& f, const uint8_t* bytes, int count);
// CR then LF with one cursor read.
void vt_carriage_return_line_feed(VtFrame& f);

// A character in insert mode: a wrap pending from the last column is taken
// first, so the blank opens where the character will stand.
void vt_insert_before_char();

// VT52 mode, one byte. show draws a graphic byte through the emulator's
// sets (graphic: the VT52 graphics set is on); reply answers the host.
// Returns false for a control byte (other than ESC) the emulator's ground
// state must act on.
struct Vt52Hooks {
    void (*show)(uint8_t b, bool graphic);
    void (*reply)(const uint8_t* bytes, int count);
    void (*leave)();  // after ESC <, with ANSI mode back; may be null
};
bool vt52_byte(VtFrame& f, uint8_t b, const Vt52Hooks& hooks);
