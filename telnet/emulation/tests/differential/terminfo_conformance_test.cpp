// Every string capability of the Debian terminfo entry of each terminal type
// telnet announces, fed (with a parameter example) to the emulator of that
// row and to libvterm over the same filled screen: the characters of every
// cell and the cursor must agree. A row of kTerminals per type; a
// capability left out is in kLeftOut with its reason.
#include "platform/console_memory.h"
#include "platform/glyphs.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"
#include "telnet/emulation/vt220.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "testing/skip.h"

namespace {

using OutputFn = int (*)(const uint8_t*, int);

// One row of the comparison. The name picks the terminfo entry for infocmp and tput, row goes into
// g_host.emulatorIndex, and output receives the bytes, so the three must belong to the same
// terminal type.
struct Terminal {
    const char* name;  // TERM, as telnet announces it
    int row;           // emulator table row
    OutputFn output;
};

// Each row becomes one test instance, and its name becomes the test's suffix, so names must be
// unique and hold just letters, digits and underscores, as GoogleTest demands.
const Terminal kTerminals[] = {
    {"vt220", EMU_VT220, vt220_output},
    {"ansi", EMU_ANSI, ansi_output},
    {"vt100", EMU_VT100, vt100_output},
};

// Parameter examples; capabilities not named take none.
const std::map<std::string, std::string> kParams = {
    {"cup", "5 10"}, {"csr", "3 20"}, {"cub", "3"},  {"cud", "3"},  {"cuf", "3"},    {"cuu", "3"},
    {"dch", "3"},    {"dl", "3"},     {"ech", "3"},  {"ich", "3"},  {"il", "3"},     {"hpa", "30"},
    {"vpa", "15"},   {"rep", "120 5"}, {"indn", "3"}, {"rin", "3"},  {"setaf", "4"},  {"setab", "4"},
    {"sgr", "0 1 0 0 0 1 0 0 0"},
};

// Capabilities not compared, and why. "*" is every type.
struct LeftOut {
    const char* terminal;
    const char* capability;
    const char* reason;
};
// Looked up before the other tables: a capability listed here is skipped outright, so a "*" row
// for it in kBefore does nothing for that type. For ansi this holds for smacs and rmacs.
const LeftOut kLeftOut[] = {
    {"*", "bel", "sound only"},
    {"*", "flash", "a visible bell: reverse video for 200 ms, no lasting change"},
    {"*", "civis", "cursor visibility: no cell or position changes"},
    {"*", "cnorm", "cursor visibility: no cell or position changes"},
    {"*", "mc0", "printer: tested with the printer"},
    {"*", "mc4", "printer: tested with the printer"},
    {"*", "mc5", "printer: tested with the printer"},
    {"*", "if", "a file name (tab set file), not a sequence"},
    {"*", "acsc", "a table of character pairs, not a sequence: drawn through smacs"},
    {"*", "u6", "format of the cursor report the terminal sends, not a sequence it receives"},
    {"*", "u7", "report request: the answer goes to the host (reply tests)"},
    {"*", "u8", "format of the device attributes answer"},
    {"*", "u9", "report request: the answer goes to the host (reply tests)"},
    {"ansi", "smacs", "SGR 11 selects the PC font, which libvterm lacks (PC glyph tests)"},
    {"ansi", "smpch", "SGR 11 selects the PC font, which libvterm lacks (PC glyph tests)"},
    {"ansi", "sgr", "ends with SGR 10/11 (PC font), which libvterm lacks"},
    {"ansi", "sgr0", "ends with SGR 10 (PC font), which libvterm lacks"},
    {"ansi", "rmacs", "SGR 10 (PC font), which libvterm lacks"},
    {"ansi", "rmpch", "SGR 10 (PC font), which libvterm lacks"},
};

// Capabilities sent after others, as applications do.
struct Before {
    const char* terminal;
    const char* capability;
    const char* first;  // capabilities sent first, in order
};
// When several rows match a terminal and capability, the last one wins, so a row for one terminal
// belongs after the "*" row it overrides.
const Before kBefore[] = {
    {"*", "rc", "sc home"},       // a saved position to go back to
    {"*", "smacs", "enacs"},      // G1 designated where the entry needs it
    {"*", "rmacs", "enacs smacs"},
};

// Where this terminal is defined to draw differently, libvterm is given
// these bytes after the capability so that both must end the same.
struct Equivalent {
    const char* terminal;
    const char* capability;
    const char* extra;
    const char* reason;
};
// The extra bytes go to libvterm alone, between the capability and the closing probe text. As in
// kBefore, the last matching row wins.
const Equivalent kEquivalent[] = {
    {"*", "il", "\r", "IL returns to the left margin, as DEC terminals do (libvterm keeps the column)"},
    {"*", "il1", "\r", "IL returns to the left margin, as DEC terminals do"},
    {"*", "dl", "\r", "DL returns to the left margin, as DEC terminals do"},
    {"*", "dl1", "\r", "DL returns to the left margin, as DEC terminals do"},
    {"*", "rs1", "\x1b[H\x1b[2J", "DECCOLM clears the screen and homes the cursor (libvterm leaves both)"},
    {"vt100", "rs2", "\x1b[2J", "DECCOLM clears the screen"},
    {"ansi", "ed", "\x1b[H", "the ANSI row's ED homes the cursor"},
};

// Capability names are compared whole, so "il" does not cover "il1"; each form needs its own row.
bool listed(const LeftOut* table, size_t n, const std::string& term, const std::string& cap) {
    for (size_t i = 0; i < n; ++i)
        if ((std::string(table[i].terminal) == "*" || term == table[i].terminal) && cap == table[i].capability)
            return true;
    return false;
}

// Returns what the command wrote to standard output. A command that cannot be started and one that
// prints nothing both give an empty string, and the exit status is not looked at, so callers test
// for emptiness.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The string capabilities of the entry (keys aside).
std::vector<std::string> capabilities(const std::string& term) {
    std::vector<std::string> caps;
    // With -1, infocmp puts each capability on its own line after a tab. Header and comment lines
    // have no leading tab, which is how the loop below drops them.
    const std::string text = run("infocmp -1 " + term + " 2>/dev/null");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Steps over the newline. For a last line without one, this lands past the end of the text
        // and ends the loop.
        at = end + 1;
        if (line.empty() || line[0] != '\t') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // a flag or number
        // Takes the name between the tab and the '='. For a line starting "\tcup=", eq is 4 and
        // substr(1, 3) gives "cup".
        const std::string name = line.substr(1, eq - 1);
        if (name[0] == 'k' || name.rfind("lf", 0) == 0) continue;  // keys and their labels
        caps.push_back(name);
    }
    return caps;
}

