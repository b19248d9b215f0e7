// The screen layer every emulator draws through: pending cells written a row
// at a time, wrapping and scrolling done at flush, the console itself as the
// screen memory.
#pragma once

#include "platform/console.h"

#include <cstdint>
#include <mutex>

// Rendition flags in the high byte of the attribute word.
enum : uint16_t {
    REND_BOLD = 0x0100,
    REND_UNDERLINE = 0x0200,
    REND_BLINK = 0x0400,
    REND_REVERSE = 0x0800,
    REND_INVISIBLE = 0x1000,
    REND_FORE = 0x2000,   // low 3 bits carry an explicit foreground colour
    REND_BACK = 0x4000,   // bits 4-6 carry an explicit background colour
};

// Cursor position record.
struct CursorPos {
    uint16_t column;
    uint16_t row;
};

// The largest screen: a window larger than this shows the screen at its
// top left. The save buffer and the pending cells are sized for it.
constexpr int kMaxColumns = 512;
constexpr int kMaxRows = 256;
// DECCOLM set: 132 columns.
constexpr int kWideColumns = 132;
// The smallest screen: a smaller window shows its top left.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 5;

// The screen that follows a window of that many rows or columns: the
// window's own, held to the limits above.
constexpr int screen_follow_rows(int rows) { return rows < kMinRows ? kMinRows : rows > kMaxRows ? kMaxRows : rows; }
constexpr int screen_follow_columns(int columns) {
    return columns < kMinColumns ? kMinColumns : columns > kMaxColumns ? kMaxColumns : columns;
}

struct Screen {
    uint16_t attribute = 7;               // current attribute word
    uint8_t colorFore = 0xFF;             // keymap COLOR stanza; 0xFF = not set
    uint8_t colorBack = 0xFF;
    uint8_t colorBold = 0xFF;
    uint8_t colorUnderline = 0xFF;
    uint8_t pendingCells[kMaxColumns * 2] = {};  // cells waiting at the cursor
    int32_t pendingCount = 0;             // never more than screenColumns
    bool pendingWrap = false;             // last flush filled the last column
    bool wrapAtMargin = false;            // wrap at once at the last column (ANSI, PXT)
    bool wide = false;                    // DECCOLM gave a narrower screen 132 columns
    bool narrow = false;                  // DECCOLM reset gave a wider screen 80 columns
    uint8_t* saveBuffer = nullptr;        // whole-screen copy
    CursorPos savedCursor{0, 0};
    std::mutex keyboardLock;              // serialises no-wait key reads
    // Held by the receive thread for each output block and by the main
    // thread for each key and each command-mode screen change.
    std::recursive_mutex screenLock;
    // Points of the pending cells (UTF-8 host mode on a console that shows
    // them); all empty past pendingCount, and all of them unless used.
    bool pendingPointsUsed = false;
    int32_t pendingStart = -1;            // cursor column the pending cells start at, -1: not read yet
    CellPoints* savePoints = nullptr;     // the points of the whole-screen copy
    CellPoints pendingPoints[kMaxColumns] = {};
};

extern Screen g_screen;

// Printer auto-print: called with a row's number when a flush moves past a
// full row (nullptr = auto-print off). Set by the printer.
extern void (*screen_autoprint_row)(int row);

