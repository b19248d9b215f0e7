// Loading and releasing the .CNV conversion tables.
//
// A .CNV file is a run of blocks, all little-endian:
//   u16 kind (1 or 2) | char name[20], zero padded | u16 n | u16 words[n]
// Each block goes to the slot of `tl` with the same name.
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ftp/dbcs/dbcs.h"
#include "platform/etc_path.h"
#include "platform/install_dir.h"
#include "platform/sys.h"

TableSlot tl[TL_SLOTS] = {
    {"ZYMSEL_932toEUC", nullptr, 0},  {"CP932toSJIS", nullptr, 0},
    {"ZYMSEL_PCtoUDC", nullptr, 0},   {"ZYMSEL_EUCto932", nullptr, 0},
    {"ZYMSEL0212_EUCto932", nullptr, 0}, {"SJIStoCP932", nullptr, 0},
    {"ZYMSEL_UDCtoPC", nullptr, 0},   {"RQtoEUC", nullptr, 0},
    {"RQtoEP1", nullptr, 0},          {"RQtoEP2", nullptr, 0},
    {"EUCtoRQ", nullptr, 0},          {"EtoRQP1", nullptr, 0},
    {"EtoRQP2", nullptr, 0},          {"EtoRQSBD", nullptr, 0},
    {"ENDOFTABLE", nullptr, 0},
};
int tableflag = 0;
unsigned tl_generation = 0;

namespace {

uint16_t* default_alloc(size_t words) { return new (std::nothrow) uint16_t[words ? words : 1]; }

}  // namespace

uint16_t* (*cnv_alloc)(size_t words) = default_alloc;

namespace {

constexpr size_t kNameField = 20;
constexpr size_t kHeader = 2 + kNameField + 2;

// A source of bytes: a file or a memory image.
struct Source {
    int fd = -1;
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    // Reads up to n bytes; returns how many were read (short at the end).
    size_t read(void* to, size_t n) {
        if (fd < 0) {
            size_t k = size - pos < n ? size - pos : n;
            if (k) std::memcpy(to, data + pos, k);
            pos += k;
            return k;
        }
        size_t got = 0;
        auto* p = static_cast<unsigned char*>(to);
        while (got < n) {
            ssize_t r = ntk::sys_retry([&] { return ntk::sys_ops.read(fd, p + got, n - got); });
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        return got;
    }
};

int slot_of(const unsigned char* field) {
    for (int i = 0; i < TL_SLOTS; ++i) {
        // Names are shorter than the field; the rest of it is zero.
        char padded[kNameField] = {};
        std::memcpy(padded, tl[i].name, std::strlen(tl[i].name));
        if (std::memcmp(padded, field, kNameField) == 0) return i;
    }
    return -1;
}

void release(int i) {
    delete[] tl[i].data;
    tl[i].data = nullptr;
    tl[i].count = 0;
    ++tl_generation;
}

int load(Source& src, int bit) {
    if (texttype == TT_EUC_KR) return CNV_OK;
    bool filled[TL_SLOTS] = {};
    int result = CNV_OK;
    unsigned char head[kHeader];
    while (src.read(head, kHeader) == kHeader) {
        unsigned kind = head[0] | head[1] << 8;
        if (kind != 1 && kind != 2) {
            result = CNV_BAD_KIND;
            break;
        }
        int slot = slot_of(head + 2);
        if (slot < 0) {
            result = CNV_BAD_TABLE;
            break;
        }
        size_t n = head[kHeader - 2] | head[kHeader - 1] << 8;
        uint16_t* words = cnv_alloc(n);
        if (!words) {
            result = CNV_NO_MEMORY;
            break;
        }
        // A later block of the same name replaces the earlier table.
        release(slot);
        tl[slot].data = words;
        filled[slot] = true;
        unsigned char pair[2];
        size_t i = 0;
        for (; i < n && src.read(pair, 2) == 2; ++i) words[i] = static_cast<uint16_t>(pair[0] | pair[1] << 8);
        tl[slot].count = i;
        ++tl_generation;
        if (i < n) {
            result = CNV_BAD_TABLE;
            break;
        }
    }
    if (result != CNV_OK) {
        // Nothing half-loaded from this file stays behind.
        for (int i = 0; i < TL_SLOTS; ++i)
            if (filled[i]) release(i);
        return result;
    }
    tableflag |= bit;
    return CNV_OK;
}

}  // namespace

int LoadTableData(const unsigned char* data, size_t size, int bit) {
    Source src;
    src.data = data;
    src.size = size;
    return load(src, bit);
}

namespace {
int open_table(const std::string& dir, const char* name) {
    std::string path = ntk::path_nocase(dir, std::string("DBCSCONV/") + name);
    return ntk::sys_ops.open(path.c_str(), O_RDONLY, 0);
}
}  // namespace

int LoadTable(const char* name, int bit) {
    if (texttype == TT_EUC_KR) return CNV_OK;
    Source src;
    // Beside DBCSCONV.INI: the ETC directory, or without ETC the installed
    // configuration's, which may be an administrator's copy in <sysconfdir>
    // while the install puts the tables in the shared data.
    src.fd = open_table(ntk::etc_dir(), name);
    if (src.fd < 0 && ::secure_getenv("ETC") == nullptr) {
        src.fd = open_table(ntk::installed_data_dir() + "/etc", name);
    }
    if (src.fd < 0) return CNV_NOT_FOUND;
    int r = load(src, bit);
    ntk::sys_ops.close(src.fd);
    return r;
}

void CloseOldTable(int) {
    for (int i = 0; i < TL_SLOTS; ++i) release(i);
    tableflag = 0;
}

int SetupConversionTable(int kind) {
    const char* first = nullptr;
    const char* second = nullptr;
    switch (kind) {
    case TT_EUC_JP: first = "932TOEUC.CNV"; second = "EUCTO932.CNV"; break;
    case TT_EUC_TW: first = "62TOEUC.CNV"; second = "EUCTO62.CNV"; break;
    case TT_EUC_KR: break;
    case TT_JIS83:
    case TT_JIS78: first = "932TOJIS.CNV"; second = "JISTO932.CNV"; break;
    default:
        texttype = TT_NONE;
        return CNV_OK;
    }
    texttype = kind;
    if (!first) return CNV_OK;  // Korean EUC passes through unconverted
    int r = LoadTable(first, 1);
    if (r == CNV_OK) r = LoadTable(second, 2);
    if (r != CNV_OK) {
        CloseOldTable(texttype);
        texttype = TT_NONE;
    }
    return r;
}
