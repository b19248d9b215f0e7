// Fuzz target: the HOSTALIASES file (one "alias name" a line). Whatever
// the file holds, an answer is one non-empty word that fits the thread's
// buffer, asked twice it is the same, and a name the file does not hold
// (as a line's first word, in any case) has none.
//
// Input: the name looked up (up to '\n'), then the file.
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostres/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");  // the harness's private directory
        std::string p = std::string(tmp && *tmp ? tmp : ".") + "/hostaliases";
        ::setenv("HOSTALIASES", p.c_str(), 1);
        return p;
    }();
    if (size == 0) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
    if (nl == nullptr) return 0;
    const std::string name(p, static_cast<size_t>(nl - p));
    if (name.find('\0') != std::string::npos) return 0;
    const std::string file(nl + 1, size - static_cast<size_t>(nl + 1 - p));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    const char* got = hostres::hostalias(name.c_str());
    if (got == nullptr) return 0;
    const std::string first(got);
    if (first.empty() || first.size() > 255) std::abort();
    for (char c : first)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') std::abort();
    const char* again = hostres::hostalias(name.c_str());
    if (again == nullptr || first != again) std::abort();
    // The name is some line's first word.
    bool held = false;
    for (size_t at = 0; at < file.size() && !held;) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos) end = file.size();
        const std::string line = file.substr(at, end - at);
        size_t w = 0;
        while (w < line.size() && !std::isspace(static_cast<unsigned char>(line[w])) && line[w] != '\0') ++w;
        held = w == name.size() && strncasecmp(line.data(), name.data(), w) == 0;
        at = end + 1;
    }
    if (!held) std::abort();
    return 0;
}
