// load_keymap: reads the keymap file named by -f for one emulator family
// and fills the keymap tables, the switches, the colours and the keyboard
// type. Messages are shown in the message box; a "no" ends the program.
#include "telnet/emulation/keymap_file.h"

#include "platform/ascii.h"
#include "platform/etc_path.h"
#include "platform/glyphs.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int keymapFamily = 1;

namespace {

// The longest line of any form: a string of 83 bytes each written as a
// four-character escape is 332 characters, and text after a value's
// closing quote is ignored. A longer line is one refused line, however
// long it is.
constexpr size_t kMaxPhysical = 4096;

struct Family {
    const char* keymap;
    const char* attrib;
    const char* color;
};

// Rows of the stanza table (row 2 is not used).
constexpr std::array<Family, 5> kFamilies{{
    {"[VT100 KEYMAP]", "[VT100 ATTRIB]", "[VT100 COLOR]"},
    {"[VT220 KEYMAP]", "[VT220 ATTRIB]", "[VT220 COLOR]"},
    {nullptr, nullptr, nullptr},
    {"[ANSI KEYMAP]", "[ANSI ATTRIB]", "[ANSI COLOR]"},
    {"[PXT KEYMAP]", "[PXT ATTRIB]", "[PXT COLOR]"},
}};

constexpr std::array<const char*, 15> kKeyboardTypes{
    "North_American", "British(166)", "French(189)", "French(Canadian)", "Danish",
    "Finnish",        "German",       "Dutch",       "Italian(141)",     "Swiss(French)",
    "Swiss(German)",  "Swedish",      "Norweigian",  "French/Belgian",   "Spanish",
};

struct ColorName {
    const char* name;
    uint8_t color;
};
// The "DARK ..." names hold a blank and never match one word; "BROWN" is
// the console's brown (6).
constexpr std::array<ColorName, 9> kColors{{
    {"WHITE", 7}, {"BLUE", 1}, {"RED", 4}, {"MAGENTA", 5}, {"GREEN", 2},
    {"CYAN", 3}, {"YELLOW", 14}, {"BLACK", 0}, {"BROWN", 6},
}};

enum class Stanza { none, keymap, attrib, color, keyboard, ignore };

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file as named, else in the ETC directory.
File open_keymap(const char* name) {
    if (FILE* f = std::fopen(name, "re")) return File(f);
    std::string path = ntk::etc_path(name);
    if (path.empty() || path.size() > 259) return nullptr;
    return File(std::fopen(path.c_str(), "re"));
}

// Reads one physical line (without its LF); false at the end of the file.
// A line longer than kMaxPhysical is returned cut there, with the rest
// dropped and *overlong set.
bool read_physical(FILE* f, std::string& line, bool* overlong) {
    line.clear();
    *overlong = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < kMaxPhysical) line.push_back(static_cast<char>(c));
        else *overlong = true;
    }
    return any;
}

// Refused keymap lines: the first one is asked about (yes/no, N ends the
// program); after Y the connection's later refused lines are skipped
// without a question, and a load that skipped any says how many once at
// its end. A file with hundreds of bad lines is one question, not hundreds.
bool g_syntaxAnswered = false;

struct Refused {
    bool asked = false; // this load asked the question
    int skipped = 0;    // refused lines after it
    int lastLine = 0;   // line number of the last of them
};

void refuse_line(int lineNumber, Refused& refused) {
    if (g_syntaxAnswered) {
        ++refused.skipped;
        refused.lastLine = lineNumber;
        return;
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "Error: Syntax error at line %d.", lineNumber);
    message_box(msg, 0, 1);
    g_syntaxAnswered = true;
    refused.asked = true;
}

// Only the load that asked reports: the loads of later emulator starts in
// the same connection (a terminal-type change) go on without a box.
void report_skipped(const Refused& refused) {
    if (!refused.asked || refused.skipped == 0) return;
    char msg[160];
    std::snprintf(msg, sizeof msg, "Warning: %d more %s with syntax errors skipped, the last at line %d. Hit any key.",
                  refused.skipped, refused.skipped == 1 ? "line" : "lines", refused.lastLine);
    message_box(msg, 0, 2);
}

// Splits a line into up to three words at blanks and tabs.
int words(std::string_view line, std::array<std::string_view, 3>& w) {
    int n = 0;
    size_t i = 0;
    while (n < 3) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        size_t end = line.find_first_of(" \t", i);
        if (end == std::string_view::npos) end = line.size();
        w[n++] = line.substr(i, end - i);
        i = end;
    }
    return n;
}

