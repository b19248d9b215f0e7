// The FTP reply reader (RFC 959 section 4.2) as a pure byte-at-a-time parser,
// so every split of the input is the same. Telnet commands inside the reply
// are refused (RFC 854: WILL/WONT get DONT, DO/DONT get WONT) and never shown.
// Shown text goes through the terminal-safe filter (control bytes visible).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftp/safetext.h"

struct ReplyParser {
    // Whole reply.
    int code = 0;         // code of the current line (digits at positions 1..3)
    int opening = 0;      // code of the first line of a multi-line reply
    int cont = 0;         // continuation lines seen
    int pasvstate = 0;    // 0 idle, 1 227 seen, 2 capturing, 3 done
    size_t pasvlen = 0;
    char pasv[64] = {};   // address text of a 227 reply; 63 bytes at most
    // Current line.
    int pos = 0;          // bytes of the line so far (IAC sequences excluded)
    int first = 0;        // first byte of the line, 0 for none
    bool shown = false;   // some byte of the line was displayed
    int iac = 0;          // 0 data, 1 after IAC, 2 after WILL/WONT, 3 after DO/DONT
    size_t textlen = 0;
    char text[128] = {};  // the line as received (no CR/LF, IAC removed), cut at 127
    SafeText safe;        // UTF-8 state of the displayed text
};

struct ReplyView {
    int verbose = 0;             // the client's verbose setting
    bool proxflag = false;       // prefix shown lines with the host name
    const char* host = "";
    const uint8_t* rtable = nullptr;  // received-data translation, 128 entries
};

// What one byte produced: text to display and a Telnet answer to send.
struct ReplyOutput {
    char show[128];
    size_t nshow = 0;
    uint8_t answer[3];
    size_t nanswer = 0;
};

enum class ReplyStep { More, Done };

// Feed one byte. Done means the reply is complete: its class is
// reply_class(p), its code p.code. The parser is then ready for the next reply.
ReplyStep reply_feed(ReplyParser& p, const ReplyView& v, uint8_t byte, ReplyOutput& out);
// Start value for a new reply.
void reply_reset(ReplyParser& p);
// First digit of the last line minus '0' (what getreply returns).
int reply_class(const ReplyParser& p);
// True when the finished reply closes the connection (421 in code or opening).
bool reply_closes(const ReplyParser& p);
