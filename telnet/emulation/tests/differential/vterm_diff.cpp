/*
 * Plays one random stream of terminal tokens to two emulators and reports the first place where
 * they disagree. A Runner resets both sides, then repeatedly reads the live cursor, lets token()
 * choose the next piece, and feeds the two byte strings it built, one per emulator. The cursors
 * are compared after each token and the cells once at the end. The emulator under test lives in
 * process-wide globals (g_screen, g_host, g_memory_console), so a new Runner wipes the state of an
 * earlier one and two must not be in use together. Model mirrors the modes and margins sent so
 * far; token() must update it whenever it sends a change, because later guards rely on it.
 * minimise() replays recorded tokens without choosing again.
 */
#include "telnet/emulation/tests/differential/vterm_diff.h"

#include "platform/console_memory.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"
#include "telnet/emulation/vt100.h"
#include "telnet/emulation/vt220.h"

#include <vterm.h>

#include <cstdio>
#include <memory>

namespace vdiff {

// The state moves on by a fixed step per call and the mixing works on a copy, so the n-th number
// depends only on the seed and n. The same seed therefore gives the same stream again.
uint32_t SeededChoices::next(uint32_t bound) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // A bound of 0 would divide by zero, so it yields 0; the state has already advanced by then.
    return bound ? static_cast<uint32_t>(z % bound) : 0;
}

// A bound of 0 or 1 leaves one possible answer and uses up no input. Once the input has run out,
// the missing bytes count as 0, so a token begun on the last byte can still be finished.
uint32_t ByteChoices::next(uint32_t bound) {
    if (bound <= 1) return 0;
    uint32_t v = pos_ < size_ ? data_[pos_++] : 0;
    // One byte cannot reach every value above 256, so a second one is added as the low half. With
    // bound 1000, the bytes 01 2C give 0x012C = 300.
    if (bound > 256) v = v << 8 | (pos_ < size_ ? data_[pos_++] : 0);
    return v % bound;
}

// A backslash is doubled so that a typed \e in the text cannot be taken for ESC. The bytes 1B 5B
// 41 become \e[A, and 9B becomes \x9B.
std::string escaped(const std::string& bytes) {
    std::string out;
    // The unsigned type matters: as a negative char, 0x9B would be printed with its sign extended
    // and overrun the two hex digits.
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// What the stream builder knows beyond the two emulators' cursors: the
// modes and region both were given, and what ESC 7 saved.
struct Model {
    Row row = Row::vt220;
    int rows = 24, columns = 80;
    // Zero-based and inclusive, while DECSTBM carries one-based numbers.
    int top = 0, bottom = 23;
    // Under vt100 insert stays false even after IRM is sent, because that row's reference never
    // enters insert mode.
    bool origin = false, autowrap = true, insert = false;
    int savedRow = 0;
    // No ESC 8 is sent until saved is true. A restore leaves these values in place, so several ESC
    // 8 may follow one ESC 7.
    bool saved = false, savedOrigin = false, savedAutowrap = true, savedInsert = false;
    bool bareAttribute = false;  // since ESC 8, the attribute word has no rendition flags
};

// The emulator under test: its cursor, wrap flag and cells.
struct Subject {
    int row, col;
    bool pendingWrap;
};

// Sampled before a token is built, for the guards, and again after it is fed, for the comparison.
Subject subject_state() {
    // The flag outlives a move away from the last column; only there does
    // it mean a wrap is pending.
    const int col = g_memory_console.cursorCol;
    return {g_memory_console.cursorRow, col, g_screen.pendingWrap && col == g_memory_console.columns - 1};
}

using OutputFn = int (*)(const uint8_t*, int);

OutputFn subject_output(Row row) {
    switch (row) {
    case Row::ansi: return ansi_output;
    case Row::vt100: return vt100_output;
    default: return vt220_output;
    }
}

bool colour_display(Row row) { return row == Row::ansi; }

// Puts the globals back to a fixed start, so that a replay begins on the same screen as the run
// that recorded its tokens.
void subject_install(Row row, int rows, int columns) {
    recording_host_install();
    memory_console_install(rows, columns);
    RecordingHost& h = g_host;
    h.screenRows = rows;
    h.screenColumns = columns;
    h.emulatorIndex = row == Row::ansi ? EMU_ANSI : row == Row::vt100 ? EMU_VT100 : EMU_VT220;
    // Monochrome for vt220 and vt100, so that the attribute names the rendition; the
    // ansi row always has a colour display.
    h.terminalModes = colour_display(row) ? uint32_t{MODE_COLOR_DISPLAY} : 0u;
    h.underlineColor = 1;
    std::snprintf(h.printerName, sizeof h.printerName, "/dev/null");
    // The same value that expected_cell gives for an empty cell, 0x07.
    g_screen.attribute = 7;
    g_screen.colorFore = g_screen.colorBack = g_screen.colorBold = g_screen.colorUnderline = 0xFF;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_autoprint_row = nullptr;
    screen_init();
    printer_reset();
    vt220_state_clear();
    vt100_state_clear();
    keymap_release();
    subject_output(row)(nullptr, 0);
}

// Freeing the VTerm also frees its state and screen layers, so Runner keeps the screen as a plain
// pointer and does not release it.
struct VTermDeleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// A row step the two emulators take alike: both move down one row, or
// both scroll the whole screen. Wrapping scrolls the whole screen and
// never the region, so a wrap on the region's bottom row (or below a
// region that does not reach the last row) would differ.
bool wrap_agrees(const Model& m, int row) {
    // With 24 rows and a region of rows 5 to 23, a wrap on row 23 is refused: one side would
    // scroll all rows, the other only the region.
    if (row == m.rows - 1) return m.top == 0 && m.bottom == m.rows - 1;
    // With a region of rows 0 to 9, a wrap on row 9 is refused, while one on row 12 just steps to
    // row 13 on both sides.
    return row != m.bottom;
}

// On the last row the screen scrolls under the cursor, so the row number stays. Meant to be asked
// only after wrap_agrees has said yes.
int row_after_wrap(const Model& m, int row) { return row == m.rows - 1 ? row : row + 1; }

}  // namespace

