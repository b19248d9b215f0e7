// Fuzz target: the hosts file's parsed copy against the line-by-line
// reader. The input becomes the hosts file; every name, alias and IPv4
// address the reader enumerates is looked up through the copy, which must
// give the first entry the reader gives for it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostres/internal.h"

namespace {

const std::string& etc_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/hostres_fuzz_hc.XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        ::setenv("ETC", d, 1);
        return std::string(d);
    }();
    return dir;
}

struct Entry {
    std::string name;
    uint32_t addr;
    std::vector<std::string> aliases;
};

void check(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        for (size_t k = 0; k <= e.aliases.size(); ++k) {
            const std::string& name = k == 0 ? e.name : e.aliases[k - 1];
            // The reader's first entry for this name.
            const Entry* first = nullptr;
            for (const Entry& c : entries) {
                bool match = ::strcasecmp(c.name.c_str(), name.c_str()) == 0;
                for (const std::string& a : c.aliases) match = match || ::strcasecmp(a.c_str(), name.c_str()) == 0;
                if (match) {
                    first = &c;
                    break;
                }
            }
            hostres::hostent* h = hostres::_gethtbyname(name.c_str());
            if (first == nullptr || h == nullptr || first->name != h->h_name ||
                std::memcmp(&first->addr, h->h_addr_list[0], 4) != 0)
                std::abort();
        }
        const Entry* first = nullptr;
        for (const Entry& c : entries)
            if (c.addr == e.addr) {
                first = &c;
                break;
            }
        hostres::hostent* h = hostres::_gethtbyaddr(reinterpret_cast<const char*>(&e.addr), 4, AF_INET);
        if (h == nullptr || first->name != h->h_name) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = etc_dir() + "/hosts";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<Entry> entries;
    while (hostres::hostent* h = hostres::gethostent()) {
        Entry e{h->h_name, 0, {}};
        std::memcpy(&e.addr, h->h_addr_list[0], 4);
        for (char** a = h->h_aliases; *a != nullptr; ++a) e.aliases.emplace_back(*a);
        entries.push_back(std::move(e));
    }
    hostres::endhostent();

    // First as written just now, which every lookup scans; then with an old
    // modification time, new at every run, which is indexed from the fifth
    // lookup on (hosts_cache.cpp).
    for (int way = 0; way < 2; ++way) {
        if (way == 1) {
            static long run = 0;
            const timespec t[2] = {{1000000000 + ++run, 0}, {1000000000 + run, 0}};
            if (::utimensat(AT_FDCWD, path.c_str(), t, 0) != 0) std::abort();
            // Lookups enough for the next one to index the file.
            for (int i = 0; i < 4; ++i) hostres::_gethtbyname("prime.invalid");
        }
        check(entries);
    }
    return 0;
}
