// Linked into ftp_ring, a build of the program for tests and benchmarks:
// every transfer takes the ring, so both data paths meet the real servers.
#include "ftp/transfer.h"

namespace {
// Runs before main (xfer_settings is constant-initialised before any
// dynamic initialiser).
const bool forced = (xfer_settings.force_ring = true);
}  // namespace
