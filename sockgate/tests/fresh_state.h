// The library as a new process finds it: the one-time set-up not yet run,
// nothing decided. ctest runs each case in a process of its own, but the
// whole program runs them all in one, where SOCKSinit's once-only set-up
// would otherwise keep the first case's environment.
#pragma once

#include "sockgate/state.h"

#include <new>

namespace sgtest {

inline void fresh_socks_state() {
    using sockgate::SocksState;
    sockgate::socks_state.~SocksState();
    new (&sockgate::socks_state) SocksState();
}

}  // namespace sgtest