bool digits_only(std::string_view s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int plane_of_shift(int shift) {
    switch (shift) {
    case 0:
    case 1: return KEYMAP_NORMAL;
    case 2: return KEYMAP_SHIFT;
    case 4: return KEYMAP_CTRL;
    case 8: return KEYMAP_ALT;
    case 16: return KEYMAP_ALTGR;
    default: return -1;
    }
}

// Files one keymap line; false when it is refused.
bool keymap_line(std::string_view line, int keyboardType) {
    std::array<std::string_view, 3> w{};
    // Position and shift are the first two words; the value runs from the
    // third word to the end of the line (a string or function name may
    // hold blanks).
    size_t i = 0;
    auto next_word = [&](std::string_view& out) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out = line.substr(start, i - start);
        return !out.empty();
    };
    if (!next_word(w[0]) || !next_word(w[1])) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string_view value = line.substr(i);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);

    if (!digits_only(w[0]) || !digits_only(w[1])) return false;
    const int position = std::stoi(std::string(w[0]));
    const int shift = std::stoi(std::string(w[1]));
    if (position > 133) return false;
    const int plane = plane_of_shift(shift);
    if (plane < 0) return false;
    if (plane == KEYMAP_ALTGR && keyboardType == 1) return false;
    const int scan = keymap_scan_code(position, plane, keyboardType);
    if (scan == 0) return false;

    auto def = std::make_unique<KeyDefinition>();
    if (!keymap_parse_value(value, keymapFamily == 0, *def)) return false;

    const bool extended = (position >= 75 && position <= 89 && shift <= 4 && shift != 8) ||
                          (position == 95 && shift <= 2);
    if (extended) {
        const int index = keymap_extended_index(static_cast<uint8_t>(scan));
        if (index < 0) return false;   // no entry can ever find it
        g_keymap.extended[plane][index] = std::move(def);
    } else {
        if (scan >= kKeymapScanEntries) return false;
        g_keymap.scan[plane][scan] = std::move(def);
    }
    return true;
}

// WRAP, ENTER, BACKSPACE, PRINTERPORT, TERMNEGO.
void attribute_line(std::string_view line) {
    std::array<std::string_view, 3> w{};
    if (words(line, w) < 3) return;
    const EmulatorHost& h = emu_host();
    if (ntk::ascii_iequal(w[0], "WRAP")) {
        h.autoWrap = ntk::ascii_iequal(w[2], "ON") ? 1 : 0;
    } else if (ntk::ascii_iequal(w[0], "ENTER")) {
        h.sendCrLf = ntk::ascii_iequal(w[2], "CR") ? 0 : 1;
    } else if (ntk::ascii_iequal(w[0], "BACKSPACE")) {
        // What the Backspace key sends: DEL for "DELETE", else BS.
        h.backspaceSendsDelete = ntk::ascii_iequal(w[2], "DELETE") ? 1 : 0;
    } else if (ntk::ascii_iequal(w[0], "PRINTERPORT")) {
        static constexpr const char* kPorts[] = {"PRN", "LPT1", "LPT2", "LPT3", "LPT4"};
        for (const char* port : kPorts) {
            if (ntk::ascii_iequal(w[2], port)) {
                std::snprintf(h.printerName, kPrinterNameSize, "%.*s", static_cast<int>(w[2].size()), w[2].data());
                return;
            }
        }
        message_box("Error: printer port not supported.", 1, 0);
    }
}

void color_line(std::string_view line) {
    std::array<std::string_view, 3> w{};
    if (words(line, w) < 3) return;
    for (const ColorName& c : kColors) {
        if (!ntk::ascii_iequal(w[2], c.name)) continue;
        if (ntk::ascii_iequal(w[0], "FG")) attribute_set_color(c.color, 1);
        else if (ntk::ascii_iequal(w[0], "BG")) attribute_set_color(c.color, 2);
        else if (ntk::ascii_iequal(w[0], "UNDERLINE")) attribute_set_color(c.color, 4);
        else if (ntk::ascii_iequal(w[0], "BOLD")) attribute_set_color(c.color, 8);
        return;
    }
}

// 0 handled, -2 the country is not one of the fifteen.
int keyboard_line(std::string_view line, int lineNumber) {
    std::array<std::string_view, 3> w{};
    if (words(line, w) < 3) return 0;
    const EmulatorHost& h = emu_host();
    if (h.keyboardType == 1) return 0;
    const int current = h.keyboardType;
    if (current >= 1 && current <= 15 && ntk::ascii_iequal(w[2], kKeyboardTypes[current - 1])) return 0;
    char text[96];
    std::snprintf(text, sizeof text, "%s in %d.", "Conflict in coutry keyboard types", lineNumber);
    message_box(text, 0, 1);
    for (size_t t = 0; t < kKeyboardTypes.size(); ++t) {
        if (ntk::ascii_iequal(w[2], kKeyboardTypes[t])) {
            h.keyboardType = static_cast<int32_t>(t + 1);
            return 0;
        }
    }
    return -2;
}

