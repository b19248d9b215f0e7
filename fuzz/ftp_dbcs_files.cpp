// Fuzz target: DBCSCONV.INI and the .CNV tables read from real files in a
// private ETC, as the programs start. Reading the file gives what parsing
// its first 64 KiB in text mode gives (the rest is not read); a table file
// loads as its image in memory does; and a conversion left in force has
// both its tables.
//
// Input: flags (bits 0-2 the program section, bit 3: the profile made
// longer than the limit) | the profile text | NUL | the table image,
// written as every table file.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/textfile.h"

namespace {

constexpr size_t kLimit = 64 * 1024;  // what the programs read of the profile

const std::string& etc() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");  // the harness's private directory
        std::string d = std::string(tmp && *tmp ? tmp : ".") + "/etc";
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/DBCSCONV").c_str(), 0700);
        ::setenv("ETC", d.c_str(), 1);
        return d;
    }();
    return dir;
}

void put(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

constexpr const char* kTables[] = {"932TOEUC.CNV", "EUCTO932.CNV", "62TOEUC.CNV",
                                   "EUCTO62.CNV",  "932TOJIS.CNV", "JISTO932.CNV"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* devnull = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    const unsigned flags = data[0];
    const char* p = reinterpret_cast<const char*>(data + 1);
    const size_t rest = size - 1;
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', rest));
    std::string profile(p, nul ? static_cast<size_t>(nul - p) : rest);
    const std::string image = nul ? std::string(nul + 1, rest - static_cast<size_t>(nul + 1 - p)) : std::string();
    if (flags & 8) {
        // Past the limit: what follows it must not count.
        const std::string filler = "; " + std::string(200, 'x') + "\n";
        while (profile.size() <= kLimit) profile += filler;
        profile += "[FTP]\neuc = JP\n[TELNET]\neuc = JP\n";
    }
    const int kind = static_cast<int>(flags & 7) % 5;
    put(etc() + "/DBCSCONV.INI", profile);
    for (const char* t : kTables) put(etc() + "/DBCSCONV/" + t, image);

    FILE* saved = stdout;
    stdout = devnull;
    const int from_file = OpenProfileCnv(kind);
    ResetCnvParameters();
    const std::string head = profile.substr(0, kLimit);
    const int from_text = ParseProfileCnv(dbcs::text_mode(head.data(), head.size()).data(),
                                          dbcs::text_mode(head.data(), head.size()).size(), kind);
    if (from_file != from_text) std::abort();

    // A table file against its image.
    CloseOldTable(0);
    const int loaded = LoadTable("932TOEUC.CNV", 1);
    CloseOldTable(0);
    const int parsed = LoadTableData(reinterpret_cast<const unsigned char*>(image.data()), image.size(), 1);
    CloseOldTable(0);
    if (loaded != parsed) std::abort();

    // The start-up as ftp does it.
    const int in_force = StartCodeConversion();
    const bool with_tables = in_force == TT_EUC_JP || in_force == TT_EUC_TW || in_force == TT_JIS83 ||
                             in_force == TT_JIS78;
    if (in_force < TT_NONE || in_force > TT_JIS78) std::abort();
    if (with_tables && tableflag != 3) std::abort();
    stdout = saved;
    CloseOldTable(0);
    texttype = TT_NONE;
    return 0;
}
