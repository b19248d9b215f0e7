// BSD select over 2048-bit sets, on top of the driver's array form; and the
// layer's millisecond clock.
#include <time.h>

#include <climits>
#include <vector>

#include "ftp/socket16/sockets.h"

namespace sock16 {

// Flattens the sets into one array, read sockets first, then write, then except, because select()
// takes group sizes rather than sets. A socket ready in two sets counts twice in the result. On
// failure the sets stay as the caller filled them.
int bsdselect(int count, bsd_fd_set* readfds, bsd_fd_set* writefds, bsd_fd_set* exceptfds,
              const timeval* timeout) {
    // Keeps the bit tests below inside the 2048-bit sets.
    if (count > BSD_FD_SETSIZE) count = BSD_FD_SETSIZE;
    if (count < 0) count = 0;

    bsd_fd_set* sets[3] = {readfds, writefds, exceptfds};
    int group[3] = {0, 0, 0};
    std::vector<int> socks;
    socks.reserve(16);
    for (int g = 0; g < 3; ++g) {
        if (!sets[g]) continue;
        for (int s = 0; s < count; ++s)
            if (bsd_fd_has(s, sets[g])) {
                socks.push_back(s);
                ++group[g];
            }
    }

    // A null timeout leaves -1, which waits without limit.
    long ms = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
            set_tcperrno(BSD_EINVAL);
            return -1;
        }
        // 2 s and 500000 us give 2500 ms; 900 us alone gives 0, a poll that does not wait.
        long long t = static_cast<long long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
        ms = t > INT32_MAX ? INT32_MAX : static_cast<long>(t);
    }

    // select() overwrites entries with -1, so the copy keeps the numbers needed to clear their
    // bits.
    const std::vector<int> asked = socks;
    int n = select(socks.data(), group[0], group[1], group[2], ms);
    if (n < 0) return -1;

    // Sockets the driver marked not ready leave their set.
    size_t i = 0;
    // This walk must repeat the order of the filling loop, since i runs on across the groups.
    for (int g = 0; g < 3; ++g) {
        if (!sets[g]) continue;
        for (int k = 0; k < group[g]; ++k, ++i)
            if (socks[i] == -1) bsd_fd_del(asked[i], sets[g]);
    }
    return n;
}

// Puts the whole millisecond count in tv_usec and leaves tv_sec at 0. The monotonic clock has no
// calendar meaning, so only differences between two readings are useful.
int gettimeofday(timeval* tv, short* zone) {
    if (tv) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        tv->tv_sec = 0;
        tv->tv_usec = static_cast<suseconds_t>(ts.tv_sec * 1000L + ts.tv_nsec / 1000000L);
    }
    if (zone) {
        // tm_gmtoff counts seconds east of UTC while zone gets minutes west: 3600 becomes -60.
        time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        *zone = static_cast<short>(-local.tm_gmtoff / 60);
    }
    return 0;
}

}  // namespace sock16
