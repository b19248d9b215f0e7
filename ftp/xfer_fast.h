// The kernel fast path of binary transfers: put by sendfile(2) from the
// file to the data socket, get by splice(2) socket -> pipe -> file, large
// recv/write blocks where splice cannot serve. Hash marks stay one "#" per
// 8192 bytes moved, the last for a partial block.
#pragma once

struct Transfer;

void fast_send(Transfer& t);
void fast_recv(Transfer& t);