void screen_put_char(uint8_t ch);
void screen_put_string(const uint8_t* text, int count);
// The same for a caller that holds screenLock (an emulator's output call):
// no lock taken per run.
void screen_put_string_held(const uint8_t* text, int count);
// Queues the printable ASCII at text (0x20-0x7E) translated through map (a
// 0 entry: the byte itself; null: every byte itself), up to the first other
// byte; the caller holds screenLock. Returns the bytes taken.
int screen_put_mapped_held(const uint8_t* map, const uint8_t* text, int count);
void screen_flush();
// UTF-8 host mode: character u from the host, cell its code-page cell as
// utf8_host_cell gives it (-1: none). On a console that shows code points it
// is itself and takes the columns its width says: a wide one two (going to
// the next row when one column is left, as a terminal wraps it), a mark or
// joiner none (it joins the character before). Elsewhere it is its cell.
// The caller holds screenLock (an emulator's output call).
void screen_put_point(uint32_t u, int cell);
// The columns screen_put_point(u, cell) takes: 0, 1 or 2 (caller holds
// screenLock).
int screen_point_columns(uint32_t u, int cell);
// A run of host UTF-8 in a row's ground state, on a console that shows
// code points, taken a character at a time as the decoder and
// screen_put_point would take it, up to the first byte below 0x80, C1
// control, mark, sequence that is ill-formed or goes on past count, or
// wide character that meets the last column. Returns the bytes taken;
// *last is the last character's cell. Caller holds screenLock.
int screen_put_utf8_held(const uint8_t* text, int count, uint8_t* last);
// For the screen layer: the pending cells' points from index from, count
// of them, written to (row, col); and a row's points read into out
// (screen_columns() of them), false when the console shows none.
void screen_write_pending_points(int from, int count, int row, int col);
// ICH and DCH: row's cells, shifted already (n cells at col inserted or
// deleted), written with their points shifted the same way; a wide
// character cut by the shift is blanked. False when the console shows no
// points (the caller writes the cells alone).
bool screen_write_shifted_row(uint16_t row, uint8_t* cells, int col, int n, bool insert);
void screen_get_cursor(CursorPos* pos);
// Any cursor move ends a wrap pending from a full last column, also one
// that comes back to that column (DEC STD 070 "Last Column Flag").
void screen_set_cursor(CursorPos* pos);
uint16_t screen_get_attribute();
void screen_set_attribute(uint16_t attribute);
void screen_scroll(int top, int bottom, int lines);
void screen_clear_lines(int first, int count);
void screen_erase_line(int mode);
void screen_erase_display(int mode);
void screen_insert_blank();
// Takes a wrap left pending by a full last column now: the cursor goes to
// the start of the next row (scrolling as a flush would).
void screen_take_pending_wrap();
// DECCOLM: true gives the screen 132 columns, false 80, whatever its own
// width. The console takes the new width (and is cleared by that); a
// user's terminal narrower than the screen shows it clipped at its last
// column, a wider one shows it at the top left with the rest blank.
void screen_set_column_mode(bool wide);
// The screen's own width again, ending either DECCOLM width (a new session);
// true asks for 132 columns as screen_set_column_mode(true) does.
void screen_set_wide(bool wide);
// Every cell of the screen becomes ch with attribute.
void screen_fill_all(uint8_t ch, uint8_t attribute);
void screen_delete_chars(int n);
void screen_save();
void screen_restore(int flag);
int screen_init();
void screen_show_cursor(int hide);
// Columns of the screen in use: screenColumns, 132 in wide mode, 80 in
// narrow mode.
int screen_columns();
int screen_columns_held();  // caller holds screenLock
// Writes exactly screen_columns() characters (no NUL) into buffer.
void screen_row_text(int row, char* buffer);
uint16_t attribute_compose(uint16_t rendition);
uint16_t attribute_compose_held(uint16_t rendition);  // caller holds screenLock
uint16_t attribute_swap(uint16_t attribute);
uint16_t attribute_default();
uint16_t attribute_default_held();  // caller holds screenLock
void attribute_reset();
void attribute_set_color(uint8_t color, int which);
// Reads one line (at most kCommandLineMax characters) with echo into buffer,
// then a line feed and a NUL: buffer holds kCommandLineMax + 2 bytes.
constexpr int kCommandLineMax = 255;
int read_command_line(char* buffer);

// The blank cell of erases and scrolls: a space with the erase attribute.
void screen_blank_cell(uint8_t cell[2]);

// The -nc, -fb and -cc switches.
int screen_get_no_color();
void screen_set_no_color(int on);
int screen_get_merge_background();
void screen_set_merge_background(int on);
int screen_get_erase_with_current();
void screen_set_erase_with_current(int on);
