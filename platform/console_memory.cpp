/*
 * Keeps a whole text screen and its keyboard in one shared object, so that programs can run
 * without a terminal and tests can inspect the result. Calls arrive through the operations table;
 * those touching the screen take the lock, build a view of the cell array and hand it to the
 * shared grid routines. Key and line reads drain queues filled by the push helpers and poll while
 * these are empty. The install function sizes and resets everything, so it comes before drawing,
 * and test settings come after it.
 */
#include "platform/console_memory.h"

#include "platform/cell_grid.h"
#include "platform/glyphs.h"

#include <algorithm>
#include <cstring>
#include <thread>

MemoryConsole g_memory_console;
// The in-memory table is the default until a back end is installed or opened. The cell array has
// no storage yet: memory_console_install or a mode change sizes it.
const ConsoleOps* g_console = &memory_console_ops;

namespace {

MemoryConsole& M = g_memory_console;

// Byte offset of a cell's character; its attribute is the next byte. At 80 columns, row 2 column 5
// gives (160 + 5) * 2 = 330, with the attribute at 331.
size_t index_of(int row, int col) { return (static_cast<size_t>(row) * M.columns + col) * 2; }
size_t total_cells() { return static_cast<size_t>(M.rows) * M.columns; }

int m_get_cursor(uint16_t* row, uint16_t* col) {
    std::lock_guard g(M.lock);
    *row = M.cursorRow;
    *col = M.cursorCol;
    return 0;
}

int m_set_cursor(uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    // A cursor position off the screen is refused, not clipped, and the old position stays.
    if (row >= M.rows || col >= M.columns) return CON_ERROR_INVALID;
    M.cursorRow = row;
    M.cursorCol = col;
    return 0;
}

// Built anew for each call and not to be kept: resizing can move the vectors' storage. Call it
// with M.lock held. The points pointer is null until the plane exists, and pointsTop goes by
// address because it belongs to the plane's state.
ntk::GridRef grid() {
    return ntk::GridRef{M.cells.data(), M.rows, M.columns, M.points.empty() ? nullptr : M.points.data(), &M.pointsTop};
}

// Set by a test before it feeds output, read for every character: no lock.
int m_points_shown() { return M.pointsShown ? 1 : 0; }

int m_write_points(const CellPoints* points, uint16_t count, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    if (!M.pointsShown) return CON_ERROR_INVALID;
    // The plane is made here at the current screen size, so screens that never receive points
    // carry none.
    if (M.points.empty()) {
        M.points.assign(total_cells(), CellPoints{});
        M.pointsTop = 0;
    }
    return ntk::grid_write_points(grid(), points, count, row, col);
}

int m_read_points(CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    return ntk::grid_read_points(grid(), buffer, count, row, col);
}

int m_write_cells(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    return ntk::grid_write(grid(), cells, bytes, row, col);
}

int m_read_cells(uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    return ntk::grid_read(grid(), buffer, bytes, row, col);
}

int m_read_chars(char* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    return ntk::grid_read_chars(grid(), buffer, count, row, col);
}

int m_fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    std::lock_guard g(M.lock);
    return ntk::grid_fill(grid(), cell, count, row, col);
}

int m_scroll_up(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    std::lock_guard g(M.lock);
    return ntk::grid_scroll(grid(), t, l, b, r, n, cell, true);
}
int m_scroll_down(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    std::lock_guard g(M.lock);
    return ntk::grid_scroll(grid(), t, l, b, r, n, cell, false);
}

// Teletype output: CR, LF, BS and BEL are acted on; other bytes are cells
// written with the attribute already under the cursor.
int m_write_tty(const char* text, uint16_t length) {
    std::lock_guard g(M.lock);
    // The raw bytes are recorded before they are interpreted, so tests also see the control
    // characters that leave no cell behind.
    M.ttyOutput.append(text, length);
    ntk::grid_write_tty(grid(), M.cursorRow, M.cursorCol, text, length, &M.beeps);
    return 0;
}

int m_get_mode(ModeRecord* mode) {
    std::lock_guard g(M.lock);
    *mode = M.mode;
    // The live size fields override whatever the stored record holds.
    mode->rows = static_cast<uint16_t>(M.rows);
    mode->columns = static_cast<uint16_t>(M.columns);
    return 0;
}

int m_set_mode(const ModeRecord* mode) {
    std::lock_guard g(M.lock);
    // Any window size up to the largest screen (512 x 256).
    bool rows_ok = mode->rows >= 1 && mode->rows <= 256;
    bool cols_ok = mode->columns >= 1 && mode->columns <= 512;
    // Refused before anything is changed, so the old screen survives a bad size.
    if (!rows_ok || !cols_ok) return CON_ERROR_MODE;
    M.mode = *mode;
    M.rows = mode->rows;
    M.columns = mode->columns;
    // total_cells reads the new rows and columns, so both are set first: 50 x 132 gives 6600
    // cells, 13200 bytes.
    M.cells.assign(total_cells() * 2, 0);
    // The old plane has the old size and must go before grid() is built again. pointsShown stays
    // as it was, so the next write of points makes a plane that fits.
    M.points.clear();
    ntk::grid_clear(grid());
    M.cursorRow = M.cursorCol = 0;
    return 0;
}

