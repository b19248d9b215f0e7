// The terminal back end. Every sequence comes from the terminal's terminfo
// entry (term_caps): cup places runs of changed cells, the colours are
// setaf/setab (one ECMA-48 SGR where the entry's are those), smcup/rmcup
// the alternate screen, rmam keeps the last column from scrolling, civis /
// cnorm the cursor, smkx/rmkx the keypad, csr with ind/ri replays scrolls,
// el (on bce terminals) erases the blank ends of rows. The normal screen is
// drawn on, so that whole-screen scrolls reach the terminal's history.
#include "platform/console_terminal.h"

#include "platform/cell_grid.h"
#include "platform/glyphs.h"
#include "platform/locale_utf8.h"
#include "platform/key_decode.h"
#include "platform/sys.h"
#include "platform/term_caps.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The largest screen the emulators hold (a larger window shows it at its
// top left).
constexpr int kMaxRows = 256;
constexpr int kMaxColumns = 512;
// A lone ESC is the Escape key when nothing follows within this time.
constexpr int kEscapeTimeoutMs = 50;

// Blank runs this long or longer at a row's end are erased with el.
constexpr int kEraseRun = 8;

struct TerminalConsole {
    int in_fd = -1;
    int out_fd = -1;
    bool own_fd = false;           // in_fd/out_fd came from opening /dev/tty
    ntk::TermCaps caps;            // the terminal's sequences (set at open)
    std::string enter;             // taking the terminal: alternate screen, keypad, no wrap
    termios saved{};               // mode at open, put back at close
    bool have_saved = false;
    int rows = 25, columns = 80;   // logical screen
    int term_rows = 25, term_cols = 80;  // the terminal's own size
    std::vector<uint8_t> cells;    // what the program wrote
    std::vector<uint8_t> shown;    // what the terminal shows
    bool redraw = true;            // shown is not to be trusted
    uint16_t cursor_row = 0, cursor_col = 0;
    CursorShape shape{6, 7, 1, 0};
    bool shown_cursor_visible = true;
    int shown_cursor_row = -1, shown_cursor_col = -1;  // where the terminal's cursor was left
    ModeRecord mode{};
    KeyboardStatus kbd{};
    uint16_t codepage = 437;
    int window = 1;
    int bells = 0;                 // BELs to write with the next refresh
    bool tell_resize = false;      // a new size the resize hook has not seen
    int term_attr = -1;            // the terminal's current attribute, -1 unknown
    std::string scroll_ops;        // scrolls to replay on the terminal at the next refresh
    int scrolled_lines = 0;        // lines in scroll_ops
    std::vector<uint8_t> row_dirty;  // rows to repaint whatever shown says
    std::vector<uint8_t> wrapped;    // rows whose text goes on in the next row (automatic wrap)
    // Lines scrolled off the top of the whole screen, for the terminal's
    // history at the next refresh: at most rows lines of columns cells.
    std::vector<uint8_t> history;
    int history_lines = 0;
    int history_fill = -1;         // attribute of the blank lines they left, -1: not blanks of one attribute
    bool host_alt = false;         // the host is on its alternate screen
    bool alt_shown = false;        // we draw on the terminal's alternate screen (smcup sent)
    std::vector<uint8_t> normal_shown;  // what the normal screen showed when we left it
    // Code points beside the cells (UTF-8 host mode), made at the first
    // write of points and then kept the size of cells: what the program
    // wrote, what the terminal shows, the lines waiting for the history,
    // and the normal screen's while the alternate one is shown. Empty
    // while no character beyond the code page was written.
    std::atomic<bool> points_ok{false};  // the user's locale is UTF-8: the terminal can show them (set at open)
    std::vector<CellPoints> points, shown_points, history_points, normal_shown_points;
    int points_top = 0, shown_top = 0, normal_shown_top = 0;  // the rings' first rows (ntk::GridRef)
    // Size asked of the terminal (xterm window operation 8), written with
    // the next refresh: a host switching DECCOLM many times between two
    // refreshes costs one request, for the size it ended on.
    int asked_rows = 0, asked_cols = 0;
    bool ask_pending = false;
    int sent_rows = 0, sent_cols = 0;  // the last request written (0: none)
    // Rows the terminal did not grow to while it was term_rows x term_cols
    // (0: none): asked again only after the terminal's size changed.
    int failed_rows = 0;
    unsigned long long written = 0;
    std::mutex lock;               // guards the screen fields above

    // Keyboard side: only the thread reading keys touches these.
    std::mutex key_lock;
    ntk::KeyDecoder decoder;
    std::deque<KeyEvent> keys;
    long long last_input_ms = 0;
    bool input_closed = false;
    // A key wait holds key_lock while it polls, and takes it again at once
    // when the poll times out; a close from another thread could wait for
    // it for ever. The closer sets closing and writes to the wake pipe: the
    // wait wakes, gives the terminal up and does not take key_lock again.
    std::atomic<bool> closing{false};
    int wake[2] = {-1, -1};        // made once, kept for the process
};

TerminalConsole T;

// Signal-time state: plain values a handler may read.
std::atomic<bool> g_open{false};
std::atomic<bool> g_resized{false};
std::atomic<void (*)(int, int)> g_resize_hook{nullptr};
int g_sig_out_fd = -1;
// The sequences giving the terminal back, composed at open: a signal
// handler writes them as they are.
char g_restore[256];
size_t g_restore_len = 0;
char g_rmcup[64];               // leaving the alternate screen, when we are on it
size_t g_rmcup_len = 0;
std::atomic<bool> g_alt_active{false};
// On the normal screen: the cursor to a new line below what was drawn, so
// that the shell's prompt follows the last screen. Set under T.lock.
char g_below[48];
std::atomic<size_t> g_below_len{0};
int g_sig_in_fd = -1;
termios g_sig_saved{};
bool g_sig_have_saved = false;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_old_actions[32];

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CellPoints* plane(std::vector<CellPoints>& v) { return v.empty() ? nullptr : v.data(); }

ntk::GridRef grid() { return ntk::GridRef{T.cells.data(), T.rows, T.columns, plane(T.points), &T.points_top}; }
ntk::GridRef shown_grid() {
    return ntk::GridRef{T.shown.data(), T.rows, T.columns, plane(T.shown_points), &T.shown_top};
}

void drop_points() {
    T.points.clear();
    T.shown_points.clear();
    T.history_points.clear();
    T.normal_shown_points.clear();
    T.points_top = T.shown_top = T.normal_shown_top = 0;
}

void append_sgr(std::string& out, uint8_t attr) { ntk::term_sgr(T.caps, out, attr); }

void append_cup(std::string& out, int row, int col) { ntk::term_cup(T.caps, out, row, col); }

bool read_size(int fd, int& rows, int& cols) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void render_locked();

