// What the client does with the server's answers to the RFC 4217 commands
// (AUTH TLS, PBSZ, PROT), as a pure decision over the reply, so that every
// reply a server may give has one outcome and can be tested without a
// socket.
#pragma once

#include <cstdint>
#include <string_view>

// The `tls` setting: never, when offered (the default), or insist.
enum class TlsMode { Off, Try, Required };

enum class TlsStep { Auth, Pbsz, Prot };

enum class TlsNext {
    Handshake,  // AUTH accepted (234): start TLS now
    Continue,   // PBSZ or PROT accepted: go on
    Plain,      // refused, and the setting allows going on without (a note is shown)
    Refuse,     // refused, and the setting does not allow it: close, no login
};

// The outcome of the reply `line` (the last line, "NNN text") to `step`
// under `mode`. A reply that is not a well-formed line counts as a refusal.
TlsNext tls_reply_next(TlsStep step, std::string_view line, TlsMode mode);

// "off", "try" or "required".
const char* tls_mode_name(TlsMode m);

// RFC 4217 section 9: a PBSZ reply may name the size the server will use
// ("200 PBSZ=0"). The size named into *size, or -1 when the reply names
// none. False when the reply names one that is not a number.
bool parse_pbsz_reply(std::string_view line, int64_t* size);
