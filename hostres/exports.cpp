// The C entry points of the shared library: thin forwards to the internal
// operations, plus the ordinal array generated from ordinals.def.
#include "hostres/internal.h"
#include "hostres/backend.h"

#include <iterator>

// Publishes the resolver under unmangled upper-case C names and, for callers that go by number, as
// an array of addresses. Most entries hand their arguments to the internal function of the same
// name and return its result unchanged. The _R entries instead return 0 or -1, store the record
// through a pointer, and draw on the calling thread's state for error codes. The default
// visibility keeps the names exported even when the library is built with hidden symbols.
#define HOSTRES_API extern "C" __attribute__((visibility("default")))

using namespace hostres;

// Swaps whatever the host's own byte order is, unlike htonl: 0x01020304 becomes 0x04030201.
HOSTRES_API uint32_t LSWAP(uint32_t v) { return __builtin_bswap32(v); }
HOSTRES_API uint16_t BSWAP(uint16_t v) { return __builtin_bswap16(v); }
HOSTRES_API uint32_t INET_ADDR(const char* text) { return inet_addr(text); }
HOSTRES_API uint32_t INET_LNAOF(uint32_t addr) { return inet_lnaof(addr); }
HOSTRES_API uint32_t INET_NETOF(uint32_t addr) { return inet_netof(addr); }
HOSTRES_API in_addr INET_MAKEADDR(uint32_t net, uint32_t lna) { return inet_makeaddr(net, lna); }
HOSTRES_API uint32_t INET_NETWORK(const char* text) { return inet_network(text); }
HOSTRES_API char* INET_NTOA(in_addr addr) { return inet_ntoa(addr); }

HOSTRES_API hostent* GETHOSTBYNAME(const char* name) { return gethostbyname(name); }
HOSTRES_API hostent* GETHOSTBYADDR(const char* addr, int32_t len, int32_t type) {
    return gethostbyaddr(addr, len, type);
}
HOSTRES_API hostent* GETHOSTBYNAME2(const char* name, int32_t family) { return gethostbyname2(name, family); }
HOSTRES_API int32_t GETADDRINFO(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    return getaddrinfo(node, service, hints, res);
}
HOSTRES_API void FREEADDRINFO(addrinfo* ai) { freeaddrinfo(ai); }
HOSTRES_API const char* GAI_STRERROR(int32_t code) { return gai_strerror(code); }

// Names and aliases of a networks, protocol or services entry point into the thread's single line
// buffer, so a later read of any database file on this thread overwrites them. Callers copy what
// they want to keep.
HOSTRES_API netent* GETNETBYNAME(const char* name) { return getnetbyname(name); }
HOSTRES_API netent* GETNETBYADDR(uint32_t net, int32_t type) { return getnetbyaddr(net, type); }
// The keep-open flag is ORed in, so SETNETENT(0) after SETNETENT(1) still leaves the file open
// between lookups; ENDNETENT is what clears it. The protocol and services pairs work the same way.
HOSTRES_API void SETNETENT(int32_t stayopen) { setnetent(stayopen); }
HOSTRES_API void ENDNETENT(void) { endnetent(); }
HOSTRES_API netent* GETNETENT(void) { return getnetent(); }
HOSTRES_API void SETPROTOENT(int32_t stayopen) { setprotoent(stayopen); }
HOSTRES_API void ENDPROTOENT(void) { endprotoent(); }
HOSTRES_API protoent* GETPROTOENT(void) { return getprotoent(); }
HOSTRES_API protoent* GETPROTOBYNAME(const char* name) { return getprotobyname(name); }
HOSTRES_API protoent* GETPROTOBYNUMBER(int32_t proto) { return getprotobynumber(proto); }
// The port is compared in network byte order: for port 23 a little-endian caller passes htons(23),
// which is 0x1700 or 5888. A null proto accepts the first entry with that port, whatever its
// protocol.
HOSTRES_API servent* GETSERVBYPORT(int32_t port, const char* proto) { return getservbyport(port, proto); }
HOSTRES_API servent* GETSERVBYNAME(const char* name, const char* proto) { return getservbyname(name, proto); }
HOSTRES_API void SETSERVENT(int32_t stayopen) { setservent(stayopen); }
HOSTRES_API void ENDSERVENT(void) { endservent(); }
HOSTRES_API servent* GETSERVENT(void) { return getservent(); }
HOSTRES_API void SETHOSTENT(int32_t stayopen) { sethostent(stayopen); }
HOSTRES_API void ENDHOSTENT(void) { endhostent(); }
HOSTRES_API hostent* GETHOSTENT(void) { return gethostent(); }
// Shares its file handle with GETHOSTENT and closes it after the search, so a GETHOSTENT walk in
// progress starts again from the first entry.
HOSTRES_API hostent* _GETHTBYNAME(const char* name) { return _gethtbyname(name); }
HOSTRES_API hostent* _GETHTBYADDR(const char* addr, int32_t len, int32_t type) {
    return _gethtbyaddr(addr, len, type);
}