// Both screens get this size, and the loops in compare() index both by it, so they must stay the
// same for the two.
constexpr int kRows = 24, kColumns = 80;

// A screen of distinct characters, the cursor at row 10, column 20.
std::string filled_screen() {
    std::string s = "\x1b[H\x1b[J";
    for (int r = 0; r < kRows; ++r) {
        s += "\x1b[" + std::to_string(r + 1) + ";1H";
        // The fill runs through the 58 codes 'A' to 'z' and starts 7 further on in each row: row 0
        // begins with 'A', row 1 with 'H'. A line or character that moved therefore shows as a
        // difference. The last column stays empty, so filling a row never reaches the margin and
        // no wrap can be pending when the capability arrives.
        for (int c = 0; c < kColumns - 1; ++c) s += static_cast<char>('A' + (r * 7 + c) % 58);
    }
    return s + "\x1b[10;20H";
}

// Lets the unique_ptr in compare() release the libvterm instance however the function is left.
struct VtermFree {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// Feeds both sides the filled screen, the capability and the probe text, then compares characters
// and cursor. Returns an empty string when they agree, otherwise the first difference; cap is used
// just to label that message.
std::string compare(const Terminal& t, const std::string& cap, const std::string& bytes,
                    const std::string& extra) {
    // The emulator works on globals shared by the whole process. They are set up again for each
    // capability so that modes, margins or character sets left by one cannot affect the next.
    recording_host_install();
    memory_console_install(kRows, kColumns);
    g_host.screenRows = kRows;
    g_host.screenColumns = kColumns;
    g_host.emulatorIndex = t.row;
    g_host.terminalModes = MODE_COLOR_DISPLAY;
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "/dev/null");
    g_screen.attribute = 7;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_init();
    printer_reset();
    vt220_state_clear();
    keymap_release();
    t.output(nullptr, 0);