void resize_logical(int rows, int cols) {
    if (T.history_lines > 0) render_locked();
    T.rows = rows;
    T.columns = cols;
    T.cells.assign(static_cast<size_t>(rows) * cols * 2, 0);
    drop_points();
    ntk::grid_clear(grid());
    T.cursor_row = T.cursor_col = 0;
    T.redraw = true;
    T.row_dirty.assign(static_cast<size_t>(rows), 0);
    T.wrapped.assign(static_cast<size_t>(rows), 0);
}

// The window changed: the screen keeps what it shows, cut to the new size
// from the top left; when the cursor's row would fall off the bottom, the
// rows move up so that it stays on the last one, as terminals do.
void resize_keeping(int rows, int cols) {
    if (T.history_lines > 0) render_locked();
    const std::vector<uint8_t> old = std::move(T.cells);
    std::vector<CellPoints> old_points = std::move(T.points);
    int old_top = T.points_top;
    const int old_rows = T.rows, old_cols = T.columns;
    const ntk::GridRef old_grid{nullptr, old_rows, old_cols, plane(old_points), &old_top};
    const int shift = T.cursor_row >= rows ? T.cursor_row - rows + 1 : 0;
    T.rows = rows;
    T.columns = cols;
    T.cells.assign(static_cast<size_t>(rows) * cols * 2, 0);
    drop_points();
    if (!old_points.empty()) {
        T.points.assign(static_cast<size_t>(rows) * cols, CellPoints{});
        T.shown_points.assign(T.points.size(), CellPoints{});
        T.history_points.assign(T.points.size(), CellPoints{});
    }
    ntk::grid_clear(grid());
    const size_t keep = static_cast<size_t>(std::min(cols, old_cols)) * 2;
    for (int r = 0; r < rows && r + shift < old_rows; ++r) {
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(r + shift) * old_cols * 2, keep,
                    T.cells.begin() + static_cast<std::ptrdiff_t>(r) * cols * 2);
        if (!old_points.empty())
            std::copy_n(ntk::grid_points_row(old_grid, r + shift), keep / 2,
                        T.points.begin() + static_cast<std::ptrdiff_t>(r) * cols);
    }
    // A wide character cut at the new right edge loses both halves.
    if (!T.points.empty() && cols < old_cols)
        for (int r = 0; r < rows; ++r) {
            const size_t last = static_cast<size_t>(r) * cols + cols - 1;
            if (!ntk::grid_wide_head(T.points[last])) continue;
            T.points[last] = CellPoints{};
            T.cells[last * 2] = ' ';
        }
    T.cursor_row = static_cast<uint16_t>(T.cursor_row - shift);
    T.cursor_col = static_cast<uint16_t>(std::min<int>(T.cursor_col, cols - 1));
    T.redraw = true;
    T.row_dirty.assign(static_cast<size_t>(rows), 0);
    T.wrapped.assign(static_cast<size_t>(rows), 0);
}

void write_out(const std::string& s) {
    if (s.empty() || T.out_fd < 0) return;
    if (ntk::sys_write_all(T.out_fd, s.data(), s.size()) >= 0) T.written += s.size();
}

void append_csr_reset(std::string& out) {
    if (!T.caps.csr_reset.empty())
        out += T.caps.csr_reset;
    else
        ntk::term_csr(T.caps, out, 0, T.term_rows - 1);
}

// The cursor's place at close on the normal screen: the start of the row
// after `row`, or a new line at the bottom. Kept for the signal handler.
void set_below(int row) {
    std::string s;
    const int bottom = std::min(T.rows, T.term_rows) - 1;
    if (row < bottom) {
        append_cup(s, row + 1, 0);
    } else {
        append_cup(s, bottom, 0);
        s += "\r\n";
    }
    const size_t n = std::min(s.size(), sizeof g_below);
    g_below_len.store(0);
    std::memcpy(g_below, s.data(), n);
    g_below_len.store(n);
}

// The last row with something other than blanks in it (-1: none), or the
// cursor's row when that is lower.
int last_drawn_row() {
    int last = -1;
    for (int r = 0; r < T.rows; ++r) {
        const uint8_t* row = T.cells.data() + static_cast<size_t>(r) * T.columns * 2;
        for (int c = 0; c < T.columns; ++c)
            if (row[c * 2] != ' ' && row[c * 2] != 0) {
                last = r;
                break;
            }
    }
    return std::max(last, static_cast<int>(T.cursor_row));
}

// Re-read the terminal's size after SIGWINCH; true when it changed.
bool poll_resize() {
    if (!g_resized.exchange(false)) return false;
    int r, c;
    if (!read_size(T.out_fd, r, c)) return false;
    T.term_rows = r;
    T.term_cols = c;
    T.failed_rows = 0;
    T.redraw = true;
    T.tell_resize = true;
    set_below(r - 1);
    return true;
}

void append_size_request(std::string& out, int rows, int cols) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
    out.append(buf, static_cast<size_t>(n));
}

// The terminal's screen is the logical one, row for row: a line feed on
// its bottom row scrolls the whole terminal, and the line leaving the top
// goes into the terminal's own history (its scrollback, tmux's copy mode).
bool screen_is_terminal() { return T.rows == T.term_rows && T.columns == T.term_cols; }

// Drawing on the normal screen: what scrolls off the top is kept by the
// terminal. On the alternate screen (the host's full-screen programs)
// nothing is.
bool on_normal_screen() { return !T.alt_shown; }

// Unchanged cells this many or fewer between changed ones are written
// again instead of moving over them (a cup is 6 to 8 bytes).
constexpr int kGapCells = 4;

// Cells [from, to) of row want all have the terminal's current attribute.
bool same_attr_run(const uint8_t* want, int from, int to) {
    for (int k = from; k < to; ++k)
        if (want[k * 2 + 1] != T.term_attr) return false;
    return true;
}

// One row as paint_row sees it: what the program wrote and what the
// terminal shows, with their points (null: the row has none).
struct PaintRow {
    const uint8_t* want;
    uint8_t* shown;
    const CellPoints* want_points;
    CellPoints* shown_points;
};

// Row r of want (the screen's cells or the lines for the history, with
// that row's points) beside the terminal's row r.
PaintRow paint_row_of(const uint8_t* want, const CellPoints* row_points, int r) {
    const size_t at = static_cast<size_t>(r) * T.columns;
    const bool points = row_points && !T.shown_points.empty();
    return PaintRow{want + at * 2, T.shown.data() + at * 2, points ? row_points : nullptr,
                    points ? ntk::grid_points_row(shown_grid(), r) : nullptr};
}

// The screen's row r.
PaintRow screen_row(int r) { return paint_row_of(T.cells.data(), ntk::grid_points_row(grid(), r), r); }

bool tail_at(const PaintRow& row, int c) { return row.want_points && row.want_points[c].base == kWideTail; }
bool wide_at(const PaintRow& row, int c) { return row.want_points && ntk::grid_wide_head(row.want_points[c]); }
bool has_points(const PaintRow& row, int c) { return row.want_points && row.want_points[c].base != 0; }

