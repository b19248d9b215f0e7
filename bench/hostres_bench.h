// The peers measured beside libhostres, each in a translation unit of its
// own (their headers and ours define the same macro names).
#pragma once

// glibc's stub resolver: res_query for an A record; true when answered.
bool glibc_res_query(const char* name);
// The same for an AAAA record (RFC 3596).
bool glibc_res_query_aaaa(const char* name);

// c-ares: one channel, DNS only; ares_gethostbyname run to completion.
bool cares_init();
bool cares_gethostbyname(const char* name);
// The same for family AF_INET6 (AAAA records).
bool cares_gethostbyname6(const char* name);
void cares_cleanup();
