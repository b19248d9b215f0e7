// Inside the transfer engine: the four pumps (two per direction) and how
// they note what they saw. Only the engine's own files include this.
#pragma once

#include "ftp/transfer.h"

// The kernel fast path: put by sendfile(2), get by splice(2) socket ->
// pipe -> file, large recv/write blocks where splice cannot serve.
void fast_send(Transfer& t);
void fast_recv(Transfer& t);
// The ring: the main thread on one end, a worker thread on the other.
void ring_send(Transfer& t, Ring& ring);
void ring_recv(Transfer& t, Ring& ring);

// A data-connection call failed with err. A broken connection (EPIPE) also
// raises the socket layer's broken-connection event, as its own sends do.
void xfer_net_failed(Transfer& t, int err);
// A read or write of the local file failed with err.
inline void xfer_local_failed(Transfer& t, int err) { t.seen.local_errno = err; }
