/* One lookup through libhostres from C. */
#ifndef NTKIT_TESTING_C_LOOKUP_H
#define NTKIT_TESTING_C_LOOKUP_H
#ifdef __cplusplus
extern "C" {
#endif
/* Queries go over streams, one try: a refused server answers at once. */
void c_use_streams(void);
/* The calling thread's socket error, -1 when the process has no socket
 * service to ask. */
int c_socket_error(void);
/* 1 when name resolved; the lookup error and the socket error either way. */
int c_lookup(const char* name, int* h_error, int* sock_error);
#ifdef __cplusplus
}
#endif
#endif
