// This host's name: HOSTNAME when set, else the system's node name, up to
// its first dot.
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "hostres/internal.h"

namespace hostres {

int32_t gethostname(char* name, int32_t size) {
    if (name == nullptr || size <= 0) return -1;
    if (const char* env = std::getenv("HOSTNAME"); env != nullptr) {
        const size_t n = std::strlen(env);
        if (n >= static_cast<size_t>(size)) return -1;
        std::memcpy(name, env, n + 1);
        return 0;
    }
    utsname u{};
    if (::uname(&u) != 0) return -1;
    const size_t n = std::strcspn(u.nodename, ".");
    if (n >= static_cast<size_t>(size)) return -1;
    std::memcpy(name, u.nodename, n);
    name[n] = '\0';
    return 0;
}

}  // namespace hostres
