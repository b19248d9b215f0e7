#include "telnet/emulation/pxt.h"

#include "telnet/emulation/handlers.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt_frame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string_view>

PxtState g_pxt;

namespace {

PxtState& P = g_pxt;

// ---- parameter stack -------------------------------------------------------

void stack_clear() {
    // Runs at ESC and again at '[', so a parameter that a handler left unread, such as the 2 of
    // ESC [ 2 J, can't be taken by the next sequence.
    P.stackCount = 0;
    P.digitSeen = false;
    P.value = 0;
}

// A value that would overflow stays at the largest one.
void stack_digit(uint8_t d) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    P.digitSeen = true;
    // The bound is tested before multiplying, so nothing overflows on the way: at 214748364 a 7
    // still gives 2147483647, while an 8 lowers the bound to 214748363 and yields kMax.
    P.value = P.value > (kMax - (d - '0')) / 10 ? kMax : P.value * 10 + (d - '0');
}

// Parameters past the stack's size are dropped.
void stack_push() {
    // An empty parameter is pushed as 0, because value is reset after every push: ESC [ ; 5 H
    // stacks a 0 and leaves 5 pending, which c_position turns into row 0, column 4.
    if (P.stackCount < kPxtStackSize) P.stack[P.stackCount++] = P.value;
    P.digitSeen = false;
    P.value = 0;
}

// The last number of a sequence has no ';' behind it and still sits in value, so the stack's
// readers come through here first. The push clears digitSeen; a second call adds nothing.
void push_pending() {
    if (P.digitSeen) stack_push();
}

// An empty stack yields 0, so a missing parameter and an explicit 0 look alike to the handlers.
int32_t stack_pop() {
    push_pending();
    return P.stackCount > 0 ? P.stack[--P.stackCount] : 0;
}

int stack_count() {
    push_pending();
    return P.stackCount;
}

// ESC [ A and ESC [ 0 A both move by one. The result is at least 1, since values are built from
// digits alone and saturate instead of wrapping negative.
int32_t pop_at_least_one() {
    const int32_t n = stack_pop();
    return n == 0 ? 1 : n;
}

// ---- cursor ----------------------------------------------------------------

struct Cursor {
    int row, column;
};

// screen_get_cursor writes the pending cells first.
Cursor cursor() {
    CursorPos p{};
    screen_get_cursor(&p);
    return {p.row, p.column};
}

void move_to(int row, int column) {
    row = std::clamp(row, P.firstRow, P.lastRow);
    column = std::clamp(column, P.firstColumn, P.lastColumn);
    CursorPos p{static_cast<uint16_t>(column), static_cast<uint16_t>(row)};
    screen_set_cursor(&p);
}

// ---- ground state ----------------------------------------------------------

// DEC-style line drawing on a PC console: corners and lines in red.
uint8_t line_glyph(uint8_t b) {
    switch (b) {
    case 'l': return 0xDA;
    case 'q': return 0xC4;
    case 'k': return 0xBF;
    case 'x': return 0xB3;
    case 'j': return 0xD9;
    case 'm': return 0xC0;
    default: return '.';   // w u v t n
    }
}

void line_drawing(uint8_t b) {
    if (!P.lineDrawing) {
        screen_put_char(b);
        return;
    }
    // A queued cell takes the attribute in force when it is queued, so the red one is set just for
    // this glyph and the old one put back for the text that follows. The bits are the ones SGR 31
    // sets; after an SGR 7 the bit of SGR 1 is added.
    const uint16_t saved = screen_get_attribute();
    uint16_t r = static_cast<uint16_t>((P.rendition & 0xFFF8) | 4 | 0x2000);
    if (P.reverseSeen) r |= 0x0100;
    screen_set_attribute(attribute_compose(r));
    screen_put_char(line_glyph(b));
    screen_set_attribute(saved);
}

