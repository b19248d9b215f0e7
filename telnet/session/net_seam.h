// Name lookups and connects of the open command, reached through the
// resolver (hostres) and SOCKS (sockgate) libraries.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

// IPv4 address (network order) of dotted text, or INADDR_NONE.
uint32_t net_inet_addr(const char* text);
// Dotted text of an address in network order.
std::string net_inet_ntoa(uint32_t address);
// Host lookup: the official name and every IPv4 address. false when unknown.
bool net_gethostbyname(const char* name, std::string* official, std::vector<uint32_t>* addresses);
// Port of a tcp service in host order, or -1.
int net_service_port(const char* service);
// Connect through the SOCKS rules. 0, or -1 with the socket error set.
int net_connect(int socket, const sockaddr_in* address);
// The same for any family (IPv6 goes direct: SOCKS v4 carries IPv4 only).
int net_connect_any(int socket, const sockaddr* address, socklen_t len);
// IPv6 addresses of a name (AAAA records, then the hosts file), or of IPv6
// text with an optional zone; the official name when official is empty.
bool net_gethostbyname6(const char* name, std::string* official, std::vector<sockaddr_in6>* addresses);