int m_get_cursor_shape(CursorShape* s) { std::lock_guard g(M.lock); *s = M.shape; return 0; }
int m_set_cursor_shape(const CursorShape* s) { std::lock_guard g(M.lock); M.shape = *s; return 0; }
int m_set_codepage(uint16_t cp) {
    std::lock_guard g(M.lock);
    if (cp != 437 && cp != 850) return CON_ERROR_INVALID;
    M.codepage = cp;
    return 0;
}
int m_beep(uint16_t, uint16_t) { std::lock_guard g(M.lock); ++M.beeps; return 0; }

// No key or line left and an end of input set: the harness's hook, then a
// failed read.
bool input_ended() {
    void (*hook)() = nullptr;
    {
        std::lock_guard g(M.lock);
        // Either queue holding something counts as input left, so a key read does not end while
        // lines are still queued.
        if (!M.keys.empty() || !M.lines.empty()) return false;
        hook = M.endOfInput;
    }
    if (hook == nullptr) return false;
    // Called after the lock is released, so the hook may itself use the console or the helpers.
    hook();
    return true;
}

int m_read_key(KeyEvent* key, int nowait) {
    for (;;) {
        {
            std::lock_guard g(M.lock);
            if (!M.keys.empty()) {
                *key = M.keys.front();
                M.keys.pop_front();
                return 0;
            }
        }
        // Checked before nowait, so a polling caller also learns that the input has ended instead
        // of seeing "no key" for ever.
        if (input_ended()) { *key = KeyEvent{}; return CON_ERROR_NO_CONSOLE; }
        // Success with status 0 is how "no key" is told.
        if (nowait) { *key = KeyEvent{}; return 0; }
        // The lock is free during the sleep, so another thread can push the awaited key.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A queued line answers first; otherwise keys are taken up to Enter.
int m_read_line(char* buffer, LineLength* length) {
    std::unique_lock g(M.lock);
    std::string line;
    // Keys already queued are left in place when a prepared line answers.
    if (!M.lines.empty()) {
        line = M.lines.front();
        M.lines.pop_front();
    } else {
        for (;;) {
            if (M.keys.empty()) {
                // Released for input_ended, which locks for itself, and for the sleep; taken again
                // before the queue is looked at.
                g.unlock();
                if (input_ended()) return CON_ERROR_NO_CONSOLE;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                g.lock();
                continue;
            }
            KeyEvent k = M.keys.front();
            M.keys.pop_front();
            if (k.character == '\r' || k.character == '\n') break;
            // Backspace on an empty line is swallowed.
            if (k.character == '\b') { if (!line.empty()) line.pop_back(); continue; }
            line.push_back(static_cast<char>(k.character));
        }
    }
    // The excess is dropped, not kept for the next read: 11 characters with a maximum of 8 store
    // 8. No terminator is added.
    size_t n = std::min<size_t>(line.size(), length->maximum);
    std::memcpy(buffer, line.data(), n);
    length->returned = static_cast<uint16_t>(n);
    // m_write_tty takes the same lock, so echoing while holding it would deadlock.
    g.unlock();
    // Cooked input echoes what was typed.
    if (M.kbd.mask & KBD_ECHO_ON || M.kbd.mask & KBD_COOKED) m_write_tty(buffer, static_cast<uint16_t>(n));
    return 0;
}

int m_get_status(KeyboardStatus* s) { std::lock_guard g(M.lock); *s = M.kbd; return 0; }
int m_set_status(const KeyboardStatus* s) { std::lock_guard g(M.lock); M.kbd = *s; return 0; }
// There is no display to update; the count lets tests see how often one was asked for.
int m_refresh() { std::lock_guard g(M.lock); ++M.refreshes; return 0; }
int m_is_window() { std::lock_guard g(M.lock); return M.window; }
int m_take_key(uint8_t a, uint8_t b) {
    std::lock_guard g(M.lock);
    for (auto it = M.keys.begin(); it != M.keys.end(); ++it) {
        if (it->character == a || it->character == b) {
            // erase invalidates the iterator, so the search ends here; the other keys keep their
            // order.
            M.keys.erase(it);
            return 1;
        }
    }
    return 0;
}

}  // namespace

// The initializers must follow the member order of ConsoleOps. The two null entries are optional
// ones, which their con_ wrappers test before calling.
const ConsoleOps memory_console_ops = {
    .get_cursor = m_get_cursor,
    .set_cursor = m_set_cursor,
    .write_cells = m_write_cells,
    .read_cells = m_read_cells,
    .read_chars = m_read_chars,
    .fill_cells = m_fill_cells,
    .scroll_up = m_scroll_up,
    .scroll_down = m_scroll_down,
    .write_tty = m_write_tty,
    .get_mode = m_get_mode,
    .set_mode = m_set_mode,
    .get_cursor_shape = m_get_cursor_shape,
    .set_cursor_shape = m_set_cursor_shape,
    .set_codepage = m_set_codepage,
    .beep = m_beep,
    .kbd_read_key = m_read_key,
    .kbd_read_line = m_read_line,
    .kbd_get_status = m_get_status,
    .kbd_set_status = m_set_status,
    .refresh = m_refresh,
    .is_window = m_is_window,
    .kbd_take_key = m_take_key,
    .host_alternate = nullptr,
    .row_wrapped = nullptr,
    .points_shown = m_points_shown,
    .write_points = m_write_points,
    .read_points = m_read_points,
};

void memory_console_install(int rows, int columns) {
    {
        std::lock_guard g(M.lock);
        M.rows = rows;
        M.columns = columns;
        M.cells.assign(static_cast<size_t>(rows) * columns * 2, 0);
        M.points.clear();
        // Points are off after every install, so a test wanting them sets pointsShown afterwards;
        // the same goes for endOfInput below.
        M.pointsShown = false;
        ntk::grid_clear(grid());
        M.cursorRow = M.cursorCol = 0;
        M.shape = CursorShape{6, 7, 1, 0};
        M.mode = ModeRecord{};
        M.mode.rows = static_cast<uint16_t>(rows);
        M.mode.columns = static_cast<uint16_t>(columns);
        // The default mask is 0, so line reads echo nothing until a status with echo or cooked
        // input is set.
        M.kbd = KeyboardStatus{};
        M.codepage = 437;
        M.window = 1;
        M.beeps = 0;
        M.keys.clear();
        M.lines.clear();
        M.ttyOutput.clear();
        M.refreshes = 0;
        M.endOfInput = nullptr;
    }
    g_console = &memory_console_ops;
}

std::string memory_console_row_text(int row) {
    std::lock_guard g(M.lock);
    std::string s;
    // A row off the screen gives an empty string; a valid one has one code page byte per column,
    // trailing blanks included.
    if (row < 0 || row >= M.rows) return s;
    for (int c = 0; c < M.columns; ++c) s.push_back(static_cast<char>(M.cells[index_of(row, c)]));
    return s;
}

std::string memory_console_row_utf8(int row) {
    std::lock_guard g(M.lock);
    std::string s;
    if (row < 0 || row >= M.rows) return s;
    for (int c = 0; c < M.columns; ++c) {
        const size_t i = static_cast<size_t>(row) * M.columns + c;
        // The plane is a ring with its own first row, so its rows are found through
        // grid_points_row, while the cells are indexed directly.
        const CellPoints p = M.points.empty() ? CellPoints{} : ntk::grid_points_row(grid(), row)[c];
        if (p.base == kWideTail) continue;
        uint8_t u[4];
        if (p.base == 0) {
            char glyph[3];
            s.append(glyph, ntk::glyph_utf8(M.codepage, M.cells[i * 2], glyph));
        } else {
            // The mask strips the wide marker: 0x80004E00 is encoded as U+4E00.
            s.append(reinterpret_cast<char*>(u), ntk::utf8_encode(p.base & kCellChar, u));
        }
        // Combining marks follow their base character, in the order received.
        for (uint32_t mark : p.marks)
            if (mark) s.append(reinterpret_cast<char*>(u), ntk::utf8_encode(mark, u));
    }
    return s;
}

CellPoints memory_console_points(int row, int col) {
    std::lock_guard g(M.lock);
    // The empty value returned here looks the same as a cell that is its byte alone.
    if (M.points.empty() || row < 0 || row >= M.rows || col < 0 || col >= M.columns) return CellPoints{};
    return ntk::grid_points_row(grid(), row)[col];
}

uint8_t memory_console_attr(int row, int col) {
    std::lock_guard g(M.lock);
    // 0 stands for a position off the screen, though a cell may hold that attribute too.
    if (row < 0 || row >= M.rows || col < 0 || col >= M.columns) return 0;
    return M.cells[index_of(row, col) + 1];
}

void memory_console_push_key(uint8_t character, uint8_t scan, uint8_t status, uint16_t shiftState) {
    std::lock_guard g(M.lock);
    // National shift, time and code point are 0, so a pushed key carries only its code page byte
    // as text.
    M.keys.push_back(KeyEvent{character, scan, status, 0, shiftState, 0, 0});
}

void memory_console_push_text(const std::string& text) {
    // The unsigned loop variable keeps bytes above 0x7F intact. Each push locks for itself, so a
    // reader on another thread may take early keys before the last is queued.
    for (unsigned char ch : text) memory_console_push_key(ch);
}
