// The exported C entry points and the table that finds them by ordinal.
// Everything declared in the public header is exported; the version
// script keeps the rest of the library local.
#pragma GCC visibility push(default)
#include "sockgate/sockgate.h"
#pragma GCC visibility pop

#include "sockgate/ops.h"

#include <iterator>

extern "C" {

int RACCEPT(int s, sockaddr* addr, int* len) { return sockgate::Raccept(s, addr, len); }
int RBIND(int s, const sockaddr* addr, int len) { return sockgate::Rbind(s, addr, len); }
int RCONNECT(int s, const sockaddr* addr, int len) {
    return sockgate::Rconnect(s, addr, len);
}
int RGETSOCKNAME(int s, sockaddr* addr, int* len) {
    return sockgate::Rgetsockname(s, addr, len);
}
int RLISTEN(int s, int backlog) { return sockgate::Rlisten(s, backlog); }
hostres::hostent* RGETHOSTBYNAME(const char* name) { return sockgate::Rgethostbyname(name); }

#define SOCKGATE_ORD(ord, name) reinterpret_cast<const void*>(&name),
const void* const SOCKGATE_ORDINALS[7] = {
    nullptr,
#include "sockgate/ordinals.def"
};
#undef SOCKGATE_ORD

}  // extern "C"

// The rows above are placed by position: each must sit at its ordinal.
#define SOCKGATE_ORD(ord, name) ord,
constexpr int kOrdinals[] = {
    0,
#include "sockgate/ordinals.def"
};
#undef SOCKGATE_ORD
static_assert(std::size(kOrdinals) == std::size(SOCKGATE_ORDINALS));
constexpr bool ordinals_in_place() {
    for (size_t i = 0; i < std::size(kOrdinals); ++i)
        if (kOrdinals[i] != static_cast<int>(i)) return false;
    return true;
}
static_assert(ordinals_in_place(), "ordinals.def rows must be in ordinal order from 1");
