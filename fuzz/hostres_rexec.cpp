// Fuzz target: rexec against a scripted server (see fake_net.h): the
// status byte and the error line the server sends. Whatever it sends,
// what reaches the user's error stream holds no terminal control (C0
// but tab and newline, DEL, C1) and stays within the line's bound.
//
// Input: flags (bit 0: ask for the error stream), then the script.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fake_net.h"
#include "hostres/internal.h"
#include "platform/safetext.h"
#include "platform/sock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(512);
    server.sin_addr.s_addr = htonl(0x7F000001);
    fakenet::start(data + 1, size - 1, server);

    char* text = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&text, &len);
    if (mem == nullptr) std::abort();
    FILE* saved = stderr;
    stderr = mem;
    char host[] = "127.0.0.1";
    char* ahost = host;
    int32_t fd2 = -1;
    const int32_t s = hostres::rexec(&ahost, htons(512), "user", "password", "command", data[0] & 1 ? &fd2 : nullptr);
    std::fflush(mem);
    stderr = saved;
    std::fclose(mem);
    if (s >= 0) sockcore::sock_close(s);
    if (fd2 >= 0) sockcore::sock_close(fd2);
    fakenet::reset();

    // The error line (at most 1024 bytes, each shown in at most
    // SAFE_MAX_PER_BYTE) and the library's own messages.
    if (len > 1024 * SAFE_MAX_PER_BYTE + 1024) std::abort();
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) std::abort();
    }
    if (len > 0 && safe_has_c1(text)) std::abort();
    std::free(text);
    return 0;
}