bool cell_differs(const PaintRow& row, int c) {
    const int i = c * 2;
    if (row.want[i] != row.shown[i] || row.want[i + 1] != row.shown[i + 1]) return true;
    return row.want_points && std::memcmp(&row.want_points[c], &row.shown_points[c], sizeof(CellPoints)) != 0;
}

// n cells from c are now what the terminal shows.
void mark_shown(const PaintRow& row, int c, int n) {
    std::copy_n(row.want + c * 2, n * 2, row.shown + c * 2);
    if (row.want_points) std::copy_n(row.want_points + c, n, row.shown_points + c);
}

// Cell c's glyph: its character and marks where it has points, else the
// code page's glyph of its byte; nothing for a right half (its left half
// drew it). A wide character in the last visible column shows as its
// byte. Returns the columns the terminal's cursor moves.
int append_glyph(std::string& out, const PaintRow& row, int c, int vis_cols) {
    const CellPoints* p = row.want_points ? &row.want_points[c] : nullptr;
    if (p && p->base == kWideTail) return 0;
    const bool wide = p && ntk::grid_wide_head(*p);
    if (p && p->base != 0 && !(wide && c + 1 >= vis_cols)) {
        uint8_t u[4];
        out.append(reinterpret_cast<char*>(u), ntk::utf8_encode(p->base & kCellChar, u));
        for (uint32_t mark : p->marks)
            if (mark) out.append(reinterpret_cast<char*>(u), ntk::utf8_encode(mark, u));
        return wide ? 2 : 1;
    }
    char g[3];
    out.append(g, ntk::glyph_utf8(T.codepage, row.want[c * 2], g));
    return 1;
}

void set_attr(std::string& out, uint8_t attr) {
    if (T.term_attr == attr) return;
    T.term_attr = attr;
    append_sgr(out, attr);
}

// Paints the cells of row r that differ from what the terminal shows (all
// of them when force), updating that, the terminal's attribute and the
// cursor position the terminal is known to have.
// A row that wraps into the next (next: that row) has its last cell (a
// wide character ending it: both of its cells) and the next row's first
// one written one after the other with auto margins on, so that the
// terminal wraps there itself and keeps the two rows as one line (what it
// copies and reflows as one).
void paint_row(std::string& out, int r, const PaintRow& row, bool force, int vis_cols, int& at_row, int& at_col,
               const PaintRow* next = nullptr, bool force_next = false) {
    const uint8_t* want = row.want;
    // With the terminal's own width, el erases exactly what the row holds;
    // only on bce terminals does it fill with the colour set.
    const bool erase_ends = T.caps.bce && !T.caps.el.empty() && T.columns == T.term_cols;
    // Without auto-margin control or the deferred wrap (xenl), the bottom
    // right cell would scroll the terminal: it is left alone.
    const bool skip_corner = T.caps.rmam.empty() && !T.caps.xenl && r == T.term_rows - 1 && vis_cols == T.term_cols;
    int blank_from = vis_cols;  // start of the row's trailing blanks of one attribute
    if (erase_ends && next == nullptr)
        while (blank_from > 0 && want[(blank_from - 1) * 2] == ' ' &&
               want[(blank_from - 1) * 2 + 1] == want[(vis_cols - 1) * 2 + 1] && !has_points(row, blank_from - 1))
            --blank_from;
    const int join_from = vis_cols >= 2 && tail_at(row, vis_cols - 1) ? vis_cols - 2 : vis_cols - 1;
    for (int c = 0; c < vis_cols; ++c) {
        const int i = c * 2;
        if (next && c == join_from) {
            bool need = force || force_next || cell_differs(*next, 0) || (wide_at(*next, 0) && cell_differs(*next, 1));
            for (int k = c; k < vis_cols; ++k) need = need || cell_differs(row, k);
            if (!need) return;
            if (at_row != r || at_col != c) append_cup(out, r, c);
            set_attr(out, want[i + 1]);
            out += T.caps.smam;
            append_glyph(out, row, c, vis_cols);
            set_attr(out, next->want[1]);
            const int moved = append_glyph(out, *next, 0, T.term_cols);
            out += T.caps.rmam;
            mark_shown(row, c, vis_cols - c);
            mark_shown(*next, 0, std::max(moved, 1));
            at_row = r + 1;
            at_col = moved < T.term_cols ? moved : -1;
            return;
        }
        if (tail_at(row, c)) continue;  // drawn with its left half
        const bool wide = wide_at(row, c) && c + 1 < vis_cols;
        if (!force && !cell_differs(row, c) && !(wide && cell_differs(row, c + 1))) continue;
        if (skip_corner && c + (wide ? 1 : 0) == vis_cols - 1) break;
        if (at_row == r && at_col >= 0 && at_col < c && c - at_col <= kGapCells && !tail_at(row, at_col) &&
            same_attr_run(want, at_col, c)) {
            // A few unchanged cells cost less written again than a cup.
            for (int k = at_col; k < c; ++k) append_glyph(out, row, k, vis_cols);
            at_col = c;
        }
        if (at_row != r || at_col != c) append_cup(out, r, c);
        set_attr(out, want[i + 1]);
        if (c >= blank_from && vis_cols - c >= kEraseRun) {
            out += T.caps.el;
            mark_shown(row, c, vis_cols - c);
            at_row = r;
            at_col = c;  // el leaves the cursor where it was
            return;
        }
        const int moved = append_glyph(out, row, c, vis_cols);
        mark_shown(row, c, wide ? 2 : 1);
        at_row = r;
        // With DECAWM off the cursor stays in the last column.
        at_col = c + moved < T.term_cols ? c + moved : -1;
    }
}

// Lines that scrolled off the top of the whole screen since the last
// refresh reach the terminal's history: each is painted on the terminal's
// row it is on (where that row shows something else), then as many line
// feeds on the bottom row scroll them off. At most one screen is pending
// (t_scroll refreshes before more).
void push_history(std::string& out, int& at_row, int& at_col) {
    const int n = T.history_lines;
    T.history_lines = 0;
    if (n == 0) return;
    if (!screen_is_terminal() || !on_normal_screen() || n > T.rows) return;  // the window changed meanwhile
    for (int j = 0; j < n; ++j)
        paint_row(out, j,
                  paint_row_of(T.history.data(),
                               T.history_points.empty() ? nullptr : T.history_points.data() + static_cast<size_t>(j) * T.columns,
                               j),
                  T.redraw, T.columns, at_row, at_col);
    // On a bce terminal the new lines come blank in the colour set: with
    // the fill's, they need no painting.
    const bool blank_fill = T.caps.bce && T.history_fill >= 0;
    if (blank_fill && T.term_attr != T.history_fill) {
        T.term_attr = T.history_fill;
        append_sgr(out, static_cast<uint8_t>(T.history_fill));
    }
    append_cup(out, T.rows - 1, 0);
    for (int j = 0; j < n; ++j) out += T.caps.ind;
    const uint8_t vacated[2] = {blank_fill ? uint8_t{' '} : uint8_t{0},
                                blank_fill ? static_cast<uint8_t>(T.history_fill) : uint8_t{0}};
    ntk::grid_scroll(shown_grid(), 0, 0, static_cast<uint16_t>(T.rows - 1), static_cast<uint16_t>(T.columns - 1),
                     static_cast<uint16_t>(n), vacated, true);
    if (!blank_fill)
        for (int r = T.rows - n; r < T.rows; ++r) T.row_dirty[r] = 1;
    at_row = at_col = -1;
}

