// Fuzz target: the four database grammars. The input becomes each file of
// a private ETC directory in turn and is read to its end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    while (hostres::servent* s = hostres::getservent()) {
        check_list(s->s_aliases);
        if (s->s_proto == nullptr) std::abort();
    }
    hostres::endservent();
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