bool is_header_of(std::string_view line, const char* header) {
    return header && ntk::ascii_iequal(line, header);
}

}  // namespace

std::string keymap_line_text(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string out;
    out.reserve(raw.size());
    bool ascii = true;
    for (char c : raw) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    if (ascii) return std::string(raw);
    // Decode as UTF-8; at the first malformed sequence take the whole line
    // as code page 850 bytes instead.
    for (size_t i = 0; i < raw.size();) {
        const auto b = static_cast<uint8_t>(raw[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (b < 0x80) { cp = b; len = 1; }
        else if (b >= 0xC2 && b <= 0xDF) { cp = b & 0x1F; len = 2; }
        else if (b >= 0xE0 && b <= 0xEF) { cp = b & 0x0F; len = 3; }
        else if (b >= 0xF0 && b <= 0xF4) { cp = b & 0x07; len = 4; }
        else return std::string(raw);
        if (i + len > raw.size()) return std::string(raw);
        for (size_t k = 1; k < len; ++k) {
            const auto cb = static_cast<uint8_t>(raw[i + k]);
            if ((cb & 0xC0) != 0x80) return std::string(raw);
            cp = (cp << 6) | (cb & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string(raw);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            const int byte = ntk::glyph_from_unicode(850, cp);
            out.push_back(byte > 0 ? static_cast<char>(byte) : '?');
        }
        i += len;
    }
    return out;
}

int load_keymap(const char* stanzaName) {
    const EmulatorHost& h = emu_host();
    std::string_view wanted = stanzaName ? stanzaName : "";
    if (!wanted.empty() && wanted.back() == '\n') wanted.remove_suffix(1);
    keymapFamily = 1;
    for (size_t row = 0; row < kFamilies.size(); ++row)
        if (is_header_of(wanted, kFamilies[row].keymap)) keymapFamily = static_cast<int>(row);
    const Family& fam = kFamilies[static_cast<size_t>(keymapFamily)];

    // A new load starts from empty key entries; the extended ones keep what
    // an earlier load of this connection stored until they are replaced.
    for (auto& plane : g_keymap.scan)
        for (auto& entry : plane) entry.reset();

    if (!h.configFileName || !h.configFileName[0]) return -1;
    File f = open_keymap(h.configFileName);
    if (!f) return -1;

    Stanza stanza = Stanza::none;
    int headers = 0;
    int lineNumber = 0;
    bool keyboardSeen = false;
    int keymapLines = 0;
    Refused refused;
    std::string physical;
    bool overlong = false;
    // Every physical line is one numbered line, however long.
    while (read_physical(f.get(), physical, &overlong)) {
        const std::string text = keymap_line_text(physical);
        const std::string_view line = text;
        ++lineNumber;
        size_t lead = 0;
        while (lead < line.size() && line[lead] == ' ') ++lead;
        std::string_view body = line.substr(lead);
        if (body.empty() || body[0] == ';') continue;
        if (body[0] == '[') {
            if (headers >= 5) {
                report_skipped(refused);
                return 0;
            }
            // Only the whole line, unindented, is a header.
            const bool whole = lead == 0 && !overlong;
            if (whole && is_header_of(line, fam.keymap)) stanza = Stanza::keymap;
            else if (whole && is_header_of(line, fam.attrib)) stanza = Stanza::attrib;
            else if (whole && is_header_of(line, fam.color)) stanza = Stanza::color;
            else if (whole && is_header_of(line, "[KEYBOARD TYPE]")) stanza = Stanza::keyboard;
            else stanza = Stanza::ignore;   // also [EOF] and [EMULATOR ORDER]
            if (stanza != Stanza::ignore) ++headers;
            else if (whole && (is_header_of(line, "[EOF]") || is_header_of(line, "[EMULATOR ORDER]"))) ++headers;
            continue;
        }
        switch (stanza) {
        case Stanza::keymap: {
            size_t first = body.find_first_not_of(" \t");
            if (first != std::string_view::npos && body[first] == ';') break;
            ++keymapLines;
            if (overlong || !keymap_line(body, h.keyboardType)) refuse_line(lineNumber, refused);
            break;
        }
        // Words of these lines fit their buffers only on a line of sane length.
        case Stanza::attrib:
            if (!overlong) attribute_line(body);
            break;
        case Stanza::color:
            if (!overlong) color_line(body);
            break;
        case Stanza::keyboard:
            keyboardSeen = true;
            if (!overlong && keyboard_line(body, lineNumber) == -2) {
                report_skipped(refused);
                return -2;
            }
            break;
        case Stanza::none:
        case Stanza::ignore: break;
        }
    }
    report_skipped(refused);
    if (!keyboardSeen) return -2;
    if (keymapLines == 0) message_box("Warning: No keymap information.", 0, 1);
    return 0;
}

void keymap_file_forget_answers() { g_syntaxAnswered = false; }
