// The decisions on the replies to AUTH TLS, PBSZ and PROT (RFC 4217) and
// the PBSZ reply parser. The first byte picks the step and the setting.
// Whatever the reply, TLS off is never the answer to a required setting:
// a refusal there is always Refuse, and only 234 starts a handshake.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ftp/tls_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TlsStep step = static_cast<TlsStep>(data[0] % 3);
    TlsMode mode = (data[0] & 4) != 0 ? TlsMode::Required : TlsMode::Try;
    std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    TlsNext n = tls_reply_next(step, reply, mode);
    if (mode == TlsMode::Required && n == TlsNext::Plain) std::abort();
    if (n == TlsNext::Handshake && (step != TlsStep::Auth || reply.substr(0, 3) != "234")) std::abort();
    if (n == TlsNext::Continue && reply.substr(0, 3) != "200") std::abort();
    int64_t pbsz = 0;
    if (parse_pbsz_reply(reply, &pbsz) && pbsz < -1) std::abort();
    return 0;
}