// Runner does not read this table. Its guards quote the names in comments, so a row and its guard
// have to be changed together.
const Difference kDifferences[] = {
    {"wrap scrolls the whole screen",
     "wrapping at the right margin scrolls the whole screen, never the region: text stops before a wrap "
     "on the region's bottom row or below a region that does not reach the last row"},
    {"ansi wraps at once", "the ansi row moves to the next line as soon as the last column is written; "
                           "libvterm is given CR LF after text that ends there"},
    {"ansi ED homes", "ED in the ansi row also homes the cursor; libvterm is given CUP, and ED is left out "
                      "in origin mode with a region below the top row"},
    {"inserted blank keeps the cell's attribute",
     "ICH's blank keeps the attribute of the cell it replaces; ICH is left out unless that cell has the "
     "default attribute"},
    {"erased cells", "erase, scroll and delete fill with blanks of the default attribute; libvterm's empty "
                     "cells are compared as such blanks"},
    {"underlined space", "on a colour display an underlined space is shown as \"_\""},
    {"IL/DL go to column 0", "IL and DL inside the region end in column 0, and with a parameter 0 move no "
                             "line; libvterm is given CR (and no IL/DL for 0)"},
    {"DECOM set homes to row 0", "setting origin mode moves the cursor to (0, 0): left out unless the "
                                 "region starts at the top row"},
    {"DECOM reset", "resetting origin mode also resets the region and keeps the cursor; libvterm is given "
                    "the region reset and the cursor's position"},
    {"DECSC saves the mode word", "ESC 8 restores the whole mode word (insert, wrap, origin); libvterm is "
                                  "given those modes before its ESC 8"},
    {"CUU/CUD stop at the margins", "from inside the region CUU and CUD stop at its top and bottom margins "
                                    "(as DEC terminals do; libvterm goes on to the screen's edge): moves that "
                                    "would cross a margin are left out"},
    {"ICH/DCH outside the region", "ICH and DCH act on the cursor row also outside the region (libvterm "
                                   "ignores them there): sent only with the cursor inside the region"},
    {"ESC 8 in origin mode", "ESC 8 puts the cursor back where ESC 7 found it, also outside the region "
                             "in origin mode (libvterm keeps it inside): left out in that case"},
    {"ESC 8 restores the attribute's low byte", "after ESC 8 the attribute word carries no rendition "
                                                "flags until the next SGR, so a colour display shows an "
                                                "underlined space as a space: text there has no spaces"},
    {"wrap dropped by LF, IND, RI, EL and ECH",
     "a wrap pending at the last column is dropped by LF, IND, RI, EL 0 and ECH as by every cursor movement "
     "(DEC STD 070's Last Column Flag); libvterm keeps it, so it is given CUF, which drops it there"},
    {"DECAWM with a wrap pending", "a wrap pending when DECAWM changes is not taken once auto wrap is off "
                                   "(libvterm still takes it): DECAWM is left out while a wrap is pending"},
    {"vt100 records insert mode only", "the vt100 row records IRM but never inserts: libvterm is given "
                                       "IRM reset instead"},
    {"DECSTBM forms", "DECSTBM without parameters, with one, or with a bottom not below the top keeps the "
                      "region: only two-parameter forms with top < bottom (and 0;0) are sent"},
};