HOSTRES_API int32_t DN_EXPAND(const uint8_t* msg, const uint8_t* eom, const uint8_t* src, char* dst,
                              int32_t size) {
    return dn_expand(msg, eom, src, dst, size);
}
HOSTRES_API int32_t DN_COMP(const char* name, uint8_t* dst, int32_t size, uint8_t** dnptrs,
                            uint8_t** lastdnptr) {
    return dn_comp(name, dst, size, dnptrs, lastdnptr);
}
HOSTRES_API int32_t DN_SKIPNAME(const uint8_t* src, const uint8_t* eom) { return dn_skipname(src, eom); }
HOSTRES_API int32_t DN_FIND(const char* name, const uint8_t* msg, uint8_t** dnptrs, uint8_t** lastdnptr) {
    return dn_find(name, msg, dnptrs, lastdnptr);
}
HOSTRES_API uint16_t _GETSHORT(const uint8_t* p) { return _getshort(p); }
HOSTRES_API uint32_t _GETLONG(const uint8_t* p) { return _getlong(p); }
HOSTRES_API void PUTSHORT(uint16_t v, uint8_t* p) { putshort(v, p); }
HOSTRES_API void PUTLONG(uint32_t v, uint8_t* p) { putlong(v, p); }
HOSTRES_API int32_t RES_INIT(void) { return res_init(); }
HOSTRES_API int32_t RES_MKQUERY(int32_t op, const char* name, int32_t cls, int32_t type, const uint8_t* data,
                                int32_t datalen, const uint8_t* newrr, uint8_t* buf, int32_t buflen) {
    return res_mkquery(op, name, cls, type, data, datalen, newrr, buf, buflen);
}
HOSTRES_API int32_t RES_SEND(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen) {
    return res_send(msg, msglen, answer, anslen);
}

HOSTRES_API int32_t GETHOSTNAME(char* name, int32_t size) { return gethostname(name, size); }
HOSTRES_API int32_t REXEC(char** host, int32_t port, const char* user, const char* passwd, const char* cmd,
                          int32_t* errsock) {
    return rexec(host, port, user, passwd, cmd, errsock);
}
HOSTRES_API int32_t SETTIMEOFDAY(const timeval32* tv, const uint16_t* zone) { return settimeofday(tv, zone); }
HOSTRES_API int32_t GETTIMEOFDAY(timeval32* tv, const uint16_t* zone) { return gettimeofday(tv, zone); }

// The _R variants hand back a pointer to the thread's own record.
HOSTRES_API int32_t GETHOSTBYNAME_R(const char* name, hostent** result) {
    if (result == nullptr) {
        net::sock_set_error(variant.err_fault);
        return -1;
    }
    // Fetched before the lookup so that its error code is at hand if the lookup fails.
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    hostent* h = gethostbyname(name);
    if (h == nullptr) {
        // The resolver's code replaces the socket error, so a caller of this variant reads the
        // reason from there. The result pointer is left unwritten on failure.
        net::sock_set_error(ts->thread_h_errno);
        return -1;
    }
    *result = h;
    return 0;
}

// Follows the same contract as GETHOSTBYNAME_R; a null proto matches a service of any protocol.
HOSTRES_API int32_t GETSERVBYNAME_R(const char* name, const char* proto, servent** result) {
    if (result == nullptr) {
        net::sock_set_error(variant.err_fault);
        return -1;
    }
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    servent* s = getservbyname(name, proto);
    if (s == nullptr) {
        net::sock_set_error(ts->thread_h_errno);
        return -1;
    }
    *result = s;
    return 0;
}

// Differs from the by-name variants: the thread state is fetched before the pointer check, because
// a null result pointer also clears thread_h_errno, and a failed lookup returns -1 without setting
// the socket error here.
HOSTRES_API int32_t GETHOSTBYADDR_R(const char* addr, int32_t len, int32_t type, hostent** result) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    if (result == nullptr) {
        ts->thread_h_errno = 0;
        net::sock_set_error(variant.err_fault);
        return -1;
    }
    hostent* h = gethostbyaddr(addr, len, type);
    if (h == nullptr) return -1;
    *result = h;
    return 0;
}

HOSTRES_API int32_t TCP_H_ERRNO(void) {
    netdb_thread_state* ts = get_thread_state();
    return ts == nullptr ? -1 : ts->thread_h_errno;
}

// Function and data addresses by ordinal. ordinals.def lists the ordinals
// in order from 1, which the check below holds it to.
#define HOSTRES_ORD(ord, name) ord,
constexpr int listed_ordinals[] = {
#include "hostres/ordinals.def"
};
#undef HOSTRES_ORD
consteval bool ordinals_in_sequence() {
    for (int i = 0; i < int(std::size(listed_ordinals)); ++i)
        if (listed_ordinals[i] != i + 1) return false;
    return true;
}
static_assert(ordinals_in_sequence() && std::size(listed_ordinals) == 55);

#define HOSTRES_ORD(ord, name) reinterpret_cast<const void*>(&::name),
HOSTRES_API const void* const HOSTRES_ORDINALS[56] = {
    nullptr,
#include "hostres/ordinals.def"
};
#undef HOSTRES_ORD
