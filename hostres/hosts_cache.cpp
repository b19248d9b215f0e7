// Hosts-file lookups over the file's text read whole. A lookup scans the
// text for the name as a field and parses only the lines that hold it;
// after a few lookups of the same file (same device, inode, size and
// modification time, and not changed within a second of being read, see
// racy_window) an index answers with one stat and one probe.
// Either way the found entry's line is parsed again into the thread's
// record by the sequential reader's own grammar, so all give the same
// entry.
#include <strings.h>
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
void append_key(std::string& out, const HostsKey& k) {
    out += k.by_name ? 'n' : 'a';
    out += static_cast<char>(k.family);
    const size_t at = out.size();
    out.append(k.bytes, k.len);
    if (k.by_name)
        for (size_t i = at; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
}

std::string make_key(const HostsKey& k) {
    std::string key;
    key.reserve(2 + k.len);
    append_key(key, k);
    return key;
}

// Eight bytes a step, each mixed by a multiply and a shift (the
// finaliser of splitmix64): names hash in a few cycles, not one
// dependent multiply per byte.
uint64_t hash_of(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBu;
    return h ^ (h >> 29);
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
        uint32_t key_at, key_len, entry, hash;
    };
    std::vector<Slot> slots;        // size a power of two; entry ~0u = empty
    std::vector<Slot> pending;      // keys before the table is built

    void add(const HostsKey& k, uint32_t entry) {
        const auto at = static_cast<uint32_t>(keys.size());
        append_key(keys, k);
        const auto len = static_cast<uint32_t>(keys.size() - at);
        pending.push_back({at, len, entry, static_cast<uint32_t>(hash_of(keys.data() + at, len))});
    }
    // Later duplicates of a key are dropped: the scan finds the first.
    void build_table() {
        size_t n = 16;
        while (n < pending.size() * 2) n *= 2;
        slots.assign(n, Slot{0, 0, ~0u, 0});
        for (const Slot& s : pending) {
            size_t i = s.hash & (n - 1);
            while (slots[i].entry != ~0u && !same_key(slots[i], s.hash, keys.data() + s.key_at, s.key_len))
                i = (i + 1) & (n - 1);
            if (slots[i].entry == ~0u) slots[i] = s;
        }
        pending = {};
    }
    bool same_key(const Slot& s, uint32_t hash, const char* p, size_t n) const {
        return s.hash == hash && s.key_len == n && std::memcmp(keys.data() + s.key_at, p, n) == 0;
    }
    // The line of the first entry with `key`, or null.
    const char* find(const std::string& key) const {
        const auto hash = static_cast<uint32_t>(hash_of(key.data(), key.size()));
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask; slots[i].entry != ~0u; i = (i + 1) & mask)
            if (same_key(slots[i], hash, key.data(), key.size())) return text.data() + line_at[slots[i].entry];
        return nullptr;
    }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file as read once, for the scan and for a later copy.
struct FileText {
    Identity id;
    bool racy;
    std::string text;
};

// Reads the file at `path` whole; null when it cannot be opened, is no
// regular file, is too large, or memory runs out.
std::shared_ptr<FileText> read_file(const std::string& path) try {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "re"));
    if (!f) return nullptr;
    struct stat st;
    if (ntk::sys_ops.fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_cached_size)
        return nullptr;
    auto ft = std::make_shared<FileText>();
    ft->id = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    ft->racy = is_racy(st);
    // The size may have changed since fstat: read what is there, within
    // the bound.
    ft->text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t n = std::fread(ft->text.data(), 1, ft->text.size(), f.get());
    while (n == ft->text.size() && ft->text.size() <= static_cast<size_t>(max_cached_size)) {
        ft->text.resize(ft->text.size() * 2);
        n += std::fread(ft->text.data() + n, 1, ft->text.size() - n, f.get());
    }
    if (n > static_cast<size_t>(max_cached_size)) return nullptr;
    ft->text.resize(n);
    return ft;
} catch (const std::bad_alloc&) {
    return nullptr;
}

