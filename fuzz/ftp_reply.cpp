// Server replies on the control connection, fed byte by byte. The first
// byte picks the display settings so both quiet and verbose paths run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ftp/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static uint8_t table[128];
    for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>(0x80 | (127 - i));
    ReplyView v;
    v.verbose = (data[0] & 3) - 1;
    v.proxflag = (data[0] & 4) != 0;
    v.host = "host.example";
    v.rtable = (data[0] & 8) ? table : nullptr;
    ReplyParser p;
    ReplyOutput out;
    for (size_t i = 1; i < size; ++i) {
        ReplyStep s = reply_feed(p, v, data[i], out);
        if (out.nshow > sizeof out.show || out.nanswer > sizeof out.answer) std::abort();
        if (p.pasvlen >= sizeof p.pasv || std::memchr(p.pasv, 0, sizeof p.pasv) == nullptr) std::abort();
        if (s == ReplyStep::Done) {
            (void)reply_class(p);
            (void)reply_closes(p);
            reply_reset(p);
        }
    }
    return 0;
}
