// Loading the translation tables.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/xlate.h"
#include "platform/module.h"
#include "platform/profile.h"

uint8_t InXlateTbl[XTBL_SIZE];
uint8_t OutXlateTbl[XTBL_SIZE];

void xtbl_name(char* buf, size_t size) {
    if (size == 0) return;
    buf[0] = '\0';
    if (ntk::profile_read_etc("BASE", "TCPCODEP", buf, size) < 0) buf[0] = '\0';
}

namespace {
constexpr unsigned RESOURCE_TYPE = 9;

// The module stores the 128 bytes as 64 pairs, each pair exchanged.
void copy_swapped(uint8_t* to, const uint8_t* from) {
    for (size_t k = 0; k + 1 < XTBL_SIZE; k += 2) {
        to[k] = from[k + 1];
        to[k + 1] = from[k];
    }
}

// One table; a resource that is missing or shorter than the table counts
// as missing (ENOENT / EINVAL as the error number).
bool read_table(const ntk::Module& m, unsigned id, const char* what, uint8_t* to) {
    uint8_t raw[XTBL_SIZE];
    int n = ntk::module_read_resource(m, RESOURCE_TYPE, id, raw, sizeof raw);
    if (n != static_cast<int>(XTBL_SIZE)) {
        std::printf("SysLoadResource for %s returned %d\n", what, n < 0 ? ENOENT : EINVAL);
        return false;
    }
    copy_swapped(to, raw);
    return true;
}
}  // namespace

void load_xtbls(const char* name) {
    xlate = 0;
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "none") == 0 || std::strcmp(name, "NONE") == 0) return;
    ntk::Module m = ntk::module_load(name);
    if (!m) {
        std::printf("Cannot locate %s.dll.\n", name);
        return;
    }
    if (!read_table(m, 301, "IN_XLATE_TBL", InXlateTbl)) return;
    if (!read_table(m, 302, "OUT_XLATE_TBL", OutXlateTbl)) return;
    xlate = 1;
    (void)m.release();  // loaded for the life of the program
}

void xlate_bytes(uint8_t* p, size_t n, const uint8_t* tbl) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] & 0x80) p[i] = tbl[p[i] & 0x7F];
    }
}

const uint8_t* xlate_data_table(const uint8_t* tbl) { return xlate && type == 1 && texttype == 10 ? tbl : nullptr; }
