// libhostres: host, network, protocol and service lookups over the database
// files of the ETC directory and DNS (RFC 1034/1035), address conversion,
// name compression, rexec, host name and time of day.
//
// Every entry point is a C symbol under its upper-case name. Results live in
// storage owned by the library, one set per calling thread, valid until the
// same thread's next call of the same family. This header deliberately
// stands in for <netdb.h> and <resolv.h>: do not include those in the same
// translation unit (they turn h_errno and _res into macros).
//
// The header is C (C99) and C++. In C the records are plain `struct
// hostent` and so on; in C++ they live in namespace hostres, so that they
// can meet the system's <netdb.h> types of the same names, and are also
// named at global scope when <netdb.h> is not in the way.
#ifndef HOSTRES_H
#define HOSTRES_H

#include <netinet/in.h>

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define HOSTRES_TYPE(name) hostres::name
namespace hostres {
#else
#include <stddef.h>
#include <stdint.h>
#define HOSTRES_TYPE(name) struct name
#endif

// Host entry. Addresses are IPv4 in network byte order.
struct hostent {
    char* h_name;         // official name
    char** h_aliases;     // null-terminated alias list
    int32_t h_addrtype;   // 2 (AF_INET)
    int32_t h_length;     // bytes per address: 4
    char** h_addr_list;   // null-terminated address list
};

// Network entry.
struct netent {
    char* n_name;         // official name
    char** n_aliases;     // null-terminated alias list
    int32_t n_addrtype;   // 2
    uint32_t n_net;       // network number, host order, right-aligned
};

// Protocol entry.
struct protoent {
    char* p_name;         // official name
    char** p_aliases;     // null-terminated alias list
    int32_t p_proto;      // protocol number
};

// Service entry.
struct servent {
    char* s_name;         // official name
    char** s_aliases;     // null-terminated alias list
    int32_t s_port;       // port in network order in the low 16 bits
    char* s_proto;        // protocol name
};

// The resolver configuration shared by all threads of a process. Other
// programs read and write it through the `_RES` data export, so the order
// and width of every field are fixed.
struct res_state {
    int32_t retrans;              // base retransmission time, seconds
    int32_t retry;                // passes over the server list
    uint32_t options;             // RES_* bits
    int32_t nscount;              // entries of nsaddr_list in use (1..3)
    struct sockaddr_in nsaddr_list[3];   // name servers, network order
    uint16_t id;                  // identifier of the last query built
    char defdname[256];           // default domain; text of a search line
    char* dnsrch[4];              // search list: up to 3 domains, then null
};

#ifdef __cplusplus
#define HOSTRES_ASSERT(e) static_assert(e, #e)
#else
// C99 has no static_assert: an array of size -1 stops the compile.
#define HOSTRES_ASSERT(e) extern int hostres_layout_check[(e) ? 1 : -1]
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
// The layout other programs rely on (checked where the compiler can).
HOSTRES_ASSERT(sizeof(struct sockaddr_in) == 16);
HOSTRES_ASSERT(offsetof(struct res_state, retrans) == 0);
HOSTRES_ASSERT(offsetof(struct res_state, retry) == 4);
HOSTRES_ASSERT(offsetof(struct res_state, options) == 8);
HOSTRES_ASSERT(offsetof(struct res_state, nscount) == 12);
HOSTRES_ASSERT(offsetof(struct res_state, nsaddr_list) == 16);
HOSTRES_ASSERT(offsetof(struct res_state, id) == 64);
HOSTRES_ASSERT(offsetof(struct res_state, defdname) == 66);
#if defined(__x86_64__) || defined(__aarch64__)
HOSTRES_ASSERT(offsetof(struct res_state, dnsrch) == 328);
HOSTRES_ASSERT(sizeof(struct res_state) == 360);
#endif
#endif
#undef HOSTRES_ASSERT

// Option bits of res_state::options. In C the "configuration read" bit is
// RES_INITDONE, since RES_INIT is the function there.
#ifdef __cplusplus
enum : uint32_t {
    RES_INIT = 0x1,        // configuration has been read
#else
enum {
    RES_INITDONE = 0x1,    // configuration has been read
#endif
    RES_DEBUG = 0x2,       // trace lines on standard output
    RES_USEVC = 0x8,       // stream connection instead of datagrams
    RES_PRIMARY = 0x10,    // primary-server bit in queries
    RES_IGNTC = 0x20,      // take truncated datagram answers as they are
    RES_RECURSE = 0x40,    // recursion desired
    RES_DEFNAMES = 0x80,   // append the default domain to single labels
    RES_STAYOPEN = 0x100,  // keep the socket after an answer from server 0
    RES_DNSRCH = 0x200,    // go on through the search list after a miss
    RES_DEFAULT = RES_RECURSE | RES_DEFNAMES | RES_DNSRCH,
};

// h_errno values (the same numbers <netdb.h> defines as macros).
#ifndef HOST_NOT_FOUND
#ifdef __cplusplus
enum : int32_t {
#else
enum {
#endif
    HOST_NOT_FOUND = 1,  // the name does not exist
    TRY_AGAIN = 2,       // no answer, server failure, no usable records
    NO_RECOVERY = 3,     // query could not be built, or refused
    NO_DATA = 4,         // the name has no record of the asked type
};
#endif

// An address of GETADDRINFO's list (RFC 3493 section 6.1), laid out as
// the C library's own.
struct addrinfo {
    int ai_flags;                // AI_* of the hints
    int ai_family;               // AF_INET or AF_INET6
    int ai_socktype;             // SOCK_STREAM, SOCK_DGRAM or SOCK_RAW
    int ai_protocol;             // IPPROTO_TCP, IPPROTO_UDP, or the hints' for raw
    socklen_t ai_addrlen;        // bytes at ai_addr
    struct sockaddr* ai_addr;    // sockaddr_in or sockaddr_in6, port filled in
    char* ai_canonname;          // official name, first entry with AI_CANONNAME
    struct addrinfo* ai_next;    // next entry, null at the end
};

// Flags of addrinfo::ai_flags and GETADDRINFO's results, with the numbers
// <netdb.h> uses, so that code written for either reads the same.
#ifndef AI_PASSIVE
#ifdef __cplusplus
enum : int32_t {
#else
enum {
#endif
    AI_PASSIVE = 0x1,        // no node: the wildcard address, for a listener
    AI_CANONNAME = 0x2,      // ai_canonname of the first entry
    AI_NUMERICHOST = 0x4,    // the node must be an address; no lookup
    AI_V4MAPPED = 0x8,       // AF_INET6 without AAAA records: IPv4 as ::ffff:a.b.c.d
    AI_ALL = 0x10,           // with AI_V4MAPPED: the mapped IPv4 ones as well
    AI_ADDRCONFIG = 0x20,    // only families this host has a non-loopback address of
    AI_NUMERICSERV = 0x400,  // the service must be a port number
};
#ifdef __cplusplus
enum : int32_t {
#else
enum {
#endif
    EAI_BADFLAGS = -1,    // flags not known, or AI_CANONNAME without a node
    EAI_NONAME = -2,      // the name, or a numeric-only node or service, is not known
    EAI_AGAIN = -3,       // no answer from the servers: try later
    EAI_FAIL = -4,        // a failure that a retry will not mend
    EAI_NODATA = -5,      // the name has no address
    EAI_FAMILY = -6,      // ai_family not AF_UNSPEC, AF_INET or AF_INET6
    EAI_SOCKTYPE = -7,    // ai_socktype or ai_protocol not supported
    EAI_SERVICE = -8,     // the service is not known for the socket type
    EAI_ADDRFAMILY = -9,  // a numeric node of another family than asked
    EAI_MEMORY = -10,     // out of memory
};
#endif

// Time value of GETTIMEOFDAY / SETTIMEOFDAY.
struct timeval32 {
    uint32_t tv_sec;   // seconds since 1970-01-01 00:00 UTC
    uint32_t tv_usec;  // microseconds
};

#ifdef __cplusplus
}  // namespace hostres

// A program written in C and built as C++ names the records as C does
// (struct hostent ...). Left out where <netdb.h> came first, whose records
// carry the same names; define HOSTRES_NO_GLOBAL_NAMES to leave them out.
#if !defined(_NETDB_H) && !defined(_RESOLV_H_) && !defined(HOSTRES_NO_GLOBAL_NAMES)
using hostres::hostent;
using hostres::netent;
using hostres::protoent;
using hostres::servent;
using hostres::addrinfo;
using hostres::RES_DEBUG;
using hostres::RES_USEVC;
using hostres::RES_PRIMARY;
using hostres::RES_IGNTC;
using hostres::RES_RECURSE;
using hostres::RES_DEFNAMES;
using hostres::RES_STAYOPEN;
using hostres::RES_DNSRCH;
using hostres::RES_DEFAULT;
enum : uint32_t { RES_INITDONE = hostres::RES_INIT };  // as in C
using hostres::AI_PASSIVE;
using hostres::AI_CANONNAME;
using hostres::AI_NUMERICHOST;
using hostres::AI_V4MAPPED;
using hostres::AI_ALL;
using hostres::AI_ADDRCONFIG;
using hostres::AI_NUMERICSERV;
using hostres::EAI_BADFLAGS;
using hostres::EAI_NONAME;
using hostres::EAI_AGAIN;
using hostres::EAI_FAIL;
using hostres::EAI_NODATA;
using hostres::EAI_FAMILY;
using hostres::EAI_SOCKTYPE;
using hostres::EAI_SERVICE;
using hostres::EAI_ADDRFAMILY;
using hostres::EAI_MEMORY;
#endif

extern "C" {
#endif

// Address utilities.
uint32_t LSWAP(uint32_t v);
uint16_t BSWAP(uint16_t v);
uint32_t INET_ADDR(const char* text);
uint32_t INET_LNAOF(uint32_t addr);
uint32_t INET_NETOF(uint32_t addr);
struct in_addr INET_MAKEADDR(uint32_t net, uint32_t lna);
uint32_t INET_NETWORK(const char* text);
char* INET_NTOA(struct in_addr addr);

// Host lookups: DNS first, then the hosts file.
HOSTRES_TYPE(hostent)* GETHOSTBYNAME(const char* name);
// Type 2 (AF_INET, 4 bytes) or 10 (AF_INET6, 16 bytes: ip6.arpa, RFC 3596).
HOSTRES_TYPE(hostent)* GETHOSTBYADDR(const char* addr, int32_t len, int32_t type);
// GETHOSTBYNAME for one family: AF_INET (A records) or AF_INET6 (AAAA,
// RFC 3596; h_length 16).
HOSTRES_TYPE(hostent)* GETHOSTBYNAME2(const char* name, int32_t family);
// The addresses of a node and service for each family and socket type the
// hints allow (null hints: any, with AI_V4MAPPED | AI_ADDRCONFIG), in the
// order to try them (RFC 6724). 0 and a list the caller frees with
// FREEADDRINFO, or an EAI_* code. Reentrant: the list is the caller's.
int32_t GETADDRINFO(const char* node, const char* service, const HOSTRES_TYPE(addrinfo)* hints,
                    HOSTRES_TYPE(addrinfo)** res);
void FREEADDRINFO(HOSTRES_TYPE(addrinfo)* ai);
// Text of an EAI_* code.
const char* GAI_STRERROR(int32_t code);

// Database files.
HOSTRES_TYPE(netent)* GETNETBYNAME(const char* name);
HOSTRES_TYPE(netent)* GETNETBYADDR(uint32_t net, int32_t type);
void SETNETENT(int32_t stayopen);
void ENDNETENT(void);
HOSTRES_TYPE(netent)* GETNETENT(void);
void SETPROTOENT(int32_t stayopen);
void ENDPROTOENT(void);
HOSTRES_TYPE(protoent)* GETPROTOENT(void);
HOSTRES_TYPE(protoent)* GETPROTOBYNAME(const char* name);
HOSTRES_TYPE(protoent)* GETPROTOBYNUMBER(int32_t proto);
HOSTRES_TYPE(servent)* GETSERVBYPORT(int32_t port, const char* proto);
HOSTRES_TYPE(servent)* GETSERVBYNAME(const char* name, const char* proto);
void SETSERVENT(int32_t stayopen);
void ENDSERVENT(void);
HOSTRES_TYPE(servent)* GETSERVENT(void);
void SETHOSTENT(int32_t stayopen);
void ENDHOSTENT(void);
HOSTRES_TYPE(hostent)* GETHOSTENT(void);
HOSTRES_TYPE(hostent)* _GETHTBYNAME(const char* name);
HOSTRES_TYPE(hostent)* _GETHTBYADDR(const char* addr, int32_t len, int32_t type);

// DNS messages (RFC 1035 section 4).
int32_t DN_EXPAND(const uint8_t* msg, const uint8_t* eom, const uint8_t* src, char* dst, int32_t size);
int32_t DN_COMP(const char* name, uint8_t* dst, int32_t size, uint8_t** dnptrs, uint8_t** lastdnptr);
int32_t DN_SKIPNAME(const uint8_t* src, const uint8_t* eom);
int32_t DN_FIND(const char* name, const uint8_t* msg, uint8_t** dnptrs, uint8_t** lastdnptr);
uint16_t _GETSHORT(const uint8_t* p);
uint32_t _GETLONG(const uint8_t* p);
void PUTSHORT(uint16_t v, uint8_t* p);
void PUTLONG(uint32_t v, uint8_t* p);
int32_t RES_INIT(void);
int32_t RES_MKQUERY(int32_t op, const char* name, int32_t cls, int32_t type, const uint8_t* data,
                    int32_t datalen, const uint8_t* newrr, uint8_t* buf, int32_t buflen);
int32_t RES_SEND(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen);

// Data: the process-wide last lookup error and the resolver record.
extern int32_t H_ERRNO;
extern HOSTRES_TYPE(res_state) _RES;

// Host name, rexec, time of day.
int32_t GETHOSTNAME(char* name, int32_t size);
int32_t REXEC(char** host, int32_t port, const char* user, const char* passwd, const char* cmd,
              int32_t* errsock);
int32_t SETTIMEOFDAY(const HOSTRES_TYPE(timeval32)* tv, const uint16_t* zone);
int32_t GETTIMEOFDAY(HOSTRES_TYPE(timeval32)* tv, const uint16_t* zone);

// Result-through-argument variants: *result receives the thread's record.
int32_t GETHOSTBYNAME_R(const char* name, HOSTRES_TYPE(hostent)** result);
int32_t GETHOSTBYADDR_R(const char* addr, int32_t len, int32_t type, HOSTRES_TYPE(hostent)** result);
int32_t GETSERVBYNAME_R(const char* name, const char* proto, HOSTRES_TYPE(servent)** result);
// The calling thread's own last lookup error.
int32_t TCP_H_ERRNO(void);

// Entry points by ordinal (index 1..55; 0 is null). Data ordinals hold the
// object's address.
extern const void* const HOSTRES_ORDINALS[56];

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // HOSTRES_H
