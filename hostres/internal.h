// Internal interface of the resolver: the per-thread record and the
// lower-case operations behind the exports. Nothing here has C linkage, so
// no name can replace a libc function of the process.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hostres/db_line.h"
#include "hostres/hostres.h"
#include "hostres/backend.h"
#include "hostres/static_copy.h"

namespace hostres {

inline constexpr int max_addrs = 35;     // addresses of a DNS host entry

// Results and open files of one calling thread (the single process-wide
// record in the ftp copy).
struct netdb_thread_state {
    netdb_thread_state* next;             // bucket list links
    netdb_thread_state* prev;
    uint32_t thread_id;                   // owning thread
    int dns_socket;                       // socket kept by res_send; -1 = none
    bool dns_socket_vc;                   // dns_socket is a stream
    int32_t thread_h_errno;               // this thread's last lookup error
    int32_t host_stayopen;                // keep-open flags
    int32_t net_stayopen;
    int32_t proto_stayopen;
    int32_t serv_stayopen;
    int32_t ht_stayopen;
    char* host_aliases[max_aliases + 1];
    char* h_addr_ptrs[max_addrs + 1];     // addresses of a DNS answer
    char* net_aliases[max_aliases + 1];
    char* proto_aliases[max_aliases + 1];
    char* serv_aliases[max_aliases + 1];
    uint32_t hostaddr;                    // address of the last hosts line
    alignas(4) unsigned char hostaddr6[16];  // the same for an IPv6 line
    uint32_t hostscope;                   // its scope (interface index); 0 = none
    alignas(4) unsigned char numeric_addr[16];  // a numeric name's, or gethostbyaddr's, address
    uint32_t host_addr;                   // copy of gethostbyaddr's address
    std::FILE* hostf;                     // the four database files
    std::FILE* netf;
    std::FILE* protof;
    std::FILE* servf;
    hostent host;                         // entries handed to callers
    netent net;
    protoent proto;
    servent serv;
    char ntoa_buf[20];                    // text of inet_ntoa
    char* host_addrs[2];                  // {&hostaddr, null}
    char host_name_buf[1024];             // official name of `host`
    alignas(4) char hostbuf[hostbuf_size];  // lines, answer names
    char alias_buf[256];                  // result of hostalias
};

// The calling thread's record, created on first use; null when it cannot
// be allocated.
netdb_thread_state* get_thread_state();

// Sets the lookup error of the thread and the process-wide h_errno.
void set_h_errno(netdb_thread_state* ts, int32_t code);

// Process-wide records. In the shared library these are the data exports.
inline res_state& _res = ::_RES;

// Address utilities.
uint32_t inet_network(const char* text);
// Strict form for the hosts file: false when the text does not parse.
bool inet_parse(const char* text, uint32_t* out);
char* inet_ntoa(in_addr addr);
uint32_t inet_lnaof(uint32_t addr);
uint32_t inet_netof(uint32_t addr);
in_addr inet_makeaddr(uint32_t net, uint32_t lna);

// Database files.
void setnetent(int32_t stayopen);
void endnetent();
netent* getnetent();
netent* getnetbyaddr(uint32_t net, int32_t type);
void setprotoent(int32_t stayopen);
void endprotoent();
protoent* getprotoent();
protoent* getprotobyname(const char* name);
protoent* getprotobynumber(int32_t proto);
void setservent(int32_t stayopen);
void endservent();
servent* getservent();
servent* getservbyport(int32_t port, const char* proto);
void sethostent(int32_t stayopen);
void endhostent();
hostent* gethostent();
hostent* _gethtbyaddr(const char* addr, int32_t len, int32_t type);
// Hosts file by name, entries of one family (AF_INET, AF_INET6) only.
hostent* _gethtbyname2(const char* name, int32_t family);
// Every hosts line naming `name` (any case) of `family` (AF_UNSPEC: both),
// in file order, appended at out[*n] up to `max`: family, 16 address
// bytes (4 used for IPv4), zone. The first line's official name goes to
// canon when canon is empty.
struct HostsAddr {
    int family;               // AF_INET or AF_INET6
    unsigned char addr[16];   // network order
    uint32_t scope;           // IPv6 zone (interface index), 0 = none
};
void hosts_by_name(const char* name, int family, HostsAddr* out, size_t max, size_t* n, char* canon,
                   size_t canon_size);
// Address lookup (shared library and static copy alike).
int32_t getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res);
void freeaddrinfo(addrinfo* ai);
const char* gai_strerror(int32_t code);

