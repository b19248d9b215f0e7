// Command lines from standard input: the line reader, then the tokenizer,
// as the command loop uses them. Every token must lie inside the token
// buffer and the list must end with a null pointer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (in == nullptr) return 0;
    static FILE* devnull = std::fopen("/dev/null", "w");
    FILE* saved_in = stdin;
    FILE* saved_out = stdout;
    stdin = in;
    stdout = devnull;
    for (;;) {
        int r = read_line(line, sizeof line);
        if (r == -1) break;
        if (std::strlen(line) >= sizeof line) std::abort();
        makeargv();
        if (margc < 0 || static_cast<size_t>(margc) >= MAXARGS || margv[margc] != nullptr) std::abort();
        for (int i = 0; i < margc; ++i) {
            if (margv[i] < argbuf || margv[i] >= argbuf + sizeof argbuf) std::abort();
            if (std::memchr(margv[i], 0, static_cast<size_t>(argbuf + sizeof argbuf - margv[i])) == nullptr)
                std::abort();
        }
        if (altarg != nullptr && (altarg < line || altarg >= line + sizeof line)) std::abort();
        if (margc > 0) (void)getcmd(margv[0]);
    }
    stdin = saved_in;
    stdout = saved_out;
    std::fclose(in);
    return 0;
}