void g_ignore(uint8_t) {}
void g_show(uint8_t b) { screen_put_char(b); }
void g_bell(uint8_t) {
    screen_flush();
    con_beep(1000, 80);
}
// Moves without erasing, and stops at column 0 instead of going back to the row above.
void g_backspace(uint8_t) {
    Cursor c = cursor();
    move_to(c.row, std::max(c.column - 1, 0));
}
// Without a further stop the cursor ends in the last column. On 80 columns a tab from 72 goes to
// the stop at 78, and the next one to 79.
void g_tab(uint8_t) {
    Cursor c = cursor();
    if (c.column >= P.lastColumn) return;
    int col = c.column + 1;
    while (col < P.lastColumn && !P.tabStops[col]) ++col;
    move_to(c.row, col);
}
// Line feed, vertical tab and form feed all land here. The column is kept, and the region scrolls
// only when the cursor stands on its bottom row. screen_scroll doesn't flush, so cursor() has to
// run before it.
void g_index(uint8_t) {
    Cursor c = cursor();
    if (c.row > P.scrollBottom) move_to(std::min(c.row + 1, P.lastRow), c.column);
    else if (c.row < P.scrollBottom) move_to(c.row + 1, c.column);
    else screen_scroll(P.scrollTop, P.scrollBottom, 1);
}
void g_return(uint8_t) {
    Cursor c = cursor();
    move_to(c.row, 0);
}
void g_substitute(uint8_t) { screen_put_char(0xA8); }
void g_escape(uint8_t) {
    stack_clear();
    P.state = PXT_ESCAPE;
}
void g_delete(uint8_t) { screen_delete_chars(1); }

using Handler = void (*)(uint8_t);

// Later assignments override earlier ones: everything starts as g_show, which also covers 0x80 and
// above. plain() compares entries with g_show and line_drawing, so a new handler for a printable
// byte takes that byte out of the fast path in pxt_output.
constexpr std::array<Handler, 256> make_ground() {
    std::array<Handler, 256> t{};
    for (auto& h : t) h = g_show;
    for (uint8_t b : {0x00, 0x05, 0x0E, 0x0F, 0x11, 0x13, 0x18}) t[b] = g_ignore;
    t[0x07] = g_bell;
    t[0x08] = g_backspace;
    t[0x09] = g_tab;
    t[0x0A] = t[0x0B] = t[0x0C] = g_index;
    t[0x0D] = g_return;
    t[0x1A] = g_substitute;
    t[0x1B] = g_escape;
    t[0x7F] = g_delete;
    for (uint8_t b : std::string_view("jklmnqtuvwx")) t[b] = line_drawing;
    return t;
}
constexpr std::array<Handler, 256> kGround = make_ground();

// ---- control sequences -----------------------------------------------------

// Rows of the scrolling region below and including the cursor's.
int region_rows_from(int row) { return P.scrollBottom - row + 1; }

void c_digit(uint8_t b) { stack_digit(b); }
void c_push(uint8_t) { stack_push(); }

