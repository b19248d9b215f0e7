// The value field of a keymap line: 'c' or '\xHH' (a character), "text"
// (a string with escapes and the <ESC> and <CR> tags), [Function] (a
// function key code) or 0xHH (a byte given in hexadecimal).
#include "telnet/emulation/keymap_file.h"

#include "platform/ascii.h"

#include <array>
#include <cstring>

namespace {

struct FunctionName {
    std::string_view name;
    uint32_t code;
};

constexpr std::array<FunctionName, 46> kFunctions{{
    {"Enter", 1}, {"New Line", 2}, {"Tab", 3}, {"Left", 4}, {"Right", 5}, {"Up", 6}, {"Down", 7},
    {"Home", 8}, {"Insert", 9}, {"Delete", 10},
    {"PF1", 11}, {"PF2", 12}, {"PF3", 13}, {"PF4", 14}, {"PF5", 15}, {"PF6", 16}, {"PF7", 17},
    {"PF8", 18}, {"PF9", 19}, {"PF10", 20}, {"PF11", 21}, {"PF12", 22}, {"PF13", 23}, {"PF14", 24},
    {"PF15", 25}, {"PF16", 26}, {"PF17", 27}, {"PF18", 28}, {"PF19", 29}, {"PF20", 30},
    {"Next", 33}, {"Previous", 34},
    {"Keypad 0", 48}, {"Keypad 1", 49}, {"Keypad 2", 50}, {"Keypad 3", 51}, {"Keypad 4", 52},
    {"Keypad 5", 53}, {"Keypad 6", 54}, {"Keypad 7", 55}, {"Keypad 8", 56}, {"Keypad 9", 57},
    {"Keypad Comma", 58}, {"Keypad Enter", 59}, {"Keypad Dot", 60}, {"Keypad Minus", 61},
}};

// The VT100 has no keys for these.
bool vt100_lacks(uint32_t code) { return code >= 15 && code <= 34; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of a quoted or bracketed form: from the first character to the
// last `close` of the line (what follows it is ignored). Empty when the
// line holds no second one.
std::string_view enclosed(std::string_view value, char close) {
    size_t end = value.rfind(close);
    if (end == std::string_view::npos || end == 0) return {};
    return value.substr(0, end + 1);
}

// Room in a record for text: 83 bytes and the terminator.
constexpr size_t kMaxText = sizeof(KeyDefinition::value) - 1;

bool parse_char(std::string_view value, KeyDefinition& def) {
    std::string_view v = enclosed(value, '\'');
    if (v.size() == 3) {
        def.value[0] = static_cast<uint8_t>(v[1]);
    } else if (v.size() == 6 && v[1] == '\\' && (v[2] == 'x' || v[2] == 'X')) {
        int hi = hex_value(v[3]), lo = hex_value(v[4]);
        if (hi < 0 || lo < 0) return false;
        def.value[0] = static_cast<uint8_t>(hi * 16 + lo);
    } else {
        return false;
    }
    def.kind = KEYDEF_CHAR;
    return true;
}

// "<ESC>" and "<CR>" at p, in any case: the byte they stand for, and their
// length; 0 when p starts no tag.
size_t tag_at(std::string_view text, size_t p, uint8_t& byte) {
    std::string_view rest = text.substr(p);
    if (rest.size() >= 5 && ntk::ascii_iequal(rest.substr(0, 5), "<ESC>")) {
        byte = 0x1B;
        return 5;
    }
    if (rest.size() >= 4 && ntk::ascii_iequal(rest.substr(0, 4), "<CR>")) {
        byte = 0x0D;  // a line end, as the Enter key sends it
        return 4;
    }
    return 0;
}

bool parse_string(std::string_view value, KeyDefinition& def) {
    std::string_view v = enclosed(value, '"');
    if (v.size() < 3) return false;             // nothing between the quotes
    std::string_view inside = v.substr(1, v.size() - 2);
    size_t n = 0;
    for (size_t i = 0; i < inside.size();) {
        uint8_t byte = 0;
        if (inside[i] == '\\') {
            if (i + 1 >= inside.size()) return false;   // backslash before the closing quote
            char e = inside[i + 1];
            if (e == '"' || e == '\'' || e == '\\') {
                byte = static_cast<uint8_t>(e);
                i += 2;
            } else if (e == 'n') {
                byte = 0x0A;
                i += 2;
            } else if (e == 'x' || e == 'X') {
                if (i + 3 >= inside.size()) return false;
                int hi = hex_value(inside[i + 2]), lo = hex_value(inside[i + 3]);
                if (hi < 0 || lo < 0) return false;
                byte = static_cast<uint8_t>(hi * 16 + lo);
                i += 4;
            } else {
                return false;
            }
        } else if (size_t len = tag_at(inside, i, byte)) {
            i += len;
        } else {
            byte = static_cast<uint8_t>(inside[i]);
            ++i;
        }
        // A NUL would end the text early: refused like any byte that does not fit.
        if (n >= kMaxText || byte == 0) return false;
        def.value[n++] = byte;
    }
    def.value[n] = 0;
    def.kind = KEYDEF_STRING;
    return true;
}

bool parse_function(std::string_view value, bool vt100Family, KeyDefinition& def) {
    std::string_view v = enclosed(value, ']');
    if (v.size() < 2) return false;
    std::string_view name = v.substr(1, v.size() - 2);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    for (const FunctionName& f : kFunctions) {
        if (!ntk::ascii_iequal(name, f.name)) continue;
        if (vt100Family && vt100_lacks(f.code)) return false;
        def.kind = KEYDEF_FUNCTION;
        std::memcpy(def.value, &f.code, sizeof f.code);
        return true;
    }
    return false;
}

bool parse_hex(std::string_view value, KeyDefinition& def) {
    // The field ends at the next blank or tab.
    size_t end = value.find_first_of(" \t");
    std::string_view field = value.substr(0, end);
    if (field.size() < 2 || field[0] != '0' || (field[1] != 'x' && field[1] != 'X')) return false;
    std::string_view digits = field.substr(2);
    if (digits.size() > 2) return false;
    for (char c : digits)
        if (hex_value(c) < 0) return false;
    std::memcpy(def.value, digits.data(), digits.size());
    def.value[digits.size()] = 0;
    def.kind = KEYDEF_HEX;
    return true;
}

}  // namespace

bool keymap_parse_value(std::string_view value, bool vt100Family, KeyDefinition& def) {
    def = KeyDefinition{};
    if (value.empty()) return false;
    switch (value[0]) {
    case '\'': return parse_char(value, def);
    case '"': return parse_string(value, def);
    case '[': return parse_function(value, vt100Family, def);
    case '0': return parse_hex(value, def);
    default: return false;
    }
}