// The hosts file's grammar, shared by its reader and its parsed copy.
// Next line of a database file into buf (at least variant.db_line_size
// bytes), its comment and line end removed; null at end of file. A read
// without a newline (an over-long line's first part, or a last line
// without one) is skipped.
char* db_next_line(char* buf, std::FILE* f);
// The entry of one hosts line of `family` (AF_UNSPEC: either) in the
// thread's host record; null when the line is no such entry. The line is
// cut up in place and the entry's strings point into it.
hostent* hosts_parse_line(netdb_thread_state* ts, char* line, int family);

// What a hosts-file lookup asks for: a name, compared without regard to
// case, or the bytes of an address of `family`.
struct HostsKey {
    bool by_name;
    int family;
    const char* bytes;
    size_t len;
};
// The hosts file's parsed copy (hosts_cache.cpp), kept while the file's
// identity, size and modification time stay the same: 1 with the line of
// the first entry for `key` copied into `line` (hostbuf_size bytes), 0
// when the file has none, -1 when the copy cannot answer (the caller then
// scans the file).
int hosts_cache_find(const HostsKey& key, char* line);

// Resolver configuration.

// Message building and names.
uint16_t _getshort(const uint8_t* p);
uint32_t _getlong(const uint8_t* p);
void putshort(uint16_t v, uint8_t* p);
void putlong(uint32_t v, uint8_t* p);
int32_t dn_expand(const uint8_t* msg, const uint8_t* eom, const uint8_t* src, char* dst, int32_t size);
int32_t dn_comp(const char* name, uint8_t* dst, int32_t size, uint8_t** dnptrs, uint8_t** lastdnptr);
int32_t dn_skipname(const uint8_t* src, const uint8_t* eom);
int32_t dn_find(const char* name, const uint8_t* msg, uint8_t** dnptrs, uint8_t** lastdnptr);

// Transport.
// What a send came to: the answer's length, or -1 and the socket error
// number (the back end's form; 0 where none applies) that tells why.
struct SendResult {
    int32_t length;
    int error;
};
// res_send (static_copy.h) is this with the reason put in the socket error.
SendResult send_query(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen);
// Closes the thread's kept resolver socket.
void _res_close();

// Host lookup.
// What the query layer learnt beside the answer, handed up to the entry
// point that publishes it once (publish_lookup).
struct QueryStatus {
    int32_t h_errno_code = -1;  // lookup error code; -1 leaves h_errno as it is
    int sock_error = 0;         // why the transport failed; 0 when it did not
    bool asked_known = false;   // `asked` holds the name last asked
    char asked[1025] = "";      // as dn_expand gives it: the answer's records are matched against it
};
int32_t res_query(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen, QueryStatus& st);
int32_t res_querydomain(const char* name, const char* domain, int32_t cls, int32_t type, uint8_t* answer,
                        int32_t anslen, QueryStatus& st);
int32_t res_search(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen, QueryStatus& st);
// Sets the thread's lookup error and h_errno from st, and the socket error
// when the transport failed (always, with clear_sock_error: 0 then).
void publish_lookup(netdb_thread_state* ts, const QueryStatus& st, bool clear_sock_error);
const char* hostalias(const char* name);
// Where an answer's entry is built: the thread's record, or a caller's own.
struct HostArea {
    hostent* host;
    char** aliases;        // max_aliases + 1 slots
    char** addrs;          // max_addrs + 1 slots
    char* name_buf;        // official name
    size_t name_size;
    char* buf;             // aliases and addresses
    size_t buf_size;
};
HostArea thread_area(netdb_thread_state* ts);
// Bytes of an address of a record type: 4 for A, 16 for AAAA, else 0.
int address_length(int32_t qtype);
// Parses an answer to a query of type qtype (1 A, 28 AAAA) for `asked`
// (null: no record is taken) into `area`. Null with *error set when it
// yields no entry.
hostent* parse_answer(const uint8_t* answer, int32_t anslen, const char* asked, bool inverse, int32_t qtype,
                      const HostArea& area, int32_t* error);
// parse_answer into the thread's record, setting h_errno on failure.
hostent* getanswer(const uint8_t* answer, int32_t anslen, const char* asked, bool inverse, int32_t qtype = 1);

// Host name, rexec, time (shared library only).
int32_t gethostname(char* name, int32_t size);
int32_t rexec(char** host, int32_t port, const char* user, const char* passwd, const char* cmd,
              int32_t* errsock);
int32_t gettimeofday(timeval32* tv, const uint16_t* zone);
int32_t settimeofday(const timeval32* tv, const uint16_t* zone);


}  // namespace hostres