// The count may be as large as the biggest int32_t; comparing it with the row first sends any
// excess to the top row.
void c_up(uint8_t) {
    const int32_t n = pop_at_least_one();
    Cursor c = cursor();
    move_to(n > c.row ? P.firstRow : c.row - n, c.column);
}
void c_down(uint8_t) {
    // Held in 64 bits because a saturated count plus the row would overflow an int.
    const int64_t n = pop_at_least_one();
    Cursor c = cursor();
    move_to(c.row + n > P.scrollBottom ? P.scrollBottom : static_cast<int>(c.row + n), c.column);
}
void c_right(uint8_t) {
    const int64_t n = pop_at_least_one();
    Cursor c = cursor();
    move_to(c.row, c.column + n > P.lastColumn ? P.lastColumn : static_cast<int>(c.column + n));
}
void c_left(uint8_t) {
    const int32_t n = pop_at_least_one();
    Cursor c = cursor();
    move_to(c.row, n > c.column ? 0 : c.column - n);
}
// Columns count from 1 on the wire and from 0 here, with 0 meaning the first as well: on 80
// columns 10 gives column 9 and 200 gives 79.
void c_column(uint8_t) {
    const int32_t n = stack_pop();
    Cursor c = cursor();
    move_to(c.row, std::min(n == 0 ? 0 : n - 1, P.lastColumn));
}
// The last parameter is the column, so one parameter alone is a column.
void c_position(uint8_t) {
    // Popping returns the parameters in reverse, hence the column first: ESC [ 5 ; 10 H goes to
    // row 4, column 9.
    const int32_t column = stack_pop();
    const int32_t row = stack_pop();
    move_to(std::min(row == 0 ? 0 : row - 1, P.lastRow), std::min(column == 0 ? 0 : column - 1, P.lastColumn));
}
// Parameters are not looked at: the erase runs from the cursor to the end of the screen, whatever
// number was sent.
void c_erase_display(uint8_t) { screen_erase_display(0); }
void c_erase_line(uint8_t) { screen_erase_line(0); }
// The count is cut to the rows from the cursor to the region's bottom: at row 20 of 25, nine lines
// become five. A negative count makes screen_scroll move the rows down; outside the region nothing
// happens.
void c_insert_lines(uint8_t) {
    const int32_t n = pop_at_least_one();
    Cursor c = cursor();
    if (c.row < P.scrollTop || c.row > P.scrollBottom) return;
    const int k = std::min<int64_t>(n, region_rows_from(c.row));
    screen_scroll(c.row, P.scrollBottom, -k);
    screen_clear_lines(c.row, k);
    move_to(c.row, 0);
}
// The rows below move up over the deleted ones and blanks come in at the region's bottom. The
// cursor row is the top of the scroll, so rows above it stay put.
void c_delete_lines(uint8_t) {
    const int32_t n = pop_at_least_one();
    Cursor c = cursor();
    if (c.row < P.scrollTop || c.row > P.scrollBottom) return;
    const int k = std::min<int64_t>(n, region_rows_from(c.row));
    screen_scroll(c.row, P.scrollBottom, k);
    move_to(c.row, 0);
}
void c_delete_char(uint8_t) { screen_delete_chars(1); }
// Scrolling more lines than the region holds leaves it blank all the same:
// the count is held to the region, so no count can keep the client busy.
void c_scroll_up(uint8_t) {
    // The cursor moves down while the count fits and the region scrolls only when it doesn't. On
    // 25 rows a count of 5 takes row 10 to row 15, but at row 22 it scrolls five lines and leaves
    // the cursor there.
    const int64_t n = pop_at_least_one();
    Cursor c = cursor();
    const int region = P.scrollBottom - P.scrollTop + 1;
    if (c.row > P.scrollBottom) move_to(static_cast<int>(std::min<int64_t>(c.row + n, P.lastRow)), c.column);
    else if (c.row + n > P.scrollBottom) screen_scroll(P.scrollTop, P.scrollBottom, static_cast<int>(std::min<int64_t>(n, region)));
    else move_to(static_cast<int>(c.row + n), c.column);
}
void c_scroll_down(uint8_t) {
    // A missing count stays 0 here. From row 5, a count of 3 moves the cursor to row 2, a count of
    // 5 reaches the top exactly and scrolls the region down five lines, and a count of 7 puts the
    // cursor in row 0 without scrolling.
    const int64_t n = stack_pop();
    Cursor c = cursor();
    const int64_t d = c.row - n;
    const int region = P.scrollBottom - P.scrollTop + 1;
    if (d > P.scrollTop) move_to(static_cast<int>(d), c.column);
    else if (d == P.scrollTop) screen_scroll(P.scrollTop, P.scrollBottom, -static_cast<int>(std::min<int64_t>(n, region)));
    else move_to(static_cast<int>(std::max<int64_t>(d, P.firstRow)), c.column);
}
// n spaces from the cursor. Past a screenful each further line of spaces
// only scrolls a blank line in: the count is reduced to what shows, with
// the cursor ending where all n would have left it.
void c_erase_chars(uint8_t) {
    int64_t n = stack_pop();
    const int64_t columns = P.lastColumn + 1;
    const int64_t screen = columns * (P.lastRow + 1);
    // On 80 by 25 a screenful is 2000, so 2085 becomes 2000 + 85 % 80 = 2005. Cutting whole rows
    // keeps the final column the same.
    if (n > screen) n = screen + (n - screen) % columns;
    for (int64_t i = 0; i < n; ++i) screen_put_char(' ');
}
void c_nothing(uint8_t) { stack_clear(); }

