// A netrc file's text. The first byte picks the host looked up and the
// side (macros are read only for the primary side).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"
#include "ftp/netrc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const hosts[] = {"alpha", "h", "127.0.0.1", ""};
    static bool quiet = [] {
        (void)std::freopen("/dev/null", "w", stdout);  // macro messages
        return true;
    }();
    (void)quiet;
    macnum = 0;
    NetrcValues v;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    int r = netrc_lookup(text, hosts[data[0] & 3], (data[0] & 4) != 0, v);
    if (r != 0 && r != -1) std::abort();
    if (macnum < 0 || macnum > MAXMACROS) std::abort();
    for (int i = 0; i < macnum; ++i) {
        const macel& m = macros[i];
        if (std::memchr(m.mac_name, 0, sizeof m.mac_name) == nullptr) std::abort();
        if (m.mac_end < m.mac_start) std::abort();
        if (m.mac_end != m.mac_start && (m.mac_end >= MACBUF_SIZE || macbuf[m.mac_end] != '\0')) std::abort();
    }
    for (const auto* o : {&v.user, &v.pass, &v.acct}) {
        if (*o && (*o)->size() >= NetrcScan::TOKSIZE) std::abort();
    }
    return 0;
}
