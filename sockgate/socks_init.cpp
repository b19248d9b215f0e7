// SOCKSinit: the one-time set-up from the environment.
#include "sockgate/backend.h"
#include "sockgate/state.h"

#include <arpa/inet.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sockgate {

SocksState socks_state;

namespace {

const char* env(const char* name) { return secure_getenv(name); }

// Calls fn for each non-empty piece of text between ':', ',' and ' '.
template <typename F>
void split_list(std::string_view text, F fn) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find_first_of(":, ", i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) fn(text.substr(i, end - i));
        i = end + 1;
    }
}

void init_body(SocksState& st) {
    st.socks_port = htons(1080);
    st.me = sockaddr_in{};
    {
        std::lock_guard g(st.cursin_lock);
        st.cursin = sockaddr_in{};
    }

    const char* hn = env("HOSTNAME");
    utsname u{};
    if (!(hn && *hn)) hn = (uname(&u) == 0) ? u.nodename : "";
    st.socks_src_name.assign(hn, strnlen(hn, kMaxName));

    if (const char* v = env("SOCKS_DOMAIN")) {
        split_list(v, [&](std::string_view d) {
            if (st.internal_domains >= kMaxDomains || d.size() >= kDomainLen) return;
            auto& slot = st.int_domain[st.internal_domains++];
            std::memcpy(slot.data(), d.data(), d.size());
            slot[d.size()] = '\0';
        });
    }
    if (const char* v = env("SOCKS_NS")) {
        split_list(v, [&](std::string_view s) {
            if (st.external_ns >= kMaxExtNs || s.size() > 15) return;
            char text[16] = {};
            std::memcpy(text, s.data(), s.size());
            in_addr a{};
            if (inet_aton(text, &a) == 0) return;   // not an address: no server
            st.ext_ns[st.external_ns++].s_addr = sgapi::inet_addr(text);
        });
    }
    if (const char* v = env("SOCKS_SERVER")) {
        st.has_def_server = true;
        st.socks_def_server = v;
    }
    if (const char* v = env("SOCKS_CONF"); v && *v) st.conf_path = v;
    // What a destination no rule matches gets; the rules file's own
    // default (direct) unless asked otherwise, as sockgate-run -s does.
    if (const char* v = env("SOCKS_DEFAULT"); v && std::strcmp(v, "relay") == 0) st.relay_unmatched = true;
    if (const char* v = env("SOCKS_VERBOSE"); v && *v && std::strcmp(v, "0") != 0) st.verbose = true;
    const char* user = env("USER");
    st.socks_src_user = user ? user : "vemnauser";
}

void names_body(SocksState& st) {
    // HOSTNAME is rarely exported on Linux; the node name stands in. A name
    // that does not resolve leaves `me` empty (nothing below depends on it);
    // only a HOSTNAME the user set is worth a message.
    const char* hn = env("HOSTNAME");
    const bool from_env = hn && *hn;
    if (first_address(sgapi::gethostbyname(st.socks_src_name.c_str()), &st.me.sin_addr.s_addr)) {
        st.me.sin_family = AF_INET;
    } else if (from_env) {
        std::fprintf(stderr, "gethostbyname(%s): error #%d\n", st.socks_src_name.c_str(),
                     sgapi::h_error());
    }
    sgapi::res_init();
}

void port_body(SocksState& st) {
    if (auto* s = sgapi::getservbyname("socks", "tcp"))
        st.socks_port = static_cast<uint16_t>(s->s_port);
}

}  // namespace

void SOCKSinit() {
    std::call_once(socks_state.init_once, [] {
        init_body(socks_state);
        if (!socks_state.lazy_names) {
            socks_names_init();
            socks_port_init();
        }
        socks_state.socks_init_done.store(1, std::memory_order_release);
    });
}

void socks_names_init() {
    std::call_once(socks_state.names_once, [] { names_body(socks_state); });
}

void socks_port_init() {
    std::call_once(socks_state.port_once, [] { port_body(socks_state); });
}

}  // namespace sockgate