// Indexed by the last digit of SGR 30-37 and 40-47, giving the console's own colour numbers: 31 is
// red, 4. Yellow is 14, which includes the bright bit.
constexpr std::array<uint8_t, 8> kColours{0, 4, 2, 14, 1, 5, 3, 7};

// The attribute follows the rendition after each parameter; only the last
// one can show, so it is composed once, at the end. pxt_output holds the
// screen lock.
void c_rendition(uint8_t) {
    const int n = stack_count();
    if (n == 0) {
        P.rendition = attribute_default_held();
        P.reverseSeen = false;
    }
    const bool colour = !emu_host().noColor;
    const uint16_t reset = attribute_default_held();
    // In the order sent: the bottom of the stack first.
    for (int i = 0; i < n; ++i) {
        const int32_t p = P.stack[i];
        if (p >= 0 && p < kRenditionSteps) {
            // 0 and the rendition flags as the VT rows take them; 7 marks
            // reverse for the line-drawing characters, 0 clears the mark.
            P.rendition = vt_rendition_step(P.rendition, p, reset);
            P.reverseSeen = (P.reverseSeen && p != 0) || p == 7;
            continue;
        }
        switch (p) {
        case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
            if (colour) P.rendition = static_cast<uint16_t>((P.rendition & 0xFFF8) | kColours[p - 30] | 0x2000);
            break;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
            if (colour)
                P.rendition = static_cast<uint16_t>((P.rendition & 0xFF8F) | ((kColours[p - 40] * 16) & 0x70) | 0x4000);
            break;
        default: break;
        }
    }
    g_screen.attribute = attribute_compose_held(P.rendition);
    stack_clear();
}

// Makes an unsupported sequence visible as "^[" and its final byte; the parameters before it are
// dropped.
void c_unknown(uint8_t b) {
    stack_clear();
    screen_put_char('^');
    screen_put_char('[');
    screen_put_char(b);
}

constexpr std::array<Handler, 256> make_final() {
    std::array<Handler, 256> t{};
    for (auto& h : t) h = c_unknown;
    for (uint8_t d = '0'; d <= '9'; ++d) t[d] = c_digit;
    t[';'] = c_push;
    t['A'] = c_up;
    t['B'] = c_down;
    t['C'] = c_right;
    t['D'] = c_left;
    t['G'] = c_column;
    t['H'] = c_position;
    t['J'] = c_erase_display;
    t['K'] = c_erase_line;
    t['L'] = c_insert_lines;
    t['M'] = c_delete_lines;
    t['P'] = c_delete_char;
    t['S'] = c_scroll_up;
    t['T'] = c_scroll_down;
    t['X'] = c_erase_chars;
    t['h'] = t['l'] = c_nothing;
    t['m'] = c_rendition;
    return t;
}
constexpr std::array<Handler, 256> kFinal = make_final();

void escape(uint8_t b) {
    // Ground is the default outcome, set before the switch so that '[' and '(' can replace it. A
    // second ESC therefore shows '^' and does not open a new sequence.
    P.state = PXT_GROUND;
    switch (b) {
    case 0x1B: screen_put_char('^'); break;
    case '[':
        stack_clear();
        P.state = PXT_CSI;
        break;
    // With false, pxt_init returns before the keymap load and the screen erase; rendition and line
    // drawing keep their values too.
    case 'c': pxt_init(false); break;
    case '(': P.state = PXT_CHARSET; break;
    default:
        screen_put_char('^');
        screen_put_char(b);
        break;
    }
}