// Needed because the header declares the array without a size, so its users cannot work out the
// count themselves.
const size_t kDifferenceCount = sizeof kDifferences / sizeof kDifferences[0];

namespace {

// Good for one run or one replay: the model, the collected stream and both emulators carry on from
// token to token and are set up only in the constructor.
class Runner {
public:
    Runner(Row row, int rows, int columns, Choices* choices) : choices_(choices) {
        m_.row = row;
        m_.rows = rows;
        m_.columns = columns;
        m_.top = 0;
        m_.bottom = rows - 1;
        subject_install(row, rows, columns);
        vt_.reset(vterm_new(rows, columns));
        // Takes input as single bytes; the text tokens stay within 0x20 to 0x7E.
        vterm_set_utf8(vt_.get(), 0);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }

    // Stops at the first cursor mismatch, at maxTokens, or when the choices run out. Since a
    // seeded source is never exhausted, maxTokens is what ends its streams.
    Result run(int maxTokens) {
        Result r;
        for (int t = 0; t < maxTokens && !choices_->exhausted(); ++t) {
            subj_.clear();
            ref_.clear();
            token();
            // A guard may have left the token out. It still counts towards maxTokens but is not
            // recorded, so a stream can be shorter than the limit.
            if (subj_.empty() && ref_.empty()) continue;
            // Recorded before it is fed, so the token that causes a mismatch is the last one in
            // the result.
            r.tokens.push_back({subj_, ref_});
            if (!step(r)) break;
        }
        finish(r);
        return r;
    }

    // Does not call token(), so the model's modes and region keep their initial values. That is
    // enough here, since the comparisons use only the row kind and the screen size.
    Result replay(const std::vector<Token>& tokens) {
        Result r;
        for (const Token& t : tokens) {
            subj_ = t.subject;
            ref_ = t.reference;
            r.tokens.push_back(t);
            if (!step(r)) break;
        }
        finish(r);
        return r;
    }

private:
    // Each call may use up input, so adding, removing or reordering picks changes what an existing
    // seed or fuzz input produces.
    uint32_t pick(uint32_t bound) { return choices_ ? choices_->next(bound) : 0; }

    bool step(Result& r) {
        stream_ += subj_;
        subject(subj_);
        reference(ref_);
        r.difference = compare_cursor();
        r.equal = r.difference.empty();
        return r.equal;
    }

    // Cells are compared only if the cursors agreed throughout, so a cursor message is not
    // overwritten. An empty stream still compares the two blank screens.
    void finish(Result& r) {
        if (r.equal) {
            r.difference = compare_cells();
            r.equal = r.difference.empty();
        }
        r.stream = escaped(stream_);
    }