    std::unique_ptr<VTerm, VtermFree> vt(vterm_new(kRows, kColumns));
    // With UTF-8 off, libvterm takes the stream as single-byte characters.
    vterm_set_utf8(vt.get(), 0);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);

    // The text after the capability shows where the cursor went and which
    // character set is in use.
    const std::string stream = filled_screen() + bytes + "lqk@";
    // The probe "lqk@" draws a corner, a line and a corner while the line drawing set is active,
    // and plain letters otherwise. '@' lies just below the fill's range, so it cannot be mistaken
    // for a fill character.
    t.output(reinterpret_cast<const uint8_t*>(stream.data()), static_cast<int>(stream.size()));
    screen_flush();
    // The extra bytes come before the probe, so that the probe starts from the position both sides
    // are meant to share.
    const std::string reference = filled_screen() + bytes + extra + "lqk@";
    vterm_input_write(vt.get(), reference.data(), reference.size());
    vterm_screen_flush_damage(screen);

    std::string diff;
    for (int r = 0; r < kRows && diff.empty(); ++r) {
        for (int c = 0; c < kColumns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            // libvterm reports an erased cell as 0, which looks the same as a space. The
            // emulator's 0 is treated alike below.
            const uint32_t want = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            // A console cell takes two bytes, the character first: row 1, column 0 is at index
            // 160. The second byte is not compared, so for setaf or setab this checks just that
            // characters and cursor come out the same.
            const uint8_t ours = g_memory_console.cells[(r * kColumns + c) * 2];
            const uint32_t got = ours == 0 ? ' ' : ntk::glyph_unicode(437, ours);
            if (got != want) {
                diff = "cell (" + std::to_string(r) + "," + std::to_string(c) + "): emulator U+" + std::to_string(got) +
                       ", libvterm U+" + std::to_string(want);
                break;
            }
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &pos);
    // The cursor is checked only when all cells agree, so a cell difference is the one reported.
    if (diff.empty() && (pos.row != g_memory_console.cursorRow || pos.col != g_memory_console.cursorCol))
        diff = "cursor: emulator (" + std::to_string(g_memory_console.cursorRow) + "," +
               std::to_string(g_memory_console.cursorCol) + "), libvterm (" + std::to_string(pos.row) + "," +
               std::to_string(pos.col) + ")";
    return diff.empty() ? diff : t.name + std::string(" ") + cap + ": " + diff;
}

class TerminfoConformance : public ::testing::TestWithParam<Terminal> {};

// For each capability: skip it if left out, build its bytes with tput after any prerequisites,
// then compare.
TEST_P(TerminfoConformance, EveryCapabilityDrawsAsLibvtermDraws) {
    const Terminal& t = GetParam();
    const std::vector<std::string> caps = capabilities(t.name);
    // An empty list means infocmp printed nothing usable, whether the entry or the tool itself is
    // absent.
    if (caps.empty()) NTK_SKIP_MISSING(std::string("no terminfo entry ") + t.name + " (ncurses-term, ncurses-base)");
    int compared = 0;
    std::string leftOut;
    for (const std::string& cap : caps) {
        if (listed(kLeftOut, std::size(kLeftOut), t.name, cap)) {
            leftOut += " " + cap;
            continue;
        }
        std::string first;
        for (const Before& b : kBefore)
            if ((std::string(b.terminal) == "*" || b.terminal == std::string(t.name)) && cap == b.capability)
                first = b.first;
        std::string bytes;
        size_t from = 0;
        // Splits the prerequisite list at spaces: "enacs smacs" gives two names, sent in that
        // order.
        while (from < first.size()) {
            size_t end = first.find(' ', from);
            if (end == std::string::npos) end = first.size();
            const std::string name = first.substr(from, end - from);
            from = end + 1;
            // A prerequisite the entry does not define is passed over, so one row can serve
            // terminals with and without enacs.
            if (std::find(caps.begin(), caps.end(), name) != caps.end())
                bytes += run(std::string("tput -T ") + t.name + " " + name + " 2>/dev/null");
        }
        const auto p = kParams.find(cap);
        // tput takes these as terminfo parameters: cup "5 10" counts from 0 and so addresses row
        // 6, column 11 in the sequence, rep "120 5" repeats 'x' five times, and the sgr example
        // turns on underline and bold.
        const std::string params = p == kParams.end() ? "" : " " + p->second;
        const std::string own = run(std::string("tput -T ") + t.name + " " + cap + params + " 2>/dev/null");
        // Empty bytes would compare two untouched screens and pass, so this ends the test for the
        // terminal instead.
        ASSERT_FALSE(own.empty()) << t.name << " " << cap << ": tput gave nothing";
        bytes += own;
        std::string extra;
        for (const Equivalent& e : kEquivalent)
            if ((std::string(e.terminal) == "*" || e.terminal == std::string(t.name)) && cap == e.capability)
                extra = e.extra;
        // An expectation rather than an assertion, so the remaining capabilities are still
        // compared and each difference is reported.
        EXPECT_EQ(compare(t, cap, bytes, extra), "") << "bytes: " << bytes;
        ++compared;
    }
    // Guards against a run that passes because parsing or kLeftOut removed nearly everything.
    EXPECT_GT(compared, 20);
    std::printf("%s: %d capabilities compared; left out:%s\n", t.name, compared, leftOut.c_str());
}

INSTANTIATE_TEST_SUITE_P(Announced, TerminfoConformance, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
