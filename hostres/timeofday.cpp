// Time of day as seconds and microseconds since 1970-01-01 00:00 UTC, read
// from and set on the system's UTC clock, so that neither the time zone nor
// summer time shifts the result.
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "hostres/internal.h"

namespace hostres {

int32_t gettimeofday(timeval32* tv, const uint16_t* zone) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        std::fprintf(stderr, "return code %d from ClockQuery \n", errno);
        return -1;
    }
    if (tv == nullptr) return 0;
    tv->tv_sec = static_cast<uint32_t>(now.tv_sec);
    tv->tv_usec = static_cast<uint32_t>(now.tv_nsec / 1000);
    if (zone != nullptr) {
        // The caller's zone replaces the library's (seconds west of UTC).
        ::tzset();
        tv->tv_sec = static_cast<uint32_t>(static_cast<int64_t>(tv->tv_sec) - ::timezone + *zone);
    }
    return 0;
}

// The system clock keeps UTC and no zone of its own, so the zone argument
// has nothing to set. Returns 0, or the system's error number.
int32_t settimeofday(const timeval32* tv, const uint16_t* /*zone*/) {
    if (tv == nullptr) return EINVAL;
    const timespec t{static_cast<time_t>(tv->tv_sec), static_cast<long>(tv->tv_usec) * 1000};
    return ::clock_settime(CLOCK_REALTIME, &t) == 0 ? 0 : errno;
}

}  // namespace hostres
