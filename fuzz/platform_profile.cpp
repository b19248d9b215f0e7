// Profile parser: any text, looked up under names taken from its own first
// bytes; a value found is never longer than the text.
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view app = text.substr(0, size > 4 ? 4 : size);
    std::string_view key = text.substr(size > 4 ? 4 : size, 4);
    for (auto [a, k] : {std::pair{app, key}, std::pair{std::string_view("BASE"), std::string_view("TCPCODEP")}}) {
        auto v = ntk::profile_lookup(text, a, k);
        if (v && v->size() > size) std::abort();
    }
    return 0;
}