// Calls fn(line, length) for each line of `text` as db_next_line reads
// them from the file, until fn returns true. Each fgets read takes at most
// db_line_size - 1 characters, up to and with a newline; db_next_line
// skips a read that starts with '#', cuts the read at its first '#' or
// newline (a CR before the newline goes too), and skips a read that has
// neither before its first NUL (an over-long line's first part, a last
// line without a newline).
template <typename Fn>
void for_each_line(const std::string& text, Fn fn) {
    const size_t read_max = variant.db_line_size - 1;
    const char* s = text.data();
    const char* const end = s + text.size();
    while (s < end) {
        const size_t lim = static_cast<size_t>(end - s) < read_max ? static_cast<size_t>(end - s) : read_max;
        const char* r = s;
        const auto* nl = static_cast<const char*>(std::memchr(r, '\n', lim));
        const char* rend = nl != nullptr ? nl : r + lim;  // the read, less its newline
        s = nl != nullptr ? nl + 1 : r + lim;
        if (*r == '#') continue;
        const auto* hash = static_cast<const char*>(std::memchr(r, '#', static_cast<size_t>(rend - r)));
        const char* stop = hash != nullptr ? hash : rend;
        if (std::memchr(r, '\0', static_cast<size_t>(stop - r)) != nullptr) continue;  // the string ends first
        if (hash == nullptr) {
            if (nl == nullptr) continue;
            if (stop > r && stop[-1] == '\r') --stop;
        }
        if (fn(r, static_cast<size_t>(stop - r))) return;
    }
}

// Parses one line of the text in `buf` (hostbuf_size bytes): the entry of
// `family`, or null.
hostent* parse_copy(netdb_thread_state* ts, const char* line, size_t n, int family, char* buf) {
    std::memcpy(buf, line, n);
    buf[n] = '\0';
    return hosts_parse_line(ts, buf, family);
}

bool entry_has_name(const hostent* h, const char* name) {
    if (::strcasecmp(h->h_name, name) == 0) return true;
    for (char** a = h->h_aliases; *a != nullptr; ++a)
        if (::strcasecmp(*a, name) == 0) return true;
    return false;
}

bool fold_eq(const char* p, const char* folded, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] + 32) : p[i];
        if (c != folded[i]) return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether a line may be the IPv4 entry of addr: its first field, read as
// the reader reads it, is that address. Fields too long to copy are left
// to the parse.
bool may_be_v4_entry(const char* line, size_t n, const char* addr) {
    size_t f = 0;
    while (f < n && !is_blank(line[f])) ++f;
    if (f == n) return false;  // no name: no entry
    char field[64];
    if (f >= sizeof field) return true;
    std::memcpy(field, line, f);
    field[f] = '\0';
    uint32_t a;
    return inet_parse(field, &a) && std::memcmp(&a, addr, 4) == 0;
}

// The first entry for `key` in the text, as the line-by-line scan finds
// it: 1 with its line in `out`, 0 when there is none. A name is looked for
// as a whole field, an IPv4 address in the first field, before the line
// is parsed.
int scan_text(netdb_thread_state* ts, const std::string& text, const HostsKey& key, char* out) {
    std::string folded;
    if (key.by_name) folded = make_key(key).substr(2);
    int found = 0;
    for_each_line(text, [&](const char* line, size_t n) {
        if (key.by_name) {
            bool field = false;
            for (size_t i = 1; !field && i + folded.size() <= n; ++i)
                field = is_blank(line[i - 1]) && fold_eq(line + i, folded.data(), folded.size()) &&
                        (i + folded.size() == n || is_blank(line[i + folded.size()]));
            if (!field) return false;
        } else if (key.family == AF_INET && !may_be_v4_entry(line, n, key.bytes)) {
            return false;
        }
        hostent* h = parse_copy(ts, line, n, key.family, out);
        if (h == nullptr) return false;
        if (key.by_name ? !entry_has_name(h, key.bytes)
                        : std::memcmp(h->h_addr_list[0], key.bytes, key.len) != 0)
            return false;
        std::memcpy(out, line, n);  // the parse cut the copy up
        out[n] = '\0';
        found = 1;
        return true;
    });
    return found;
}