// Everything that differs from what the terminal shows, in one write.
// Called with T.lock held.
void render_locked() {
    poll_resize();
    std::string out;
    if (T.ask_pending) {
        append_size_request(out, T.asked_rows, T.asked_cols);
        T.sent_rows = T.asked_rows;
        T.sent_cols = T.asked_cols;
        T.ask_pending = false;
    }
    const size_t after_request = out.size();
    int vis_rows = std::min(T.rows, T.term_rows), vis_cols = std::min(T.columns, T.term_cols);
    int at_row = -1, at_col = -1;  // the terminal's cursor, when known
    if (T.redraw) {
        T.term_attr = -1;
        T.shown.assign(T.cells.size(), 0);
        if (!T.points.empty()) T.shown_points.assign(T.points.size(), CellPoints{});
        T.shown_top = 0;
        // Clearing the normal screen would push it into the history of
        // terminals that keep what a clear removes (tmux's scroll-on-clear):
        // there every cell is painted instead, and the terminal's rows and
        // columns outside the screen are erased from below its corner.
        if (!on_normal_screen()) {
            out += T.caps.sgr0;
            out += T.caps.clear;
        }
    } else {
        out += T.scroll_ops;
    }
    T.scroll_ops.clear();
    T.scrolled_lines = 0;
    push_history(out, at_row, at_col);
    auto changed = [](size_t i) {
        if (T.redraw || T.row_dirty[i / 2 / T.columns] || T.cells[i] != T.shown[i] || T.cells[i + 1] != T.shown[i + 1])
            return true;
        if (T.points.empty()) return false;
        const int r = static_cast<int>(i / 2 / T.columns), c = static_cast<int>(i / 2 % T.columns);
        return std::memcmp(ntk::grid_points_row(grid(), r) + c, ntk::grid_points_row(shown_grid(), r) + c,
                           sizeof(CellPoints)) != 0;
    };
    // Hiding the cursor while painting avoids flicker on big updates; for
    // a few cells it would only add bytes.
    size_t count = 0;
    for (int r = 0; r < vis_rows; ++r)
        for (int c = 0; c < vis_cols; ++c) count += changed((static_cast<size_t>(r) * T.columns + c) * 2);
    bool painting = count > 0 || out.size() > after_request;
    if (count > static_cast<size_t>(vis_cols) && T.shown_cursor_visible) {
        out += T.caps.civis;
        T.shown_cursor_visible = false;
    }
    for (int r = 0; r < vis_rows && count > 0; ++r) {
        const bool joins = T.wrapped[r] && r + 1 < vis_rows && T.columns == T.term_cols;
        const PaintRow next = screen_row(joins ? r + 1 : r);
        paint_row(out, r, screen_row(r), T.redraw || T.row_dirty[r], vis_cols,
                  at_row, at_col, joins ? &next : nullptr, joins && (T.redraw || T.row_dirty[r + 1]));
    }
    if (T.redraw && on_normal_screen()) {
        std::string erase;
        if (vis_cols < T.term_cols && !T.caps.el.empty())
            for (int r = 0; r < vis_rows; ++r) {
                append_cup(erase, r, vis_cols);
                erase += T.caps.el;
            }
        if (vis_rows < T.term_rows && !T.caps.ed.empty()) {
            append_cup(erase, vis_rows, 0);
            erase += T.caps.ed;
        }
        if (!erase.empty()) {
            out += T.caps.sgr0;
            out += erase;
            T.term_attr = -1;
        }
    }
    T.redraw = false;
    std::fill(T.row_dirty.begin(), T.row_dirty.end(), 0);
    if (painting) T.shown_cursor_row = T.shown_cursor_col = -1;
    bool want_visible = T.shape.attribute != 0xFFFF && T.cursor_row < vis_rows && T.cursor_col < vis_cols;
    bool moved = T.cursor_row != T.shown_cursor_row || T.cursor_col != T.shown_cursor_col;
    if (want_visible && (painting || moved)) {
        append_cup(out, T.cursor_row, T.cursor_col);
        T.shown_cursor_row = T.cursor_row;
        T.shown_cursor_col = T.cursor_col;
    }
    if (want_visible != T.shown_cursor_visible) out += want_visible ? T.caps.cnorm : T.caps.civis;
    T.shown_cursor_visible = want_visible;
    out.append(static_cast<size_t>(T.bells), '\a');
    T.bells = 0;
    write_out(out);
}

// --- console verbs -------------------------------------------------------

int t_get_cursor(uint16_t* row, uint16_t* col) {
    std::lock_guard g(T.lock);
    *row = T.cursor_row;
    *col = T.cursor_col;
    return 0;
}

int t_set_cursor(uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    if (row >= T.rows || col >= T.columns) return CON_ERROR_INVALID;
    T.cursor_row = row;
    T.cursor_col = col;
    return 0;
}

// Rows whose last cell a write of count cells from (row, col) reaches end
// their wrap: the host wrote that cell anew.
void unwrap_rows(uint16_t row, uint16_t col, size_t count) {
    if (row >= T.rows || count == 0) return;
    const size_t from = static_cast<size_t>(row) * T.columns + col;
    const size_t to = std::min(from + count, static_cast<size_t>(T.rows) * T.columns);  // exclusive
    for (size_t r = row; r < static_cast<size_t>(T.rows) && (r + 1) * T.columns <= to; ++r) T.wrapped[r] = 0;
}

int t_write_cells(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    const int rc = ntk::grid_write(grid(), cells, bytes, row, col);
    if (rc == 0) unwrap_rows(row, col, bytes / 2);
    return rc;
}

void t_row_wrapped(uint16_t row) {
    std::lock_guard g(T.lock);
    if (row + 1 < T.rows) T.wrapped[row] = 1;
}

int t_read_cells(uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    return ntk::grid_read(grid(), buffer, bytes, row, col);
}

int t_read_chars(char* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    return ntk::grid_read_chars(grid(), buffer, count, row, col);
}

int t_points_shown() { return T.points_ok.load(std::memory_order_relaxed) ? 1 : 0; }

int t_write_points(const CellPoints* points, uint16_t count, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    if (!T.points_ok) return CON_ERROR_INVALID;
    if (T.points.empty()) {
        // The first character beyond the code page: the planes from now on.
        const size_t n = T.cells.size() / 2;
        T.points.assign(n, CellPoints{});
        T.shown_points.assign(n, CellPoints{});
        T.history_points.assign(n, CellPoints{});
        T.points_top = T.shown_top = 0;
    }
    return ntk::grid_write_points(grid(), points, count, row, col);
}

int t_read_points(CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    return ntk::grid_read_points(grid(), buffer, count, row, col);
}