void sequence(uint8_t b) {
    kFinal[b](b);
    // Digits and ';' keep the sequence open, and any other byte ends it, known or not. This runs
    // after the handler, so a state set by a handler would be lost.
    if (!((b >= '0' && b <= '9') || b == ';')) P.state = PXT_GROUND;
}

// Exactly one byte is consumed; one that is neither 'B' nor '0' leaves the character set as it
// was.
void charset(uint8_t b) {
    if (b == 'B') P.lineDrawing = false;
    else if (b == '0') P.lineDrawing = true;
    P.state = PXT_GROUND;
}

void limits() {
    const EmulatorHost& h = emu_host();
    P.firstRow = 0;
    P.lastRow = (h.screenRows > 0 ? h.screenRows : 25) - 1;
    P.firstColumn = 0;
    P.lastColumn = screen_columns() - 1;
    P.scrollTop = 0;
    P.scrollBottom = P.lastRow;
}

void default_tabs() {
    for (int c = 8; c < P.lastColumn; c += 8) P.tabStops[c] = true;
}

// The bytes that ground state puts on the screen as they are: [0] with
// line drawing off, [1] with it on.
constexpr std::array<std::array<bool, 256>, 2> make_plain() {
    std::array<std::array<bool, 256>, 2> t{};
    for (int b = 0; b < 256; ++b) {
        t[1][b] = kGround[b] == g_show;
        t[0][b] = t[1][b] || kGround[b] == line_drawing;
    }
    return t;
}
constexpr std::array<std::array<bool, 256>, 2> kPlain = make_plain();

// A whole ESC [ ... final at bytes, read as the byte-at-a-time states would
// (digits and ";" onto the stack, then the final's handler); returns its
// length, or 0 when the block ends first or a byte of 0x80 and above meets
// UTF-8 host mode (the byte path then takes it).
int whole_sequence(const uint8_t* bytes, int count, bool utf8) {
    if (count < 3 || bytes[0] != 0x1B || bytes[1] != '[') return 0;
    // One pass, the parameters straight onto the stack as stack_push and
    // stack_digit put them; the stack's count, value and digit mark are
    // taken only with a final in this block (without one the byte path
    // reads the sequence again from ESC, which clears the stack).
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    int32_t value = 0;
    bool digitSeen = false;
    int depth = 0;
    int j = 2;
    for (; j < count; ++j) {
        const int d = bytes[j] - '0';
        if (d >= 0 && d <= 9) {
            digitSeen = true;
            value = value > (kMax - d) / 10 ? kMax : value * 10 + d;
        } else if (bytes[j] == ';') {
            if (depth < kPxtStackSize) P.stack[depth++] = value;
            digitSeen = false;
            value = 0;
        } else {
            break;
        }
    }
    if (j >= count || (utf8 && bytes[j] >= 0x80)) return 0;
    P.stackCount = depth;
    P.digitSeen = digitSeen;
    P.value = value;
    kFinal[bytes[j]](bytes[j]);
    return j + 1;
}

// UTF-8 host mode: one decoded character (or a replacement) acts as a
// byte shown in ground state would in the state it meets: no line
// drawing, and no byte of it is a control.
void utf8_char(void*, uint32_t u, int cell) {
    const int32_t state = P.state;
    P.state = PXT_GROUND;
    switch (state) {
    case PXT_ESCAPE: screen_put_char('^'); break;
    case PXT_CSI:
        stack_clear();
        screen_put_char('^');
        screen_put_char('[');
        break;
    case PXT_CHARSET: return;
    default: break;
    }
    screen_put_point(u, cell);
}

}  // namespace

