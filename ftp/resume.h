// Resumed transfers and the file facts of RFC 3659: SIZE, MDTM and REST
// in stream mode. `restart N` arms a restart point for the next get or
// put; `reget`, `reput` and `newer` work it out themselves.
#pragma once

#include <cstdint>
#include <string_view>

enum class XferDir;

// The armed restart point in bytes, 0 for none. Taken (and cleared) by the
// next transfer, whether it succeeds or not.
extern int64_t restart_point;

// "213 N" (RFC 3659 section 4): the size, or -1 when the reply is not one.
int64_t parse_size_reply(std::string_view reply);
// "213 YYYYMMDDHHMMSS[.F...]" (RFC 3659 section 3), always UTC: seconds
// since the epoch into *when; false when the reply is not one or a field is
// out of range.
bool parse_mdtm_reply(std::string_view reply, int64_t* when);
// The time as "YYYY-MM-DD HH:MM:SS UTC" (at least 24 bytes in out).
void format_utc(int64_t when, char* out, size_t size);

// The remote file's size (SIZE) or modification time (MDTM), asked without
// showing the reply unless debugging. -1 / false when the server does not say.
int64_t remote_size(const char* remote);
bool remote_mtime(const char* remote, int64_t* when);

// The hook of a transfer, run after the data connection is set up and right
// before the transfer command (RFC 3659 section 5: REST must come last).
// With a restart point armed, sends REST; for a send whose server refuses
// REST, turns STOR into APPE (the remote file is then as long as the
// restart point). Sets *from to the offset the data starts at. Returns
// false (message printed) when the transfer must not go ahead.
bool resume_begin(XferDir dir, const char** cmd, const char* local, const char* remote, int64_t* from);

// Commands.
void restart(int argc, char* argv[]);
void reget(int argc, char* argv[]);
void reput(int argc, char* argv[]);
void sizecmd(int argc, char* argv[]);
void modtime(int argc, char* argv[]);
void newer(int argc, char* argv[]);