int t_fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    std::lock_guard g(T.lock);
    const int rc = ntk::grid_fill(grid(), cell, count, row, col);
    if (rc == 0) unwrap_rows(row, col, count);
    return rc;
}

// A scroll of full-width rows is replayed on the terminal with a scroll
// region (csr) and ind / ri, so only the vacated rows are painted
// afterwards instead of every moved cell. Called with T.lock held.
void mirror_scroll(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines, bool up) {
    bottom = std::min<uint16_t>(bottom, static_cast<uint16_t>(T.rows - 1));
    int height = bottom - top + 1;
    bool whole_rows = left == 0 && right >= T.columns - 1 && T.columns == T.term_cols;
    if (T.redraw || !whole_rows || top > bottom || bottom >= T.term_rows || lines == 0 || lines >= height) return;
    if (T.caps.csr.empty() || (up ? T.caps.ind : T.caps.ri).empty()) return;  // repainted instead
    if (T.scrolled_lines + lines > T.rows) {
        T.redraw = true;  // a repaint is cheaper than replaying this much
        return;
    }
    static constexpr uint8_t kUnknown[2] = {0, 0};
    ntk::grid_scroll(shown_grid(), top, 0, bottom,
                     static_cast<uint16_t>(T.columns - 1), lines, kUnknown, up);
    for (int r = up ? bottom - lines + 1 : top; r <= (up ? bottom : top + lines - 1); ++r) T.row_dirty[r] = 1;
    ntk::term_csr(T.caps, T.scroll_ops, top, bottom);
    append_cup(T.scroll_ops, up ? bottom : top, 0);
    for (int i = 0; i < lines; ++i) T.scroll_ops += up ? T.caps.ind : T.caps.ri;
    append_csr_reset(T.scroll_ops);
    T.scrolled_lines += lines;
}

// Wraps move with their rows in a scroll of whole rows; a part-width one
// ends those of the rows it touches.
void shift_wraps(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, bool up) {
    if (t >= T.rows) return;
    const int top = t, bottom = std::min<int>(b, T.rows - 1);
    if (l != 0 || r < T.columns - 1 || n > bottom - top) {
        std::fill(T.wrapped.begin() + top, T.wrapped.begin() + bottom + 1, 0);
        return;
    }
    if (up) {
        std::copy(T.wrapped.begin() + top + n, T.wrapped.begin() + bottom + 1, T.wrapped.begin() + top);
        std::fill(T.wrapped.begin() + bottom + 1 - n, T.wrapped.begin() + bottom + 1, 0);
    } else {
        std::copy_backward(T.wrapped.begin() + top, T.wrapped.begin() + bottom + 1 - n, T.wrapped.begin() + bottom + 1);
        std::fill(T.wrapped.begin() + top, T.wrapped.begin() + top + n, 0);
    }
    T.wrapped[bottom] = 0;  // the region's last row goes on nowhere inside it
}

// A scroll up of the whole screen on the normal screen: its top lines go
// to the terminal's history at the next refresh.
bool scrolls_into_history(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, bool up) {
    return up && t == 0 && l == 0 && b >= T.rows - 1 && r >= T.columns - 1 && n > 0 && n < T.rows &&
           screen_is_terminal() && on_normal_screen() && !T.caps.ind.empty();
}

int t_scroll(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2], bool up) {
    std::lock_guard g(T.lock);
    if (scrolls_into_history(t, l, b, r, n, up)) {
        // Kept in order with the other scrolls, and at most one screen
        // waits: the terminal is brought up to date first otherwise.
        if (!T.scroll_ops.empty() || T.history_lines + n > T.rows) render_locked();
        const size_t row_bytes = static_cast<size_t>(T.columns) * 2;
        T.history.resize(static_cast<size_t>(T.rows) * row_bytes);
        std::copy_n(T.cells.begin(), n * row_bytes, T.history.begin() + static_cast<std::ptrdiff_t>(T.history_lines * row_bytes));
        if (!T.points.empty())
            for (int k = 0; k < n; ++k)
                std::copy_n(ntk::grid_points_row(grid(), k), T.columns,
                            T.history_points.begin() + static_cast<std::ptrdiff_t>(T.history_lines + k) * T.columns);
        const int fill = cell[0] == ' ' ? cell[1] : -1;
        T.history_fill = T.history_lines == 0 || T.history_fill == fill ? fill : -1;
        T.history_lines += n;
        shift_wraps(t, l, b, r, n, up);
        return ntk::grid_scroll(grid(), t, l, b, r, n, cell, up);
    }
    if (T.history_lines > 0) render_locked();
    int rc = ntk::grid_scroll(grid(), t, l, b, r, n, cell, up);
    if (rc == 0) {
        shift_wraps(t, l, b, r, n, up);
        mirror_scroll(t, l, b, r, n, up);
    }
    return rc;
}

int t_scroll_up(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    return t_scroll(t, l, b, r, n, cell, true);
}

int t_scroll_down(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    return t_scroll(t, l, b, r, n, cell, false);
}

int t_write_tty(const char* text, uint16_t length) {
    std::lock_guard g(T.lock);
    std::fill(T.wrapped.begin(), T.wrapped.end(), 0);  // teletype lines never wrap
    ntk::grid_write_tty(grid(), T.cursor_row, T.cursor_col, text, length, &T.bells);
    return 0;
}

int t_get_mode(ModeRecord* mode) {
    std::lock_guard g(T.lock);
    *mode = T.mode;
    mode->rows = static_cast<uint16_t>(T.rows);
    mode->columns = static_cast<uint16_t>(T.columns);
    return 0;
}

// How long a request for more rows waits for the terminal to follow.
constexpr int kGrowWaitMs = 200;
constexpr int kGrowPollMs = 20;