void pxt_resize() {
    // pxt_output calls this with the lock already held, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    limits();
    default_tabs();
}

void pxt_init(bool keymap) {
    P.state = PXT_GROUND;
    P.utf8 = Utf8Decoder{};
    // A 132-column mode left by another row ends with it.
    screen_set_wide(false);
    limits();
    default_tabs();
    // Text that exactly fills a row moves the cursor to the next row in the same flush, instead of
    // leaving the wrap due.
    g_screen.wrapAtMargin = true;
    emu_host().autoWrap = 1;
    if (!keymap) return;
    // Cleared before the attempt, so pxt_key does not consult an earlier keymap when there is no
    // configuration file or the load fails.
    keymapLoaded = 0;
    if (emu_host().configFileName[0]) {
        const int rc = load_keymap("[PXT KEYMAP]\n");
        if (rc == -1) message_box("Error: Cannot open configuration file.", 1, 0);
        if (rc == -2) message_box("Error: Country keyboard is not specified.\n", 1, 0);
        if (rc == 0) keymapLoaded = 1;
    }
    screen_erase_display(2);
    // Cleared last; while it is set, each pxt_output call would run the whole start-up again and
    // erase the screen.
    emu_host().emulatorRestart = 0;
}

int pxt_output(const uint8_t* bytes, int count) {
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    if (emu_host().emulatorRestart) pxt_init(true);
    // A window resize changes the size under us: take the new limits.
    else if ((emu_host().screenRows > 0 && P.lastRow != emu_host().screenRows - 1) ||
             P.lastColumn != screen_columns() - 1)
        pxt_resize();
    const EmulatorHost& h = emu_host();
    const bool utf8 = h.utf8Host;
    const bool logOn = h.logOn;  // switched between blocks, never inside one
    if (!utf8) P.utf8 = Utf8Decoder{};
    const bool runs = utf8 && !logOn && con_points_shown();
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (runs && b >= 0xC2 && P.state == PXT_GROUND && !utf8_host_pending(P.utf8)) {
            // Whole characters a run at a time; the rest one byte at a time below.
            uint8_t last = 0;
            if (const int n = screen_put_utf8_held(bytes + i, count - i, &last)) {
                i += n - 1;
                continue;
            }
        }
        if (utf8 && (b >= 0x80 || utf8_host_pending(P.utf8))) {
            if (utf8_host_byte(P.utf8, b, utf8_char, nullptr) == 0) --i;
            continue;
        }
        if (P.state == PXT_GROUND) {
            // In UTF-8 host mode nothing of 0x80 and above is a byte of its own.
            const std::array<bool, 256>& shown = kPlain[P.lineDrawing ? 1 : 0];
            const int limit = utf8 ? 0x80 : 0x100;
            if (shown[b] && b < limit) {
                // A run of plain bytes goes to the screen in one call; its
                // printable ASCII (no line drawing) the screen layer takes
                // a block at a time.
                int end = i + 1;
                if (!P.lineDrawing && b >= 0x20 && b < 0x7F) {
                    end = i + screen_put_mapped_held(nullptr, bytes + i, count - i);
                } else {
                    while (end < count && shown[bytes[end]] && bytes[end] < limit) ++end;
                    screen_put_string_held(bytes + i, end - i);
                }
                if (logOn)
                    for (int k = i; k < end; ++k) h.log(bytes[k]);
                i = end - 1;
                continue;
            }
            if (!logOn) {
                if (const int n = whole_sequence(bytes + i, count - i, utf8)) {
                    i += n - 1;
                    continue;
                }
            }
        }
        if (logOn) h.log(b);
        switch (P.state) {
        case PXT_ESCAPE: escape(b); break;
        case PXT_CSI: sequence(b); break;
        case PXT_CHARSET: charset(b); break;
        default: kGround[b](b); break;
        }
    }
    screen_flush();
    return count;
}

namespace {

void send(std::string_view s) {
    emu_host().send(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()), HOST_SEND_USER);
}

