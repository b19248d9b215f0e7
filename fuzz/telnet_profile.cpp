// Fuzz target: the NTKIT.INI values telnet reads, from a real file in a
// private ETC: [BASE] TCPCODEP, [TELNET] BACKSPACE, UTF8, CONNECTTIMEOUT and
// the printer ports, into the buffers telnet gives them. Reading the file
// gives what the lookup over its text gives, cut to the buffer and
// NUL-terminated; the start-up's profile keys follow the values.
//
// Input: the file.
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/profile.h"
#include "telnet/emulation/printer.h"
#include "telnet/session/startup.h"
#include "telnet/session/telnet_session.h"

namespace {

const std::string& ini_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");  // the harness's private directory
        std::string d = std::string(tmp && *tmp ? tmp : ".") + "/etc";
        ::mkdir(d.c_str(), 0700);
        ::setenv("ETC", d.c_str(), 1);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        return d + "/NTKIT.INI";
    }();
    return path;
}

struct Key {
    const char* application;
    const char* key;
    size_t size;  // telnet's buffer for it
};
constexpr Key kKeys[] = {
    {"BASE", "TCPCODEP", sizeof TelnetSession{}.codePageName},
    {"TELNET", "BACKSPACE", 8},
    {"TELNET", "UTF8", 8},
    {"TELNET", "CONNECTTIMEOUT", 32},
    {"TELNET", "PRN", 256},
    {"TELNET", "LPT1", 256},
    {"TELNET", "LPT4", 256},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ini_path();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    for (const Key& k : kKeys) {
        char buf[300];
        std::memset(buf, 'Z', sizeof buf);
        const int r = ntk::profile_read_etc(k.application, k.key, buf, k.size);
        const std::optional<std::string> want = ntk::profile_lookup(text, k.application, k.key);
        if ((r < 0) != !want.has_value()) std::abort();
        if (r < 0) continue;
        const size_t n = static_cast<size_t>(r);
        if (n >= k.size || buf[n] != '\0' || want->compare(0, n, buf, n) != 0) std::abort();
        if (n != std::min(want->size(), k.size - 1)) std::abort();
    }

    auto s = std::make_unique<TelnetSession>();
    startup_profile_keys(*s);
    const std::optional<std::string> bs = ntk::profile_lookup(text, "TELNET", "BACKSPACE");
    if (bs && s->backspaceSendsDelete != (strcasecmp(bs->substr(0, 7).c_str(), "BS") != 0)) std::abort();
    const std::optional<std::string> utf8 = ntk::profile_lookup(text, "TELNET", "UTF8");
    if (utf8 && s->utf8Host != (strcasecmp(utf8->substr(0, 7).c_str(), "ON") == 0)) std::abort();
    if (((s->toggleFlags & TOGGLE_UTF8) != 0) != (s->utf8Host != 0)) std::abort();

    char out[64];
    printer_path("lpt1", out, sizeof out);
    if (std::memchr(out, '\0', sizeof out) == nullptr) std::abort();
    return 0;
}