// Indexes the file's text; null when memory runs out. The thread's host
// record serves as scratch for the parse.
std::shared_ptr<const Snapshot> index_text(netdb_thread_state* ts, const FileText& ft) try {
    auto snap = std::make_shared<Snapshot>();
    snap->id = ft.id;
    snap->text.reserve(ft.text.size());
    // Room for three keys a line (address, name, one alias) grows only
    // when lines have more.
    size_t lines = 1;
    for (const char* p = ft.text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(
                                              ft.text.data() + ft.text.size() - p)))) != nullptr;
         ++p)
        ++lines;
    snap->line_at.reserve(lines);
    snap->pending.reserve(3 * lines);
    snap->keys.reserve(ft.text.size() + 6 * lines);
    char buf[hostbuf_size];
    for_each_line(ft.text, [&](const char* line, size_t n) {
        const hostent* h = parse_copy(ts, line, n, AF_UNSPEC, buf);
        if (h == nullptr) return false;
        const auto entry = static_cast<uint32_t>(snap->line_at.size());
        snap->line_at.push_back(static_cast<uint32_t>(snap->text.size()));
        snap->text.append(line, n);
        snap->text += '\0';
        const int af = h->h_addrtype;
        snap->add({true, af, h->h_name, std::strlen(h->h_name)}, entry);
        for (char** a = h->h_aliases; *a != nullptr; ++a) snap->add({true, af, *a, std::strlen(*a)}, entry);
        snap->add({false, af, h->h_addr_list[0], static_cast<size_t>(h->h_length)}, entry);
        return false;
    });
    snap->build_table();
    return snap;
} catch (const std::bad_alloc&) {
    return nullptr;
}

// The file is indexed on the lookup after this many scans of it. Indexing
// costs some eight scans (measured on 1,000 to 100,000 lines); spread over
// four scans first, no number of lookups costs more than reading the file
// line by line for each would, and every lookup after that is one probe.
constexpr int scans_before_index = 4;

// The copy in use, replaced whole so that a thread holding the old one can
// finish its lookup in it; and the text of the file last scanned, with the
// number of lookups that scanned it.
std::mutex cache_lock;
std::shared_ptr<const Snapshot> cache;  // guarded by cache_lock
std::shared_ptr<const FileText> seen;   // guarded by cache_lock
int seen_scans = 0;                     // guarded by cache_lock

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
    std::shared_ptr<const FileText> text;
    int scans = 0;
    {
        std::lock_guard<std::mutex> g(cache_lock);
        if (cache && cache->id.same(path, st)) {
            snap = cache;
        } else if (seen && seen->id.same(path, st)) {
            text = seen;
            scans = seen_scans++;
        }
    }
    if (text && scans < scans_before_index) return scan_text(ts, text->text, key, line);
    if (text) {
        snap = index_text(ts, *text);
        if (!snap) return -1;
        std::lock_guard<std::mutex> g(cache_lock);
        cache = snap;
        seen.reset();
    }
    if (snap) {
        const char* found = snap->find(make_key(key));
        if (found == nullptr) return 0;
        std::memcpy(line, found, std::strlen(found) + 1);
        return 1;
    }
    const std::shared_ptr<FileText> fresh = read_file(path);
    if (!fresh) return -1;
    if (!fresh->racy) {
        std::lock_guard<std::mutex> g(cache_lock);
        seen = fresh;
        seen_scans = 1;
    }
    return scan_text(ts, fresh->text, key, line);
}

}  // namespace hostres
