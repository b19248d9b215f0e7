// Profile reader: "[APPLICATION]" headers and "KEY=value" lines.
#include "platform/profile.h"

#include "platform/ascii.h"
#include "platform/etc_path.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

namespace ntk {

namespace {

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};

// The result is a view into the caller's text, valid only as long as that text is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A profile is a few hundred bytes; anything past 1 MiB is not one.
constexpr size_t kMaxProfile = 1 << 20;

}  // namespace

std::optional<std::string> profile_lookup(std::string_view text, std::string_view application, std::string_view key) {
    bool in_section = false;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        // On a last line without a newline nl is npos, and substr takes all that is left.
        std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // For "[FTP]" close is 4, so three characters from position 1 are compared. A header
            // with no closing bracket matches nothing and also ends the section before it.
            in_section = close != std::string_view::npos && ascii_iequal(trim(line.substr(1, close - 1)), application);
            continue;
        }
        if (!in_section) continue;
        // Only the first '=' splits the line, so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // "KEY=" is a match with an empty value, which differs from the nullopt of a missing key.
        if (ascii_iequal(trim(line.substr(0, eq)), key)) return std::string(trim(line.substr(eq + 1)));
    }
    return std::nullopt;
}

int profile_read(const std::string& path, std::string_view application, std::string_view key, char* out,
                 size_t size) {
    // Done before anything can fail, so the caller has an empty string even when -1 is returned.
    if (size > 0) out[0] = '\0';
    if (path.empty()) return -1;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "re"));
    if (!f) return -1;
    std::string text(kMaxProfile, '\0');
    // Shrinks the buffer to the bytes read; whatever lies past the limit is ignored.
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
    std::optional<std::string> value = profile_lookup(text, application, key);
    if (!value) return -1;
    // With no room even for a NUL, 0 still tells that the key exists.
    if (size == 0) return 0;
    // A 10-byte value with size 8 is cut to 7 bytes plus the NUL, and 7 is returned.
    size_t n = std::min(value->size(), size - 1);
    std::memcpy(out, value->data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int profile_read_etc(std::string_view application, std::string_view key, char* out, size_t size) {
    return profile_read(etc_path("NTKIT.INI"), application, key, out, size);
}

}  // namespace ntk
