// Host console and keyboard service: a cell screen (character byte in the
// console code page, then attribute byte) and PC-style key events. Two back
// ends implement the table below: the user's terminal and an in-memory
// screen for tests. Every operation returns 0 or a host error code.
#pragma once

#include <cstdint>

// One keystroke as the keyboard service delivers it.
struct KeyEvent {
    uint8_t character;    // 0 or 0xE0 for keys without a character
    uint8_t scan;         // PC scan code
    uint8_t status;       // 0 = no key; 0x02 = extended code; 0x40 = final
    uint8_t nlsShift;     // national shift
    uint16_t shiftState;  // 0x0001 right Shift, 0x0002 left Shift, 0x0004 Ctrl, 0x0008 Alt,
                          // 0x0040 Caps Lock, 0x0100 left Ctrl, 0x0200 left Alt,
                          // 0x0400 right Ctrl, 0x0800 right Alt
    uint32_t time;        // milliseconds
    uint32_t codePoint;   // the character typed as text (UTF-8 input), 0 = none;
                          // character is then its code page byte, or 0 without one
};

// What a cell holds beyond its code-page byte, in UTF-8 host mode on a
// terminal that can show any character: the character itself and the
// combining marks drawn over it. A wide character's byte and points are in
// its left cell, its base marked kWideHead; the right cell has base
// kWideTail.
constexpr int kCellMarks = 3;                 // combining marks kept per cell; more are dropped
constexpr uint32_t kWideTail = 0xFFFFFFFFu;
constexpr uint32_t kWideHead = 0x80000000u;
constexpr uint32_t kCellChar = 0x001FFFFFu;   // the code point of a base
struct CellPoints {
    uint32_t base = 0;                  // 0: the cell is its byte alone
    uint32_t marks[kCellMarks] = {};    // in the order received, 0 = none
};

// Status bits of KeyEvent.status.
enum : uint8_t { KEY_STATUS_EXTENDED = 0x02, KEY_STATUS_FINAL = 0x40 };

struct ModeRecord {
    uint16_t length = 34;  // record length
    uint8_t type = 1;      // type flags
    uint8_t colorBits = 4; // colour bits
    uint16_t columns = 80;
    uint16_t rows = 25;
    uint16_t hres = 720;   // horizontal resolution in pixels
    uint16_t vres = 400;   // vertical resolution in pixels
    uint8_t host[22] = {}; // host fields, passed back unchanged
};

struct CursorShape {
    uint16_t start;      // start line
    uint16_t end;        // end line
    uint16_t width;
    uint16_t attribute;  // 0xFFFF hidden, 0 shown
};

struct KeyboardStatus {
    uint16_t length = 10;  // record length
    uint16_t mask = 0;     // 0x0001 echo on, 0x0004 raw, 0x0008 cooked line input, 0x0100 shift reports
    uint16_t turnaround = 0x0D;
    uint16_t interim = 0;
    uint16_t shiftState = 0;
};

enum : uint16_t {
    KBD_ECHO_ON = 0x0001,
    KBD_ECHO_OFF = 0x0002,
    KBD_RAW = 0x0004,
    KBD_COOKED = 0x0008,
    KBD_SHIFT_REPORT = 0x0100,
};

// kbd_read_line's length record.
struct LineLength {
    uint16_t maximum;   // buffer size
    uint16_t returned;  // characters stored (terminator not stored)
};

// Host error codes used by the back ends.
enum : int {
    CON_OK = 0,
    CON_ERROR_INVALID = 87,        // bad parameter
    CON_ERROR_MODE = 355,          // unsupported display mode
    CON_ERROR_NO_CONSOLE = 465,    // no console attached
};

