/*
 * Screens names before they are used as local paths, and makes names printable for messages.
 * unsafe_local_name runs its tests in turn and returns the first reason found as constant text, or
 * null. Both functions leave C1 controls to the safe_ functions, because a byte 0x80..0x9f may
 * also be an ordinary part of a UTF-8 character.
 */
#include "ftp/safename.h"

#include <cstring>

#include "ftp/safetext.h"

const char* unsafe_local_name(const char* name) {
    // "-" is the get path's name for standard output, not a file.
    if (std::strcmp(name, "-") == 0) return "name of standard output, skipped";
    for (const char* p = name; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) return "control characters in file name, skipped";
    }
    if (safe_has_c1(name)) return "control characters in file name, skipped";
    if (name[0] == '/' || name[0] == '\\') return "absolute file name, skipped";
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        return "drive in file name, skipped";
    const char* comp = name;
    for (;;) {
        // Both slashes separate components, so "d\..\f" is refused, while "..x" has length 3 and
        // passes.
        size_t n = std::strcspn(comp, "/\\");
        if (n == 2 && comp[0] == '.' && comp[1] == '.') return "\"..\" in file name, skipped";
        if (comp[n] == '\0') break;
        comp += n + 1;
    }
    return nullptr;
}

std::string printable_name(const char* name) {
    std::string s(name);
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    // C1 controls, which '?' above does not catch, in their escaped form.
    if (!safe_has_c1(s.c_str())) return s;
    SafeText st;
    // An escaped byte takes four characters, \xNN.
    std::string out(s.size() * 4 + SAFE_MAX_PER_BYTE, '\0');
    size_t n = safe_block(st, s.data(), s.size(), out.data());
    n += safe_flush(st, out.data() + n);
    out.resize(n);
    return out;
}
