// Rgethostbyname: names outside the internal domains are looked up at the
// external name servers by lending them to the resolver for one lookup.
#include "sockgate/ops.h"

#include "sockgate/state.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <string_view>

namespace sockgate {

namespace {

constexpr int kResInitDone = 0x1;   // RES_INIT bit of _res.options

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// True when name lies inside domain: it ends with the domain at a label
// boundary, so "notcorp.com" is not inside "corp.com".
bool in_domain(std::string_view name, std::string_view domain) {
    if (domain.empty() || name.size() <= domain.size()) return false;
    std::string_view tail = name.substr(name.size() - domain.size());
    if (!iequal(tail, domain)) return false;
    return domain.front() == '.' || name[name.size() - domain.size() - 1] == '.';
}

sgapi::hostent_t* Rgethostbyname(const char* name) {
    ensure_init();
    socks_names_init();
    SocksState& st = socks_state;
    if (!name) return sgapi::gethostbyname(name);
    std::string_view n(name, strnlen(name, kMaxName + 1));
    if (n.find('.') == std::string_view::npos || st.internal_domains == 0 || st.external_ns == 0)
        return sgapi::gethostbyname(name);
    for (int i = 0; i < st.internal_domains; ++i)
        if (in_domain(n, st.int_domain[i].data())) return sgapi::gethostbyname(name);

    std::lock_guard g(st.sockssem);
    auto& res = sgapi::res_state();
    if (!(res.options & kResInitDone)) sgapi::res_init();
    const auto saved_count = res.nscount;
    const auto saved_options = res.options;
    std::array<std::remove_reference_t<decltype(res.nsaddr_list[0])>, kMaxExtNs> saved{};
    std::memcpy(saved.data(), res.nsaddr_list, sizeof saved);
    res.nscount = st.external_ns;
    for (int i = 0; i < st.external_ns; ++i) {
        auto& a = res.nsaddr_list[i];
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = st.ext_ns[i].s_addr;
    }
    // Marked initialised so that a lookup without a resolver file does not
    // re-read it and put the normal servers back mid-lookup.
    res.options |= kResInitDone;
    auto* h = sgapi::gethostbyname(name);
    std::memcpy(res.nsaddr_list, saved.data(), sizeof saved);
    res.nscount = saved_count;
    res.options = saved_options;
    return h;
}

}  // namespace sockgate
