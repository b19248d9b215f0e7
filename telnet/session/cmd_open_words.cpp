#include "telnet/session/cmd_open_words.h"

#include "telnet/session/net_seam.h"

#include <strings.h>

#include <cstdlib>

int open_words(const char (*words)[132], int count, OpenWords* out) {
    *out = OpenWords{};
    const char* operands[2] = {nullptr, nullptr};
    int operandCount = 0;
    const char* portOption = nullptr;
    for (int i = 1; i < count; ++i) {
        const char* w = words[i];
        if (!w[0]) continue;
        if (strcasecmp(w, "-p") == 0) {
            int v = i + 1;
            while (v < count && !words[v][0]) ++v;
            if (v >= count || portOption) return -1;
            portOption = words[v];
            i = v;
            continue;
        }
        if (operandCount == 2) return -1;
        operands[operandCount++] = w;
    }
    if (portOption && operandCount == 2) return -1;
    out->host = operands[0];
    out->port = portOption ? portOption : operands[1];
    return 0;
}

long open_port_word(const char* word) {
    long port = std::atol(word);
    if (port == 0) {
        // Read as 0: a service name (telnet host smtp), as -p takes it.
        int service = net_service_port(word);
        return service > 0 ? service : -1;
    }
    return port >= 1 && port <= 65535 ? port : -1;
}
