// Fuzz target: the four database grammars. The input becomes each file of
// a private ETC directory in turn and is read to its end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostres/db_line.h"
#include "hostres/internal.h"

namespace {

const std::string& etc_dir() {
    static const std::string dir = [] {
        char tmpl[] = "hostres_fuzz.XXXXXX";  // in the harness's private directory
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        ::setenv("ETC", d, 1);
        return std::string(d);
    }();
    return dir;
}

void put(const char* name, const uint8_t* data, size_t size) {
    const std::string path = etc_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Walks a null-terminated alias list. Calling strlen on each entry also reads the string, so a bad
// pointer shows here; empty strings are read but not counted towards the limit.
void check_list(char** l) {
    int n = 0;
    for (; *l != nullptr; ++l) n += static_cast<int>(std::strlen(*l) > 0);
    if (n > hostres::max_aliases) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    if (size == 0) data = &none;  // the replayer may pass no buffer at all
    put("hosts", data, size);
    put("networks", data, size);
    put("protocol", data, size);
    put("services", data, size);
    while (hostres::hostent* h = hostres::gethostent()) check_list(h->h_aliases);
    hostres::endhostent();
    while (hostres::netent* n = hostres::getnetent()) check_list(n->n_aliases);
    hostres::endnetent();
    while (hostres::protoent* p = hostres::getprotoent()) check_list(p->p_aliases);
    hostres::endprotoent();
    std::vector<std::string> names;   // each entry's name and aliases, as "name/proto"
    while (hostres::servent* s = hostres::getservent()) {
        check_list(s->s_aliases);
        if (s->s_proto == nullptr) std::abort();
        if (names.size() < 64) names.push_back(std::string(s->s_name) + '/' + s->s_proto);
        for (char** a = s->s_aliases; *a != nullptr && names.size() < 64; ++a)
            names.push_back(std::string(*a) + '/' + s->s_proto);
    }
    hostres::endservent();
    // The preload library's port lookup over the same file answers as
    // getservbyname does.
    names.push_back("socks/tcp");
    for (const std::string& np : names) {
        const size_t slash = np.rfind('/');
        const std::string name = np.substr(0, slash), proto = np.substr(slash + 1);
        hostres::servent* s = hostres::getservbyname(name.c_str(), proto.c_str());
        const int want = s != nullptr ? s->s_port : -1;
        FILE* f = std::fopen((etc_dir() + "/services").c_str(), "r");
        if (f == nullptr) std::abort();
        char line[hostres::kLibraryVariant.db_line_size];
        const int got = hostres::serv_port_in(f, name.c_str(), proto.c_str(), line, sizeof line);
        std::fclose(f);
        if (got != want) std::abort();
    }
    hostres::_gethtbyname("localhost");
    const char addr[4] = {127, 0, 0, 1};
    hostres::_gethtbyaddr(addr, 4, 2);
    // IPv6 lines (and their zones) through the same reader.
    if (hostres::hostent* h = hostres::_gethtbyname2("localhost", AF_INET6)) {
        if (h->h_length != 16 || h->h_addrtype != AF_INET6) std::abort();
        check_list(h->h_aliases);
    }
    const char addr6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    hostres::_gethtbyaddr(addr6, 16, AF_INET6);
    return 0;
}
