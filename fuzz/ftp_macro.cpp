// One macro line and the words of the "$" command (one per line after it)
// through the expander, into a command-line-sized buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t nl = in.find('\n', start);
        parts.push_back(in.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos || parts.size() == MAXARGS) break;
        start = nl + 1;
    }
    // Stored lines hold no NUL: it ends them.
    std::string src = parts[0].c_str();
    std::vector<char*> argv;
    for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    char out[LINE_SIZE + 16];
    std::memset(out, 0x5A, sizeof out);
    for (int loop = 0; loop <= argc + 1; ++loop) {
        bool looping = false;
        if (macro_expand(src.c_str(), argv.data(), argc, loop, out, LINE_SIZE, &looping) &&
            std::memchr(out, 0, LINE_SIZE) == nullptr)
            std::abort();
        for (size_t i = LINE_SIZE; i < sizeof out; ++i) {
            if (out[i] != 0x5A) std::abort();
        }
    }
    return 0;
}
