#include "ftp/tls_policy.h"

namespace {
// The reply's code, or 0 when the line does not start with three digits
// and a blank (or the end).
int reply_code(std::string_view line) {
    if (line.size() < 3) return 0;
    int v = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        v = v * 10 + (line[i] - '0');
    }
    if (line.size() > 3 && line[3] != ' ') return 0;
    return v < 100 ? 0 : v;
}
}  // namespace

TlsNext tls_reply_next(TlsStep step, std::string_view line, TlsMode mode) {
    int code = reply_code(line);
    bool ok;
    switch (step) {
    // RFC 4217 section 4: 234 is the only acceptance of AUTH TLS (334 asks
    // for an ADAT exchange this client does not do).
    case TlsStep::Auth: ok = code == 234; break;
    // Sections 8 and 9: PBSZ and PROT are accepted with 200.
    case TlsStep::Pbsz:
    case TlsStep::Prot: ok = code == 200; break;
    default: ok = false; break;
    }
    if (ok) return step == TlsStep::Auth ? TlsNext::Handshake : TlsNext::Continue;
    // A refused PBSZ or PROT after TLS is up leaves the data in clear: as
    // bad as no TLS when it is required.
    return mode == TlsMode::Required ? TlsNext::Refuse : TlsNext::Plain;
}

bool parse_pbsz_reply(std::string_view line, int64_t* size) {
    *size = -1;
    size_t at = line.find("PBSZ=");
    if (at == std::string_view::npos) return true;
    size_t i = at + 5;
    int64_t v = 0;
    size_t digits = 0;
    // 10 digits hold any 32-bit size (RFC 2228 section 3: a 32-bit value).
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (++digits > 10) return false;
        v = v * 10 + (line[i] - '0');
    }
    if (digits == 0) return false;
    *size = v;
    return true;
}

const char* tls_mode_name(TlsMode m) {
    switch (m) {
    case TlsMode::Off: return "off";
    case TlsMode::Try: return "try";
    case TlsMode::Required: return "required";
    }
    return "?";
}

