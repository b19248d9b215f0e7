// Rules file lines: word splitting, address and port words, operators.
// Name lookups answer from a small fixed table so that runs are repeatable.
#include "sockgate/rules.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

bool host(const char* name, uint32_t* a) {
    if (std::strcmp(name, "relay") != 0) return false;
    *a = htonl(0x0A000001);
    return true;
}
bool net(const char* name, uint32_t* n) {
    if (std::strcmp(name, "lab") != 0) return false;
    *n = 0xC0A801;
    return true;
}
uint32_t dotted(const char* text) { return inet_addr(text); }
int port(const char* name) { return std::strcmp(name, "telnet") == 0 ? 23 : -1; }

const sockgate::RuleLookup kLookup = {host, net, dotted, port};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Every line as a rule of its own, and the whole input as a file.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, std::min(end - start, sockgate::kMaxLine));
        sockgate::Rule rule;
        if (sockgate::parse_rule(line, kLookup, rule) == sockgate::RuleError::none)
            (void)sockgate::rule_matches(rule, htonl(0xC0A80109), 23);
        start = end + 1;
    }
    if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r")) {
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_addr.s_addr = htonl(0xC0A80109);
        dst.sin_port = htons(23);
        FILE* saved = stderr;
        stderr = fopen("/dev/null", "w");
        (void)sockgate::decide_from(f, dst, kLookup);
        fclose(stderr);
        stderr = saved;
        fclose(f);
    }
    return 0;
}
