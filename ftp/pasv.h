// Passive data connections (RFC 959 PASV, RFC 2428 EPSV): the settings, the
// reply parsers and the connect step that replaces PORT and accept.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string_view>

// --- settings ------------------------------------------------------------------
enum { PASSIVE_OFF = 0, PASSIVE_ON = 1, PASSIVE_AUTO = 2 };
extern int passivemode;   // off: PORT; on: EPSV, PASV; auto: EPSV, PASV, then PORT
extern int epsv4;         // try EPSV first on IPv4 control connections
extern int epsv4bad;      // this server refused EPSV: PASV only until the next open
extern int pasvtrust;     // connect to a 227 reply's own address, not the server's
extern int data_passive;  // the open data socket was connected by us (no accept)

// --- parsers (pure, for the fuzz targets as well) --------------------------------
// The address text of a 227 reply as captured in `pasv` ("h1,h2,h3,h4,p1,p2",
// anything but a digit or a comma after the sixth number ignored): six
// decimal numbers 0-255 of at most three digits, separated by commas.
// False when malformed.
bool parse_pasv_address(std::string_view text, uint8_t out[6]);
// The text of a 229 reply: "(<d><d><d>port<d>)" with one printable delimiter
// d (RFC 2428 section 3), port 1-65535. False when malformed.
bool parse_epsv_reply(std::string_view text, uint16_t* port);

// --- the connect step ----------------------------------------------------------
enum class PassiveResult { Connected, Failed, UseActive };
// Ask the server for a passive address and connect `data` to it. UseActive
// when passive mode is off, or in auto mode after the server refused both.
PassiveResult passive_open();
// Active mode on an IPv6 control connection: a listening socket announced
// by EPRT (RFC 2428). 0 on success, 1 on failure.
int active_open6();
// Accept the server's connection on it (only from the server's address).
void dataconn6();

// Commands.
void setpassive(int argc, char* argv[]);
void setepsv(int argc, char* argv[]);
void setepsv4(int argc, char* argv[]);
void setpasvaddr(int argc, char* argv[]);
const char* passive_mode_name();