// One console back end. Row/column count from 0; cell counts are in bytes
// (two per cell). Positions past the screen are clipped.
struct ConsoleOps {
    int (*get_cursor)(uint16_t* row, uint16_t* col);
    int (*set_cursor)(uint16_t row, uint16_t col);
    int (*write_cells)(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col);
    int (*read_cells)(uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col);
    int (*read_chars)(char* buffer, uint16_t* count, uint16_t row, uint16_t col);
    int (*fill_cells)(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col);
    int (*scroll_up)(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines, const uint8_t cell[2]);
    int (*scroll_down)(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines, const uint8_t cell[2]);
    int (*write_tty)(const char* text, uint16_t length);
    int (*get_mode)(ModeRecord* mode);
    int (*set_mode)(const ModeRecord* mode);
    int (*get_cursor_shape)(CursorShape* shape);
    int (*set_cursor_shape)(const CursorShape* shape);
    int (*set_codepage)(uint16_t codepage);
    int (*beep)(uint16_t frequency, uint16_t duration_ms);
    int (*kbd_read_key)(KeyEvent* key, int nowait);
    int (*kbd_read_line)(char* buffer, LineLength* length);
    int (*kbd_get_status)(KeyboardStatus* status);
    int (*kbd_set_status)(const KeyboardStatus* status);
    // Bring the user's view up to date with the cell array (the terminal
    // back end writes only changed cells, in one write). No-op in memory.
    int (*refresh)();
    // 1 when running in a console window (a pseudo-terminal), 0 full screen.
    int (*is_window)();
    // Without waiting: removes the first queued key whose character is a
    // or b and returns 1, else 0; other keys stay queued (typed ahead).
    // May be null (then 0).
    int (*kbd_take_key)(uint8_t a, uint8_t b);
    // The host entered (1) or left (0) its alternate screen (DEC private
    // modes 47, 1047, 1049). The cells are the emulator's as before; a back
    // end may draw them elsewhere (the user's own alternate screen, so that
    // a full-screen program stays out of the terminal's history). May be
    // null.
    void (*host_alternate)(int on);
    // The text of row goes on at the start of the next row: the cursor
    // wrapped at the right margin after the row's last cell (automatic
    // wrap). Writing that last cell again ends it. A back end may show the
    // two rows as one line (the user's terminal then copies them as one).
    // May be null.
    void (*row_wrapped)(uint16_t row);
    // Code points of cells (see CellPoints). points_shown is 1 when the
    // back end keeps them and the user's terminal can show them; only then
    // are the other two called. Every cell write, fill and scroll keeps the
    // points in step (a written cell has none until write_points gives
    // them; a wide character losing either half is blanked whole). May be
    // null (no points: the code page's cells are all there is).
    int (*points_shown)();
    int (*write_points)(const CellPoints* points, uint16_t count, uint16_t row, uint16_t col);
    int (*read_points)(CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col);
};

// The back end in use. Set once at start (or by a test) before any call.
extern const ConsoleOps* g_console;

inline int con_get_cursor(uint16_t* row, uint16_t* col) { return g_console->get_cursor(row, col); }
inline int con_set_cursor(uint16_t row, uint16_t col) { return g_console->set_cursor(row, col); }
inline int con_write_cells(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    return g_console->write_cells(cells, bytes, row, col);
}
inline int con_read_cells(uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col) {
    return g_console->read_cells(buffer, bytes, row, col);
}
inline int con_read_chars(char* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    return g_console->read_chars(buffer, count, row, col);
}
inline int con_fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    return g_console->fill_cells(cell, count, row, col);
}
inline int con_scroll_up(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines, const uint8_t cell[2]) {
    return g_console->scroll_up(top, left, bottom, right, lines, cell);
}
inline int con_scroll_down(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines, const uint8_t cell[2]) {
    return g_console->scroll_down(top, left, bottom, right, lines, cell);
}
inline int con_write_tty(const char* text, uint16_t length) { return g_console->write_tty(text, length); }
inline int kbd_take_key(uint8_t a, uint8_t b) { return g_console->kbd_take_key ? g_console->kbd_take_key(a, b) : 0; }
inline void con_host_alternate(bool on) {
    if (g_console->host_alternate) g_console->host_alternate(on ? 1 : 0);
}
inline void con_row_wrapped(int row) {
    if (g_console->row_wrapped && row >= 0) g_console->row_wrapped(static_cast<uint16_t>(row));
}
inline bool con_points_shown() { return g_console->points_shown && g_console->points_shown() != 0; }
inline int con_write_points(const CellPoints* points, uint16_t count, uint16_t row, uint16_t col) {
    return g_console->write_points(points, count, row, col);
}
inline int con_read_points(CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    return g_console->read_points(buffer, count, row, col);
}
inline int con_get_mode(ModeRecord* mode) { return g_console->get_mode(mode); }
inline int con_set_mode(const ModeRecord* mode) { return g_console->set_mode(mode); }
inline int con_get_cursor_shape(CursorShape* shape) { return g_console->get_cursor_shape(shape); }
inline int con_set_cursor_shape(const CursorShape* shape) { return g_console->set_cursor_shape(shape); }
inline int con_set_codepage(uint16_t codepage) { return g_console->set_codepage(codepage); }
inline int con_beep(uint16_t frequency, uint16_t duration_ms) { return g_console->beep(frequency, duration_ms); }
inline int con_refresh() { return g_console->refresh(); }
inline int con_is_window() { return g_console->is_window(); }
inline int kbd_read_key(KeyEvent* key, int nowait) { return g_console->kbd_read_key(key, nowait); }
inline int kbd_read_line(char* buffer, LineLength* length) { return g_console->kbd_read_line(buffer, length); }
inline int kbd_get_status(KeyboardStatus* status) { return g_console->kbd_get_status(status); }
inline int kbd_set_status(const KeyboardStatus* status) { return g_console->kbd_set_status(status); }
