// A recording stand-in for the socket driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ftp/socket16/sockets.h"

// Takes the place of sock16::inet_driver while an instance lives, noting each function code and
// passing requests other than select on to inet_emulated. Select is answered here with nothing
// ready. The records are static, so they outlast the instance and two instances at once would
// share them.
struct FakeDriver {
    static inline std::vector<uint16_t> functions;  // codes of the requests made
    static inline int32_t last_timeout = 0;
    static inline int last_counts[3] = {0, 0, 0};
    static inline bool fail_request = false;

    static int request(uint16_t category, uint16_t function, void* packet, size_t size) {
        functions.push_back(function);
        if (fail_request) return 1;
        if (function == sock16::FN_SELECT) {
            // Nothing is ever ready.
            auto* p = static_cast<sock16::socket_request_select*>(packet);
            last_timeout = p->timeout_ms;
            last_counts[0] = p->nread;
            last_counts[1] = p->nwrite;
            last_counts[2] = p->nexcept;
            // The three groups lie back to back in socks: counts of 2, 1 and 0 mark entries 0 to
            // 2.
            for (int i = 0; i < p->nread + p->nwrite + p->nexcept; ++i) p->socks[i] = -1;
            p->result = 0;
            p->error = 0;
            return 0;
        }
        return sock16::inet_emulated(category, function, packet, size);
    }

    FakeDriver() {
        functions.clear();
        fail_request = false;
        sock16::inet_driver = request;
    }
    ~FakeDriver() { sock16::inet_driver = sock16::inet_emulated; }
};
