// DBCSCONV.INI text for every program section; the escape sequences it
// sets must stay terminated within their 6 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = dbcs::text_mode(reinterpret_cast<const char*>(data), size);
    for (int kind = PROG_TELNET; kind <= PROG_LPD; ++kind) {
        ResetCnvParameters();
        int r = ParseProfileCnv(text.data(), text.size(), kind);
        if (r < TT_NONE || r > TT_RQ62) std::abort();
        for (const char* seq : {kanjiin, kanjiout, kanain})
            if (std::memchr(seq, '\0', 6) == nullptr) std::abort();
        if (std::strlen(euctype) != 2 || std::strlen(jistype) != 2 || std::strlen(twcode) != 4) std::abort();
    }
    return 0;
}