// "ESC [ nnn q" for function key number n (1-48) and the editing keys.
void send_q(int n) {
    // Three digits with leading zeros: 1 is sent as ESC [ 001 q and 146 as ESC [ 146 q. The length
    // of 6 keeps the array's spare zero bytes out of the data.
    char text[8] = {'\033', '[', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                    static_cast<char>('0' + n % 10), 'q'};
    send(std::string_view(text, 6));
}

// Number of a function key (F1-F12 in each shift plane), or 0.
int function_number(uint8_t scan) {
    struct Row {
        uint8_t first, f11, f12;
        int base;
    };
    // F1-F10 have consecutive scan codes in a plane while F11 and F12 lie apart. Scan 0x56 is in
    // the row starting at 0x54 with base 12, so it is 12 + 2 + 1 = 15.
    static constexpr Row kRows[] = {
        {0x3B, 0x85, 0x86, 0}, {0x54, 0x87, 0x88, 12}, {0x5E, 0x89, 0x8A, 24}, {0x68, 0x8B, 0x8C, 36}};
    for (const Row& r : kRows) {
        if (scan >= r.first && scan < r.first + 10) return r.base + scan - r.first + 1;
        if (scan == r.f11) return r.base + 11;
        if (scan == r.f12) return r.base + 12;
    }
    return 0;
}

// Function keys are tried first, then the editing keys; a scan code found in neither sends
// nothing.
int extended_key(const KeyEvent* e) {
    const uint8_t scan = e->scan;
    if (int n = function_number(scan)) {
        send_q(n);
        return 0;
    }
    switch (scan) {
    case 0x48: send("\033[A"); break;
    case 0x50: send("\033[B"); break;
    case 0x4D: send("\033[C"); break;
    case 0x4B: send("\033[D"); break;
    case 0x47: send("\033[H"); break;
    case 0x4F: send_q(146); break;
    case 0x49: send_q(150); break;
    case 0x51: send_q(154); break;
    case 0x52: send_q(139); break;
    case 0x53: send("\033[P"); break;
    case 0x75: send_q(142); break;
    case 0x77: send_q(144); break;
    case 0x91: send_q(151); break;
    case 0x92: send_q(140); break;
    case 0x95: send_q(155); break;
    case 0x9F: send_q(148); break;
    case 0x0F:
        if (e->character != 0) send("\t");
        else send("\033[Z");
        break;
    case 0x0E: {
        const uint8_t b = e->character;
        emu_host().send(&b, 1, HOST_SEND_USER);
        break;
    }
    case 0xE0: send("\r"); break;
    case 0x00:
        if (e->shiftState == 0x0400) send_q(114);   // right Ctrl alone
        break;
    default: break;
    }
    return 0;
}

}  // namespace

int pxt_key(const KeyEvent* event) {
    // The keymap goes first, so a user's assignment wins over the built-in sequences; a key it
    // handled is finished.
    if (keymapLoaded && keymap_lookup(event)) return 0;
    if ((event->status & KEY_STATUS_EXTENDED) && (event->character == 0 || event->character == 0xE0))
        return extended_key(event);
    // 0xE0 together with a scan code is left out of the conversion and goes out below as a single
    // byte.
    if (event->character >= 0x80 && emu_host().utf8Host && !(event->character == 0xE0 && event->scan != 0)) {
        // UTF-8 host mode: a character of the code page goes out as UTF-8.
        uint8_t out[4];
        const size_t n = utf8_from_console(event->character, emu_console_codepage(), out);
        emu_host().send(out, static_cast<int>(n), HOST_SEND_USER);
        return 0;
    }
    // A zero character, as from a key without text, must not reach the host as a NUL byte.
    if (event->character != 0) emu_host().send(&event->character, 1, HOST_SEND_USER);
    return 0;
}

int pxt_keyboard(const KeyEvent* key) { return pxt_key(key); }
