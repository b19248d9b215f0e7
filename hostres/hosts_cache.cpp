// The hosts file parsed once and reused while it stays the same file: its
// device and inode, size and modification time (and it is not read within
// a second of a change, see racy_window). A lookup then costs one
// stat and one probe of an index instead of reading every line; the found
// entry's line is parsed again into the thread's record, by the same
// grammar as the sequential reader, so the two give the same entry.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "hostres/internal.h"
#include "platform/etc_path.h"
#include "platform/sys.h"

namespace hostres {

namespace {

// Larger files are scanned line by line instead: 64 MiB is some 1.5
// million lines, far beyond any hosts file in use, and keeps the copy's
// memory bounded.
constexpr off_t max_cached_size = 64 << 20;

// Index keys: a tag byte ('n' name, 'a' address), the family, then the
// name with ASCII letters folded to lower case, or the address bytes.
std::string make_key(const HostsKey& k) {
    std::string key;
    key.reserve(2 + k.len);
    key += k.by_name ? 'n' : 'a';
    key += static_cast<char>(k.family);
    for (size_t i = 0; i < k.len; ++i) {
        const char c = k.bytes[i];
        key += k.by_name && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return key;
}

uint64_t hash_of(const char* p, size_t n) {
    uint64_t h = 1469598103934665603u;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211u;
    return h;
}

// A file changed within this long before it was read may change again
// with the same size and modification time: file times advance by a clock
// tick, not per write. Such a file is scanned, never copied, until it is
// older than this (the "racy" check of git's index).
constexpr auto racy_window = std::chrono::seconds(1);

bool is_racy(const struct stat& st) {
    const auto mtime = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - mtime < racy_window;
}

struct Identity {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    bool same(const std::string& p, const struct stat& st) const {
        return p == path && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec;
    }
};

// One parse of the file: the entries' lines, and an open-addressing table
// from key to the first entry (in file order) that has it.
struct Snapshot {
    Identity id;
    std::string text;               // the entries' lines, each ended by '\0'
    std::vector<uint32_t> line_at;  // entry -> offset of its line in text
    std::string keys;               // every key, back to back
    struct Slot {
        uint32_t key_at, key_len, entry;
    };
    std::vector<Slot> slots;        // size a power of two; entry ~0u = empty
    std::vector<Slot> pending;      // keys before the table is built

    void add(const HostsKey& k, uint32_t entry) {
        const std::string key = make_key(k);
        pending.push_back({static_cast<uint32_t>(keys.size()), static_cast<uint32_t>(key.size()), entry});
        keys += key;
    }
    // Later duplicates of a key are dropped: the scan finds the first.
    void build_table() {
        size_t n = 16;
        while (n < pending.size() * 2) n *= 2;
        slots.assign(n, Slot{0, 0, ~0u});
        for (const Slot& s : pending) {
            size_t i = hash_of(keys.data() + s.key_at, s.key_len) & (n - 1);
            while (slots[i].entry != ~0u && !same_key(slots[i], keys.data() + s.key_at, s.key_len)) i = (i + 1) & (n - 1);
            if (slots[i].entry == ~0u) slots[i] = s;
        }
        pending = {};
    }
    bool same_key(const Slot& s, const char* p, size_t n) const {
        return s.key_len == n && std::memcmp(keys.data() + s.key_at, p, n) == 0;
    }
    // The line of the first entry with `key`, or null.
    const char* find(const std::string& key) const {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash_of(key.data(), key.size()) & mask; slots[i].entry != ~0u; i = (i + 1) & mask)
            if (same_key(slots[i], key.data(), key.size())) return text.data() + line_at[slots[i].entry];
        return nullptr;
    }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads and indexes the file at `path`; null when it cannot be opened, is
// no regular file, is too large, or memory runs out. The thread's host
// record serves as scratch for the parse.
std::shared_ptr<const Snapshot> parse_file(const std::string& path, netdb_thread_state* ts) try {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "re"));
    if (!f) return nullptr;
    struct stat st;
    if (ntk::sys_ops.fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_cached_size)
        return nullptr;
    auto snap = std::make_shared<Snapshot>();
    snap->id = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    if (is_racy(st)) return nullptr;
    snap->text.reserve(static_cast<size_t>(st.st_size));
    char buf[hostbuf_size];
    char copy[hostbuf_size];
    while (char* line = db_next_line(buf, f.get())) {
        const size_t len = std::strlen(line);
        std::memcpy(copy, line, len + 1);
        const hostent* h = hosts_parse_line(ts, line, AF_UNSPEC);
        if (h == nullptr) continue;
        const auto entry = static_cast<uint32_t>(snap->line_at.size());
        snap->line_at.push_back(static_cast<uint32_t>(snap->text.size()));
        snap->text.append(copy, len + 1);
        const int af = h->h_addrtype;
        snap->add({true, af, h->h_name, std::strlen(h->h_name)}, entry);
        for (char** a = h->h_aliases; *a != nullptr; ++a) snap->add({true, af, *a, std::strlen(*a)}, entry);
        snap->add({false, af, h->h_addr_list[0], static_cast<size_t>(h->h_length)}, entry);
    }
    snap->build_table();
    return snap;
} catch (const std::bad_alloc&) {
    return nullptr;
}

// The copy in use; replaced whole, so that a thread holding the old one
// can finish its lookup in it. A file is copied on its second lookup
// only: a program that looks up one name pays one scan, as before.
std::mutex cache_lock;
std::shared_ptr<const Snapshot> cache;  // guarded by cache_lock
Identity scanned;                       // the file last left to the scan; guarded by cache_lock

// A name whose bytes are not all ASCII is compared by the scan, whose
// strcasecmp follows the locale's case mapping.
bool ascii(const HostsKey& k) {
    for (size_t i = 0; i < k.len; ++i)
        if (static_cast<unsigned char>(k.bytes[i]) >= 0x80) return false;
    return true;
}

}  // namespace

int hosts_cache_find(const HostsKey& key, char* line) {
    if (key.by_name && !ascii(key)) return -1;
    netdb_thread_state* ts = get_thread_state();
    const std::string path = ntk::etc_path("hosts");
    struct stat st;
    if (ts == nullptr || path.empty() || ntk::sys_ops.stat(path.c_str(), &st) != 0) return -1;
    std::shared_ptr<const Snapshot> snap;
    {
        std::lock_guard<std::mutex> g(cache_lock);
        if (cache && cache->id.same(path, st)) {
            snap = cache;
        } else if (!scanned.same(path, st)) {
            scanned = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
            return -1;
        }
    }
    if (!snap) {
        snap = parse_file(path, ts);
        if (!snap) return -1;
        std::lock_guard<std::mutex> g(cache_lock);
        cache = snap;
    }
    const char* found = snap->find(make_key(key));
    if (found == nullptr) return 0;
    std::memcpy(line, found, std::strlen(found) + 1);
    return 1;
}

}  // namespace hostres
