// The command line: ftp [options] [host [port]], where host is a name or
// address, user@host, or an ftp:// or ftps:// URL. The parsers set the
// program's settings and say what main prints and whether it ends; they
// print nothing and never end the program themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftp/ftp_var.h"
#include "ftp/url.h"

enum class FtpStream : uint8_t { None, Out, Err };

// What main does with a parse: print `message` on its stream, then the
// usage text on `help`'s, then end with `status` when it is >= 0. With
// status -1 the program goes on (message then holds warnings only).
struct FtpStartOutcome {
    int status = -1;
    FtpStream messageTo = FtpStream::None;
    char message[400] = {};
    FtpStream help = FtpStream::None;
};

// The first connection the command line asks for.
struct FtpFirstOpen {
    int argc = 0;                  // 0: no host given
    char* argv[MAXARGS] = {};      // "open", host [, port ...], null
    bool is_url = false;
    FtpUrl url;                    // the URL's parts (login_pass may point into it)
    char open_word[5] = "open";
    char implicit_port[4] = "990";
};

// The switches of argv[1..] (and --help, --version as the first argument)
// into the settings and `table` (size bytes, the -c module name). *first
// is set to the index of the first operand.
FtpStartOutcome ftp_parse_switches(int argc, char** argv, char* table, size_t size, int* first);

// The operands argv[0..argc): the host, a URL or user@host, and the port.
// Sets login_user, login_pass and tls_implicit as the first open needs
// them; `open` is kept by the caller for as long as those are in use.
FtpStartOutcome ftp_parse_target(int argc, char** argv, FtpFirstOpen* open);