// Waits, without the screen lock, until the terminal on fd has at least
// rows x cols or kGrowWaitMs have passed. True when it has them, or when
// fd has no size to check (not a terminal); r, c get its last size.
bool wait_terminal_size(int fd, int rows, int cols, int& r, int& c) {
    for (int waited = 0;; waited += kGrowPollMs) {
        if (!read_size(fd, r, c)) return true;
        if (r >= rows && c >= cols) return true;
        if (waited >= kGrowWaitMs) return false;
        struct timespec ts{0, kGrowPollMs * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

int t_set_mode(const ModeRecord* mode) {
    bool rows_ok = mode->rows == 24 || mode->rows == 25 || mode->rows == 43 || mode->rows == 50;
    bool cols_ok = mode->columns == 80 || mode->columns == 132;
    if (!rows_ok || !cols_ok) return CON_ERROR_MODE;
    std::unique_lock g(T.lock);
    // Back to the terminal's own size needs a request too when another
    // size was asked before (the terminal may yet follow that one).
    const bool otherSent = T.sent_rows != 0 && (T.sent_rows != mode->rows || T.sent_cols != mode->columns);
    // A refused mode leaves the mode in force, and its request, as they were.
    const bool wasPending = T.ask_pending;
    const int wasRows = T.asked_rows, wasCols = T.asked_cols;
    auto refuse = [&] {
        T.ask_pending = wasPending;
        T.asked_rows = wasRows;
        T.asked_cols = wasCols;
        return CON_ERROR_MODE;
    };
    T.ask_pending = false;
    // A terminal whose entry does not follow xterm's window operations is
    // never asked: more rows than it has are refused at once, more
    // columns are clipped.
    int have_r = 0, have_c = 0;
    if (!T.caps.resize_request && mode->rows > T.term_rows && read_size(T.out_fd, have_r, have_c)) return refuse();
    if (T.caps.resize_request && (mode->rows != T.term_rows || mode->columns != T.term_cols || otherSent)) {
        T.asked_rows = mode->rows;
        T.asked_cols = mode->columns;
        T.ask_pending = true;
        // A terminal that stays too narrow still gets the wider screen:
        // render_locked shows the columns it has and clips the rest, so a
        // column change (DECCOLM) never waits. Only more rows than the
        // terminal has can fail: those are asked at once and waited for,
        // with the lock released so that the other thread's keys and
        // drawing go on, and once per terminal size.
        if (mode->rows > T.term_rows) {
            if (T.failed_rows != 0 && mode->rows >= T.failed_rows) return refuse();
            std::string request;
            append_size_request(request, mode->rows, mode->columns);
            write_out(request);
            T.sent_rows = mode->rows;
            T.sent_cols = mode->columns;
            T.ask_pending = false;
            const int fd = T.out_fd;
            g.unlock();
            int r = 0, c = 0;
            const bool grown = wait_terminal_size(fd, mode->rows, mode->columns, r, c);
            g.lock();
            if (r > 0 && c > 0 && (r != T.term_rows || c != T.term_cols)) {
                T.term_rows = r;
                T.term_cols = c;
                T.redraw = true;
            }
            if (!grown) {
                T.failed_rows = mode->rows;
                return refuse();
            }
        }
    }
    T.mode = *mode;
    resize_logical(mode->rows, mode->columns);
    return 0;
}

// The host's alternate screen is drawn on the terminal's (where its entry
// has one): what a full-screen program scrolls stays out of the history,
// and leaving it shows the normal screen as it was.
void t_host_alternate(int on) {
    std::lock_guard g(T.lock);
    if (T.host_alt == (on != 0)) return;
    T.host_alt = on != 0;
    if (T.caps.smcup.empty() || T.out_fd < 0) return;
    render_locked();  // what came before the switch, on the screen it belongs to
    if (T.host_alt) {
        T.normal_shown = T.shown;
        T.normal_shown_points = T.shown_points;
        T.normal_shown_top = T.shown_top;
        write_out(T.caps.smcup);
        T.alt_shown = true;
        T.redraw = true;
    } else {
        write_out(T.caps.rmcup);
        T.alt_shown = false;
        if (T.normal_shown.size() == T.cells.size() && T.normal_shown_points.size() == T.shown_points.size()) {
            T.shown = T.normal_shown;
            T.shown_points = T.normal_shown_points;
            T.shown_top = T.normal_shown_top;
        } else {
            T.redraw = true;
        }
    }
    T.term_attr = -1;
    T.shown_cursor_row = T.shown_cursor_col = -1;
    g_alt_active.store(T.alt_shown);
}

// Record fields read and written whole under the screen lock.
template <typename V>
int locked_get(const V& field, V* out) {
    std::lock_guard g(T.lock);
    *out = field;
    return 0;
}
template <typename V>
int locked_set(V& field, const V* in) {
    std::lock_guard g(T.lock);
    field = *in;
    return 0;
}

int t_get_cursor_shape(CursorShape* s) { return locked_get(T.shape, s); }
int t_set_cursor_shape(const CursorShape* s) { return locked_set(T.shape, s); }

int t_set_codepage(uint16_t cp) {
    if (cp != 437 && cp != 850) return CON_ERROR_INVALID;
    {
        std::lock_guard g(T.lock);
        T.codepage = cp;
        T.redraw = true;
    }
    std::lock_guard k(T.key_lock);
    T.decoder.codepage = cp;
    return 0;
}

int t_beep(uint16_t, uint16_t) {
    std::lock_guard g(T.lock);
    write_out("\a");
    return 0;
}

int t_refresh() {
    std::lock_guard g(T.lock);
    render_locked();
    return 0;
}

int t_is_window() {
    std::lock_guard g(T.lock);
    return T.window;
}

// --- keyboard ------------------------------------------------------------

void queue_key(const KeyEvent& k, void*) {
    KeyEvent e = k;
    e.time = static_cast<uint32_t>(now_ms());
    T.keys.push_back(e);
}

// Reads what the terminal has sent, waiting at most wait_ms (-1 for ever).
// Called with key_lock held.
void gather_input(int wait_ms) {
    if (T.in_fd < 0 || T.input_closed || T.closing.load()) return;
    if (ntk::key_decoder_pending(T.decoder)) {
        // Bytes already waiting are read before an open sequence is given up.
        long long left = std::max(0LL, T.last_input_ms + kEscapeTimeoutMs - now_ms());
        if (wait_ms < 0 || wait_ms > left) wait_ms = static_cast<int>(left);
    }
    pollfd p[2] = {{T.in_fd, POLLIN, 0}, {T.wake[0], POLLIN, 0}};
    int r = ntk::sys_ops.poll(p, T.wake[0] >= 0 ? 2 : 1, wait_ms);
    if (T.closing.load()) return;
    if (r > 0 && !p[0].revents) return;
    if (r <= 0) {
        if (r == 0 && ntk::key_decoder_pending(T.decoder) && now_ms() - T.last_input_ms >= kEscapeTimeoutMs)
            ntk::key_decoder_flush(T.decoder, queue_key, nullptr);
        return;  // time-out, or a signal (EINTR): the caller looks again
    }
    uint8_t buf[256];
    ssize_t n = ntk::sys_ops.read(T.in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        T.input_closed = true;  // hang-up or end of input
        return;
    }
    T.last_input_ms = now_ms();
    ntk::key_decode_feed(T.decoder, buf, static_cast<size_t>(n), queue_key, nullptr);
}

void run_resize_hook() {
    int rows = 0, cols = 0;
    bool changed;
    {
        std::lock_guard g(T.lock);
        if (poll_resize()) render_locked();
        changed = T.tell_resize;
        T.tell_resize = false;
        rows = T.term_rows;
        cols = T.term_cols;
    }
    if (auto fn = g_resize_hook.load(); changed && fn) fn(rows, cols);
}

// Key reads keep the screen current: what other threads drew is shown
// before the user is waited on, and every 100 ms while waiting.
constexpr int kWaitRefreshMs = 100;

int t_read_key(KeyEvent* key, int nowait) {
    for (;;) {
        t_refresh();
        run_resize_hook();
        {
            std::lock_guard k(T.key_lock);
            if (T.keys.empty()) gather_input(nowait ? 0 : kWaitRefreshMs);
            if (!T.keys.empty()) {
                *key = T.keys.front();
                T.keys.pop_front();
                return 0;
            }
            if (T.input_closed || T.closing.load()) {
                *key = KeyEvent{};
                return CON_ERROR_NO_CONSOLE;
            }
        }
        if (nowait) {
            *key = KeyEvent{};
            return 0;
        }
    }
}

int t_take_key(uint8_t a, uint8_t b) {
    std::lock_guard k(T.key_lock);
    gather_input(0);
    for (auto it = T.keys.begin(); it != T.keys.end(); ++it) {
        if (it->character == a || it->character == b) {
            T.keys.erase(it);
            return 1;
        }
    }
    return 0;
}

// Line input with echo through the screen: Backspace removes a character,
// Ctrl-U the whole line, Enter ends it (not stored, not echoed).
int t_read_line(char* buffer, LineLength* length) {
    bool echo;
    {
        std::lock_guard g(T.lock);
        echo = !(T.kbd.mask & KBD_ECHO_OFF);
    }
    std::string line;
    for (;;) {
        KeyEvent k;
        int r = t_read_key(&k, 0);
        if (r != 0) {
            length->returned = 0;
            return r;
        }
        uint8_t ch = k.character;
        if (ch == '\r' || ch == '\n') break;  // Enter, keypad Enter, Ctrl-Enter
        if (ch == 0 || (ch == 0xE0 && k.scan != 0)) continue;  // keys without a character
        if (ch == 0x08 || ch == 0x7F) {
            if (!line.empty()) {
                line.pop_back();
                if (echo) t_write_tty("\b \b", 3);
            }
            continue;
        }
        if (ch == 0x15 || ch == 0x03) {  // Ctrl-U; Ctrl-C drops the line too
            while (!line.empty()) {
                line.pop_back();
                if (echo) t_write_tty("\b \b", 3);
            }
            continue;
        }
        if (line.size() >= length->maximum) {
            t_beep(0, 0);
            continue;
        }
        line.push_back(static_cast<char>(ch));
        if (echo) t_write_tty(reinterpret_cast<const char*>(&ch), 1);
    }
    std::memcpy(buffer, line.data(), line.size());
    length->returned = static_cast<uint16_t>(line.size());
    t_refresh();
    return 0;
}

int t_get_status(KeyboardStatus* s) { return locked_get(T.kbd, s); }
int t_set_status(const KeyboardStatus* s) { return locked_set(T.kbd, s); }

// --- opening and restoring -------------------------------------------------

void write_raw(const char* p, size_t left) {
    while (left > 0) {
        ssize_t n = ::write(g_sig_out_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void restore_terminal() {
    // Only async-signal-safe calls: write(2) and tcsetattr(3).
    if (g_sig_out_fd >= 0) {
        write_raw(g_restore, g_restore_len);
        if (g_alt_active.load())
            write_raw(g_rmcup, g_rmcup_len);
        else
            write_raw(g_below, g_below_len.load());
    }
    if (g_sig_have_saved) tcsetattr(g_sig_in_fd, TCSANOW, &g_sig_saved);
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    if (g_open.exchange(false)) restore_terminal();
    // SA_RESETHAND put the default action back; let it happen.
    errno = saved_errno;
    raise(sig);
}

void on_winch(int) { g_resized.store(true); }

void at_exit() { console_terminal_close(); }

void install_signals() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : kFatalSignals) sigaction(sig, &sa, &g_old_actions[sig]);
    // Ctrl-C: only while nobody else handles it.
    struct sigaction cur{};
    sigaction(SIGINT, nullptr, &cur);
    if (cur.sa_handler == SIG_DFL) sigaction(SIGINT, &sa, &g_old_actions[SIGINT]);
    struct sigaction winch{};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = on_winch;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &g_old_actions[SIGWINCH]);
}

void restore_signals() {
    for (int sig : kFatalSignals) sigaction(sig, &g_old_actions[sig], nullptr);
    struct sigaction cur{};
    sigaction(SIGINT, nullptr, &cur);
    if (cur.sa_handler == on_fatal_signal) sigaction(SIGINT, &g_old_actions[SIGINT], nullptr);
    sigaction(SIGWINCH, &g_old_actions[SIGWINCH], nullptr);
}

// Raw: non-canonical, no echo, no flow control, no CR/NL mapping and no
// signal characters. Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys (for the
// remote host) and never signal the other processes of the terminal.
termios raw_mode(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    return t;
}

bool is_virtual_console(int fd) {
    vt_stat vs{};
    int kd = 0;
    return ioctl(fd, VT_GETSTATE, &vs) == 0 || ioctl(fd, KDGETMODE, &kd) == 0;
}

}  // namespace

const ConsoleOps terminal_console_ops = {
    .get_cursor = t_get_cursor,
    .set_cursor = t_set_cursor,
    .write_cells = t_write_cells,
    .read_cells = t_read_cells,
    .read_chars = t_read_chars,
    .fill_cells = t_fill_cells,
    .scroll_up = t_scroll_up,
    .scroll_down = t_scroll_down,
    .write_tty = t_write_tty,
    .get_mode = t_get_mode,
    .set_mode = t_set_mode,
    .get_cursor_shape = t_get_cursor_shape,
    .set_cursor_shape = t_set_cursor_shape,
    .set_codepage = t_set_codepage,
    .beep = t_beep,
    .kbd_read_key = t_read_key,
    .kbd_read_line = t_read_line,
    .kbd_get_status = t_get_status,
    .kbd_set_status = t_set_status,
    .refresh = t_refresh,
    .is_window = t_is_window,
    .kbd_take_key = t_take_key,
    .host_alternate = t_host_alternate,
    .row_wrapped = t_row_wrapped,
    .points_shown = t_points_shown,
    .write_points = t_write_points,
    .read_points = t_read_points,
};

bool console_terminal_open_fds(int in_fd, int out_fd) {
    if (g_open.load()) console_terminal_close();
    {
        std::lock_guard g(T.lock);
        T.in_fd = in_fd;
        T.out_fd = out_fd;
        T.have_saved = isatty(in_fd) && tcgetattr(in_fd, &T.saved) == 0;
        int r = 25, c = 80;
        if (!read_size(out_fd, r, c)) r = 25, c = 80;
        T.term_rows = r;
        T.term_cols = c;
        // Larger terminals get the largest screen the emulators support.
        resize_logical(std::min(r, kMaxRows), std::min(c, kMaxColumns));
        T.mode = ModeRecord{};
        T.mode.rows = static_cast<uint16_t>(T.rows);
        T.mode.columns = static_cast<uint16_t>(T.columns);
        T.shape = CursorShape{6, 7, 1, 0};
        T.shown_cursor_visible = true;
        T.shown_cursor_row = T.shown_cursor_col = -1;
        T.kbd = KeyboardStatus{};
        T.codepage = 437;
        T.window = is_virtual_console(out_fd) ? 0 : 1;
        T.bells = 0;
        T.written = 0;
        T.term_attr = -1;
        ntk::term_caps_load(T.caps, std::getenv("TERM"), out_fd);
        T.points_ok.store(ntk::locale_is_utf8());
        // The normal screen is drawn on (its history keeps what scrolls
        // off); the alternate one only while the host is on its own.
        T.enter.clear();
        append_csr_reset(T.enter);
        T.enter += T.caps.smkx + T.caps.rmam + T.caps.sgr0 + T.caps.clear;
        const std::string restore = T.caps.sgr0 + T.caps.cnorm + T.caps.rmkx + T.caps.smam;
        g_restore_len = std::min(restore.size(), sizeof g_restore);
        std::memcpy(g_restore, restore.data(), g_restore_len);
        g_rmcup_len = std::min(T.caps.rmcup.size(), sizeof g_rmcup);
        std::memcpy(g_rmcup, T.caps.rmcup.data(), g_rmcup_len);
        T.host_alt = T.alt_shown = false;
        g_alt_active.store(false);
        T.history_lines = 0;
        set_below(r - 1);
        g_sig_out_fd = out_fd;
        g_sig_in_fd = in_fd;
        g_sig_saved = T.saved;
        g_sig_have_saved = T.have_saved;
    }
    {
        std::lock_guard k(T.key_lock);
        ntk::key_decoder_reset(T.decoder, 437);
        T.keys.clear();
        T.input_closed = false;
        // Without the pipe a close waits for the key wait's next time-out.
        if (T.wake[0] < 0 && ntk::sys_ops.pipe2(T.wake, O_CLOEXEC | O_NONBLOCK) != 0) T.wake[0] = T.wake[1] = -1;
    }
    if (T.have_saved) {
        termios raw = raw_mode(T.saved);
        tcsetattr(in_fd, TCSANOW, &raw);
    }
    static bool registered = false;
    if (!registered) {
        std::atexit(at_exit);
        registered = true;
    }
    install_signals();
    g_open.store(true);
    {
        std::lock_guard g(T.lock);
        write_out(T.enter);
    }
    g_console = &terminal_console_ops;
    return true;
}

bool console_terminal_open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (console_terminal_open_fds(fd, fd)) {
            T.own_fd = true;
            return true;
        }
        ::close(fd);
        return false;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return console_terminal_open_fds(STDIN_FILENO, STDOUT_FILENO);
    return false;
}

namespace {

std::atomic<bool> g_keep_screen{false};

// The screen's text for the normal screen: rows without trailing blanks,
// blank rows at the end dropped, glyphs in UTF-8 (controls shown as their
// glyphs, never as themselves).
std::string screen_text() {
    std::lock_guard g(T.lock);
    std::string out;
    int last = -1;
    std::vector<std::string> rows(static_cast<size_t>(T.rows));
    for (int r = 0; r < T.rows; ++r) {
        const PaintRow row = screen_row(r);
        int end = T.columns;
        while (end > 0 && (row.want[(end - 1) * 2] == ' ' || row.want[(end - 1) * 2] == 0) && !has_points(row, end - 1))
            --end;
        for (int c = 0; c < end; ++c) {
            if (row.want[c * 2] == 0 && !has_points(row, c)) {
                rows[static_cast<size_t>(r)] += ' ';
                continue;
            }
            append_glyph(rows[static_cast<size_t>(r)], row, c, T.columns);
        }
        if (end > 0) last = r;
    }
    for (int r = 0; r <= last; ++r) out += rows[static_cast<size_t>(r)] + "\r\n";
    return out;
}

}  // namespace

void console_terminal_keep_screen() { g_keep_screen.store(true); }

bool console_terminal_fit(int rows, int cols) {
    if (!g_open.load()) return false;
    std::lock_guard g(T.lock);
    if (rows < 1 || cols < 1 || rows > kMaxRows || cols > kMaxColumns) return false;
    // A window larger than the screen shows it at the top left, the rest
    // blank; nothing is asked of the terminal.
    T.mode.rows = static_cast<uint16_t>(rows);
    T.mode.columns = static_cast<uint16_t>(cols);
    resize_keeping(rows, cols);
    return true;
}

void console_terminal_close() {
    if (!g_open.exchange(false)) return;
    const std::string kept = g_keep_screen.exchange(false) ? screen_text() : std::string();
    // The closing thread may not be the one waiting for a key on in_fd or
    // drawing on out_fd (a host that ends the session ends it from the
    // receive thread): the terminal is given back under both their locks,
    // so that no wait uses a closed descriptor and no drawing follows the
    // kept screen.
    T.closing.store(true);
    if (T.wake[1] >= 0) (void)!ntk::sys_ops.write(T.wake[1], "x", 1);
    std::lock_guard k(T.key_lock);
    std::lock_guard g(T.lock);
    const bool was_alt = T.alt_shown;
    if (!was_alt) {
        // The normal screen is the kept screen: drawn to the last cell,
        // the shell's prompt below it.
        render_locked();
        set_below(last_drawn_row());
    }
    restore_terminal();
    if (was_alt && !kept.empty() && T.out_fd >= 0) ntk::sys_write_all(T.out_fd, kept.data(), kept.size());
    g_alt_active.store(false);
    restore_signals();
    if (T.own_fd && T.in_fd >= 0) {
        ::close(T.in_fd);
        T.own_fd = false;
    }
    T.in_fd = T.out_fd = -1;
    T.input_closed = true;
    char drain[16];
    while (T.wake[0] >= 0 && ntk::sys_ops.read(T.wake[0], drain, sizeof drain) > 0) {
    }
    T.closing.store(false);
    g_sig_out_fd = g_sig_in_fd = -1;
}

void console_terminal_suspend() {
    if (!g_open.load()) return;
    std::lock_guard g(T.lock);
    set_below(last_drawn_row());
    write_out(std::string(g_restore, g_restore_len));
    write_out(T.alt_shown ? T.caps.rmcup : std::string(g_below, g_below_len.load()));
    if (T.have_saved) tcsetattr(T.in_fd, TCSANOW, &T.saved);
}

void console_terminal_resume() {
    if (!g_open.load()) return;
    {
        std::lock_guard g(T.lock);
        if (T.have_saved) {
            termios raw = raw_mode(T.saved);
            tcsetattr(T.in_fd, TCSANOW, &raw);
        }
        write_out(T.enter);
        if (T.alt_shown) write_out(T.caps.smcup);
        T.redraw = true;
        T.shown_cursor_visible = true;
        T.shown_cursor_row = T.shown_cursor_col = -1;
        int r, c;
        if (read_size(T.out_fd, r, c)) {
            T.term_rows = r;
            T.term_cols = c;
        }
    }
    std::lock_guard k(T.key_lock);
    ntk::key_decoder_reset(T.decoder, T.decoder.codepage);
}

void console_terminal_on_resize(void (*fn)(int rows, int cols)) { g_resize_hook.store(fn); }

unsigned long long console_terminal_bytes_written() {
    std::lock_guard g(T.lock);
    return T.written;
}
