// libhostres: host, network, protocol and service lookups over the database
// files of the ETC directory and DNS (RFC 1034/1035), address conversion,
// name compression, rexec, host name and time of day.
//
// Every entry point is a C symbol under its upper-case name. Results live in
// storage owned by the library, one set per calling thread, valid until the
// same thread's next call of the same family. This header deliberately
// stands in for <netdb.h> and <resolv.h>: do not include those in the same
// translation unit (they turn h_errno and _res into macros).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace hostres {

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
    sockaddr_in nsaddr_list[3];   // name servers, network order
    uint16_t id;                  // identifier of the last query built
    char defdname[256];           // default domain; text of a search line
    char* dnsrch[4];              // search list: up to 3 domains, then null
};

static_assert(sizeof(sockaddr_in) == 16);
static_assert(offsetof(res_state, retrans) == 0);
static_assert(offsetof(res_state, retry) == 4);
static_assert(offsetof(res_state, options) == 8);
static_assert(offsetof(res_state, nscount) == 12);
static_assert(offsetof(res_state, nsaddr_list) == 16);
static_assert(offsetof(res_state, id) == 64);
static_assert(offsetof(res_state, defdname) == 66);
static_assert(offsetof(res_state, dnsrch) == 328);
static_assert(sizeof(res_state) == 360);

// Option bits of res_state::options.
enum : uint32_t {
    RES_INIT = 0x1,        // configuration has been read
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
enum : int32_t {
    HOST_NOT_FOUND = 1,  // the name does not exist
    TRY_AGAIN = 2,       // no answer, server failure, no usable records
    NO_RECOVERY = 3,     // query could not be built, or refused
    NO_DATA = 4,         // the name has no record of the asked type
};
#endif

// Time value of GETTIMEOFDAY / SETTIMEOFDAY.
struct timeval32 {
    uint32_t tv_sec;   // seconds since 1970-01-01 00:00 UTC
    uint32_t tv_usec;  // microseconds
};

}  // namespace hostres

extern "C" {

// Address utilities.
uint32_t LSWAP(uint32_t v);
uint16_t BSWAP(uint16_t v);
uint32_t INET_ADDR(const char* text);
uint32_t INET_LNAOF(uint32_t addr);
uint32_t INET_NETOF(uint32_t addr);
in_addr INET_MAKEADDR(uint32_t net, uint32_t lna);
uint32_t INET_NETWORK(const char* text);
char* INET_NTOA(in_addr addr);

// Host lookups: DNS first, then the hosts file.
hostres::hostent* GETHOSTBYNAME(const char* name);
hostres::hostent* GETHOSTBYADDR(const char* addr, int32_t len, int32_t type);

// Database files.
hostres::netent* GETNETBYNAME(const char* name);
hostres::netent* GETNETBYADDR(uint32_t net, int32_t type);
void SETNETENT(int32_t stayopen);
void ENDNETENT(void);
hostres::netent* GETNETENT(void);
void SETPROTOENT(int32_t stayopen);
void ENDPROTOENT(void);
hostres::protoent* GETPROTOENT(void);
hostres::protoent* GETPROTOBYNAME(const char* name);
hostres::protoent* GETPROTOBYNUMBER(int32_t proto);
hostres::servent* GETSERVBYPORT(int32_t port, const char* proto);
hostres::servent* GETSERVBYNAME(const char* name, const char* proto);
void SETSERVENT(int32_t stayopen);
void ENDSERVENT(void);
hostres::servent* GETSERVENT(void);
void SETHOSTENT(int32_t stayopen);
void ENDHOSTENT(void);
hostres::hostent* GETHOSTENT(void);
hostres::hostent* _GETHTBYNAME(const char* name);
hostres::hostent* _GETHTBYADDR(const char* addr, int32_t len, int32_t type);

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
extern hostres::res_state _RES;

// Host name, rexec, time of day.
int32_t GETHOSTNAME(char* name, int32_t size);
int32_t REXEC(char** host, int32_t port, const char* user, const char* passwd, const char* cmd,
              int32_t* errsock);
int32_t SETTIMEOFDAY(const hostres::timeval32* tv, const uint16_t* zone);
int32_t GETTIMEOFDAY(hostres::timeval32* tv, const uint16_t* zone);

// Result-through-argument variants: *result receives the thread's record.
int32_t GETHOSTBYNAME_R(const char* name, hostres::hostent** result);
int32_t GETHOSTBYADDR_R(const char* addr, int32_t len, int32_t type, hostres::hostent** result);
int32_t GETSERVBYNAME_R(const char* name, const char* proto, hostres::servent** result);
// The calling thread's own last lookup error.
int32_t TCP_H_ERRNO(void);

// Entry points by ordinal (index 1..51; 0 is null). Data ordinals hold the
// object's address.
extern const void* const HOSTRES_ORDINALS[52];

}  // extern "C"
