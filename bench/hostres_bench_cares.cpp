// c-ares's ares_gethostbyname, sequential: one lookup at a time, driven
// with select until its callback has run.
#include <ares.h>
#include <netdb.h>
#include <sys/select.h>

#include <cstring>

#include "bench/hostres_bench.h"

namespace {

// One channel serves every lookup, so cares_init must succeed before the first one, and none may
// follow cares_cleanup.
ares_channel channel;

// Stores 1 for a reply with at least one address and 2 for any other outcome; both differ from the
// initial 0, so a failed lookup also ends the loop in cares_lookup.
void on_host(void* arg, int status, int /*timeouts*/, hostent* h) {
    *static_cast<int*>(arg) = (status == ARES_SUCCESS && h != nullptr && h->h_addr_list[0] != nullptr) ? 1 : 2;
}

}  // namespace

bool cares_init() {
    if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) return false;
    ares_options opts{};
    char lookups[] = "b";  // DNS only, like the other two
    opts.lookups = lookups;
    return ares_init_options(&channel, &opts, ARES_OPT_LOOKUPS) == ARES_SUCCESS;
}

namespace {

bool cares_lookup(const char* name, int family) {
    int done = 0;
    // The callback may run inside this call, so done is tested before the first select.
    ares_gethostbyname(channel, name, family, on_host, &done);
    while (done == 0) {
        fd_set r, w;
        FD_ZERO(&r);
        FD_ZERO(&w);
        const int nfds = ares_fds(channel, &r, &w);
        // No descriptors means no query is pending and waiting would be pointless; done still 0
        // returns false.
        if (nfds == 0) break;
        timeval tv{}, *tvp = ares_timeout(channel, nullptr, &tv);
        select(nfds, &r, &w, nullptr, tvp);
        // Runs even when select timed out, since this call also drives retries and expiry.
        ares_process(channel, &r, &w);
    }
    return done == 1;
}

}  // namespace

bool cares_gethostbyname(const char* name) { return cares_lookup(name, AF_INET); }
bool cares_gethostbyname6(const char* name) { return cares_lookup(name, AF_INET6); }

void cares_cleanup() {
    ares_destroy(channel);
    ares_library_cleanup();
}