    void subject(const std::string& bytes) {
        if (!bytes.empty())
            subject_output(m_.row)(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    void reference(const std::string& bytes) {
        if (bytes.empty()) return;
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
    // Both emulators get the same bytes.
    void both(const std::string& bytes) {
        // Only collects bytes; nothing reaches an emulator until step().
        subj_ += bytes;
        ref_ += bytes;
    }

    static std::string csi(const std::string& body) { return "\x1b[" + body; }
    std::string number(uint32_t bound) { return std::to_string(pick(bound)); }

    // Expects subj_ and ref_ to be empty. Of the 24 numbers, 0 to 3 choose text and 21 to 23 fall
    // through to SGR, so these two come up more often than the rest. The state s is the one before
    // the token, which is what the guards and drop_pending_wrap need.
    void token() {
        const Subject s = subject_state();
        const int W = m_.columns;
        switch (pick(24)) {
        case 0: case 1: case 2: case 3: text(s); break;
        case 4: both("\r"); break;
        case 5:
            // LF keeps the column, so if a wrap was pending libvterm is still in the last column
            // when the extra CUF arrives.
            both("\n");
            drop_pending_wrap(s);
            break;
        case 6: both("\b"); break;
        case 7: both("\t"); break;
        // Parameters run from 0 to two beyond the last row or column, so zero and off-screen
        // positions are covered as well as omitted ones.
        case 8: {  // CUP / HVP
            const char* final = pick(2) ? "H" : "f";
            switch (pick(4)) {
            case 0: both(csi(final)); break;
            case 1: both(csi(number(m_.rows + 3) + final)); break;
            case 2: both(csi(";" + number(W + 3) + final)); break;
            default: both(csi(number(m_.rows + 3) + ";" + number(W + 3) + final)); break;
            }
            break;
        }
        case 9: {  // CUU CUD CUF CUB
            static constexpr char kFinal[] = "ABCD";
            const char f = kFinal[pick(4)];
            // One time in four the parameter is omitted, marked by -1; both an omitted one and 0
            // move by one.
            const int n = pick(4) ? static_cast<int>(pick(f == 'C' || f == 'D' ? W + 4 : m_.rows + 4)) : -1;
            // "CUU/CUD stop at the margins"
            const int rowsMoved = n <= 0 ? 1 : n;
            const bool inRegion = s.row >= m_.top && s.row <= m_.bottom;
            // With a region of rows 5 to 15 and the cursor on row 7, CUU 3 would reach row 4 and
            // is left out, while CUU 2 stops on row 5 and is sent. A margin on the screen's edge
            // needs no guard, as both sides stop there.
            if (inRegion && ((f == 'A' && s.row - rowsMoved < m_.top && m_.top > 0) ||
                             (f == 'B' && s.row + rowsMoved > m_.bottom && m_.bottom < m_.rows - 1)))
                break;
            both(csi((n < 0 ? "" : std::to_string(n)) + f));
            break;
        }
        case 10: {  // ED / EL
            const bool ed = pick(2);
            const std::string p = pick(4) == 0 ? "" : std::to_string(pick(3));
            if (!ed) {
                both(csi(p + "K"));
                // Only erasing to the end of the line, with 0 or no parameter, gets the extra CUF.
                if (p.empty() || p == "0") drop_pending_wrap(s);
            } else if (m_.row != Row::ansi) {
                both(csi(p + "J"));
            } else if (!m_.origin || m_.top == 0) {
                // "ansi ED homes"
                subj_ += csi(p + "J");
                // In origin mode CUP homes to the region's top row, which equals row 0 only when
                // the region starts there; hence the condition on this branch.
                ref_ += csi(p + "J") + csi("H");
            }
            break;
        }
        case 11: {  // IL / DL
            const char f = pick(2) ? 'L' : 'M';
            const uint32_t form = pick(6);
            // "IL/DL go to column 0"
            const bool inRegion = s.row >= m_.top && s.row <= m_.bottom;
            // Outside the region the column is left alone, so no CR is added there.
            const std::string cr = inRegion ? "\r" : "";
            if (form == 0) {
                both(csi(std::string(1, f)));
                ref_ += cr;
            } else if (form == 1) {
                subj_ += csi(std::string("0") + f);
                ref_ += cr;
            } else {
                both(csi(std::to_string(1 + pick(m_.rows + 2)) + f));
                ref_ += cr;
            }
            break;
        }
        case 12: {  // ICH / DCH / ECH
            const uint32_t which = pick(3);
            const std::string p = pick(5) == 0 ? "" : std::to_string(pick(W + 4));
            // "ICH/DCH outside the region"
            const bool inRegion = s.row >= m_.top && s.row <= m_.bottom;
            if (which == 0) {
                // "inserted blank keeps the cell's attribute"
                if (inRegion && memory_console_attr(s.row, s.col) == 0x07) both(csi(p + "@"));
            } else if (which == 1) {
                if (inRegion) both(csi(p + "P"));
            } else {
                // ECH draws its own count from 1 to W + 4 and does not use p, so a zero or omitted
                // count is not sent.
                both(csi(std::to_string(1 + pick(W + 4)) + "X"));
                drop_pending_wrap(s);
            }
            break;
        }
        case 13: {  // DECSTBM ("DECSTBM forms")
            if (pick(6) == 0) {
                both(csi("0;0r"));
                m_.top = 0;
                m_.bottom = m_.rows - 1;
            } else {
                // With 24 rows and t = 5, b falls between 6 and 23, and the bytes run from 6;7r to
                // 6;24r. The top stays above the bottom as long as the screen has at least two
                // rows.
                const int t = static_cast<int>(pick(static_cast<uint32_t>(m_.rows - 1)));
                const int b = t + 1 + static_cast<int>(pick(static_cast<uint32_t>(m_.rows - 1 - t)));
                both(csi(std::to_string(t + 1) + ";" + std::to_string(b + 1) + "r"));
                m_.top = t;
                m_.bottom = b;
            }
            break;
        }
        case 14: {
            // The literals are split because D and E are hex digits and would otherwise become
            // part of the \x1b escape.
            static const char* const kEsc[] = {"\x1b" "D", "\x1b" "M", "\x1b" "E"};
            const int which = static_cast<int>(pick(3));
            both(kEsc[which]);
            if (which != 2) drop_pending_wrap(s);  // NEL returns to column 0 anyway
            break;
        }
        case 15:  // DECSC
            both("\x1b" "7");
            m_.saved = true;
            m_.savedRow = s.row;
            m_.savedOrigin = m_.origin;
            m_.savedAutowrap = m_.autowrap;
            m_.savedInsert = m_.insert;
            break;
        case 16:  // DECRC ("DECSC saves the mode word")
            // "ESC 8 in origin mode"
            if (!m_.saved || (m_.savedOrigin && (m_.savedRow < m_.top || m_.savedRow > m_.bottom))) break;
            subj_ += "\x1b" "8";
            // ESC 8 has to come last: changing origin mode moves libvterm's cursor, and the
            // restore then puts it back.
            ref_ += csi(m_.savedInsert && m_.row != Row::vt100 ? "4h" : "4l") + csi(m_.savedAutowrap ? "?7h" : "?7l") +
                    csi(m_.savedOrigin ? "?6h" : "?6l") + "\x1b" "8";
            // The region is not part of what ESC 7 saved, so top and bottom stay as they are.
            m_.origin = m_.savedOrigin;
            m_.autowrap = m_.savedAutowrap;
            m_.bareAttribute = true;
            m_.insert = m_.savedInsert;
            break;
        case 17:  // HTS / TBC
            switch (pick(4)) {
            case 0: both("\x1bH"); break;
            case 1: both(csi("g")); break;
            case 2: both(csi("0g")); break;
            default: both(csi("3g")); break;
            }
            break;
        case 18:  // DECAWM ("DECAWM with a wrap pending")
            if (s.pendingWrap) break;
            m_.autowrap = pick(3) != 0;
            both(csi(m_.autowrap ? "?7h" : "?7l"));
            break;
        case 19:  // DECOM
            if (pick(2)) {
                // "DECOM set homes to row 0"
                if (m_.top != 0) break;
                both(csi("?6h"));
                m_.origin = true;
            } else {
                // "DECOM reset"
                if (s.pendingWrap) break;
                subj_ += csi("?6l");
                // Resetting the mode and the region both move libvterm's cursor, so the CUP comes
                // last, when it counts from the screen's top. A cursor at (4,9) gives 5;10H. CUP
                // would also drop a pending wrap, so the token is left out when there is one.
                ref_ += csi("?6l") + csi("r") + csi(std::to_string(s.row + 1) + ";" + std::to_string(s.col + 1) + "H");
                m_.origin = false;
                m_.top = 0;
                m_.bottom = m_.rows - 1;
            }
            break;
        case 20: {  // IRM
            const bool on = pick(2);
            subj_ += csi(on ? "4h" : "4l");
            if (m_.row == Row::vt100) {
                // "vt100 records insert mode only"
                ref_ += csi("4l");
            } else {
                ref_ += csi(on ? "4h" : "4l");
                m_.insert = on;
            }
            break;
        }
        default: {  // SGR
            static constexpr int kSgr[] = {0, 1, 4, 5, 7};
            m_.bareAttribute = false;
            // From none to three values: none gives ESC [ m, a reset, and two may give ESC [ 1;7m.
            // No colours are chosen, which expected_cell relies on.
            const uint32_t n = pick(4);
            std::string body;
            for (uint32_t i = 0; i < n; ++i) {
                if (i) body += ";";
                const int v = kSgr[pick(5)];
                body += std::to_string(v);
            }
            both(csi(body + "m"));
            break;
        }
        }
    }

    // "wrap dropped by LF, IND, RI, EL and ECH": CUF in the last column
    // drops libvterm's pending wrap and moves nothing.
    void drop_pending_wrap(const Subject& s) {
        if (s.pendingWrap) ref_ += csi("C");
    }

    // A run of printable characters, cut before the first character whose
    // wrap the two emulators would take differently.
    void text(const Subject& s) {
        const int W = m_.columns;
        // One run in four may be up to two lines long so that wrapping is exercised; the others
        // have at most 12 characters.
        const uint32_t length = 1 + pick(pick(4) == 0 ? static_cast<uint32_t>(2 * W) : 12u);
        // Local copies are stepped ahead of the emulators, which see nothing until the whole run
        // is built.
        int row = s.row, col = s.col;
        bool pending = s.pendingWrap;
        std::string run;
        bool endsAtMargin = false;
        for (uint32_t i = 0; i < length; ++i) {
            endsAtMargin = false;
            // This character takes the wrap left by the one before: from (3,79) on 80 columns it
            // lands at (4,0) and leaves the cursor at column 1.
            if (m_.autowrap && pending) {
                // "wrap scrolls the whole screen"
                if (!wrap_agrees(m_, row)) break;
                row = row_after_wrap(m_, row);
                col = 0;
                pending = false;
            }
            const bool lastColumn = col == W - 1;
            if (m_.autowrap && lastColumn && m_.row == Row::ansi) {
                // "ansi wraps at once"
                if (!wrap_agrees(m_, row)) break;
                row = row_after_wrap(m_, row);
                col = 0;
                endsAtMargin = true;
            } else if (lastColumn) {
                // The cursor stays in the last column. With auto wrap off nothing is pending, and
                // further characters overwrite that cell.
                pending = m_.autowrap;
            } else {
                ++col;
            }
            char ch = static_cast<char>(0x20 + pick(0x5F));
            // "ESC 8 restores the attribute's low byte"
            if (ch == ' ' && m_.bareAttribute && colour_display(m_.row)) ch = '.';
            run += ch;
        }
        // If the very first character was refused the run is empty, and run() skips the token.
        subj_ += run;
        ref_ += run;
        // Only needed at the end of a run; in the middle, libvterm wraps by itself when the next
        // character comes.
        if (endsAtMargin) ref_ += "\r\n";
    }

    std::string compare_cursor() {
        const Subject s = subject_state();
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        if (pos.row == s.row && pos.col == s.col) return {};
        char buf[160];
        std::snprintf(buf, sizeof buf, "cursor: emulator (%d,%d), libvterm (%d,%d) after the token \"%s\"", s.row,
                      s.col, pos.row, pos.col, escaped(subj_).c_str());
        return buf;
    }

    // The cell libvterm shows, in this emulator's terms.
    void expected_cell(int r, int c, uint8_t& ch, uint8_t& attr) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // Returns before the rendition is read, so attributes libvterm keeps on an empty cell play
        // no part.
        if (cell.chars[0] == 0) {
            // "erased cells"
            ch = ' ';
            attr = 0x07;
            return;
        }
        ch = cell.chars[0] < 0x80 ? static_cast<uint8_t>(cell.chars[0]) : '?';
        const bool bold = cell.attrs.bold, underline = cell.attrs.underline != 0;
        const bool blink = cell.attrs.blink, reverse = cell.attrs.reverse;
        if (colour_display(m_.row)) {
            // attribute_compose without explicit colours: white on black,
            // underline in underlineColor, bold as intensity.
            uint8_t fore = underline ? static_cast<uint8_t>(g_host.underlineColor) : 7, back = 0;
            // Reverse swaps the two halves of the byte: plain text is 0x07, reversed 0x70, and
            // reversed with underline 0x10 when underlineColor is 1.
            attr = static_cast<uint8_t>(reverse ? back + fore * 16 : fore + back * 16);
            if (bold) attr |= 0x08;
            if (underline && ch == ' ') ch = '_';  // "underlined space"
        } else if (reverse) {
            // Reverse hides underline here, so only bold makes a difference.
            attr = bold ? 0x1F : 0x10;
        } else if (bold) {
            attr = underline ? 0x09 : 0x0F;
        } else {
            attr = underline ? 0x01 : 0x07;
        }
        if (blink) attr |= 0x80;
    }

    std::string compare_cells() {
        for (int r = 0; r < m_.rows; ++r)
            for (int c = 0; c < m_.columns; ++c) {
                uint8_t ch, attr;
                expected_cell(r, c, ch, attr);
                // Each cell is a character byte followed by its attribute byte. On 80 columns,
                // cell (1,2) starts at (80 + 2) * 2 = 164.
                const size_t i = static_cast<size_t>(r * m_.columns + c) * 2;
                const uint8_t gotCh = g_memory_console.cells[i], gotAttr = g_memory_console.cells[i + 1];
                if (gotCh == ch && gotAttr == attr) continue;
                char buf[200];
                std::snprintf(buf, sizeof buf,
                              "cell (%d,%d): emulator '%c' %02X, libvterm '%c' %02X\n  emulator row: |%s|", r, c,
                              gotCh, gotAttr, ch, attr, memory_console_row_text(r).c_str());
                return buf;
            }
        return {};
    }

    // Not owned, and null during a replay.
    Choices* choices_;
    Model m_;
    std::unique_ptr<VTerm, VTermDeleter> vt_;
    VTermScreen* screen_ = nullptr;
    // subj_ and ref_ hold the current token only; stream_ gathers all bytes the emulator under
    // test was fed.
    std::string subj_, ref_, stream_;
};

}  // namespace

Result run_stream(Row row, int rows, int columns, Choices& choices, int maxTokens) {
    Runner runner(row, rows, columns, &choices);
    return runner.run(maxTokens);
}

Result replay(Row row, int rows, int columns, const std::vector<Token>& tokens) {
    Runner runner(row, rows, columns, nullptr);
    return runner.replay(tokens);
}

// Makes one pass from the last token to the first and keeps a removal if the rest still shows some
// difference, which need not be the one first seen. Each trial replays on freshly reset emulators.
std::vector<Token> minimise(Row row, int rows, int columns, std::vector<Token> tokens) {
    // Going backwards keeps the smaller indexes valid after an erase, and the test before the
    // decrement lets the unsigned index stop at 0.
    for (size_t i = tokens.size(); i-- > 0;) {
        if (tokens[i].subject == "\x1b" "7") continue;  // what later ESC 8 tokens were built on
        std::vector<Token> shorter = tokens;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
        if (!replay(row, rows, columns, shorter).equal) tokens = std::move(shorter);
    }
    return tokens;
}

}  // namespace vdiff
