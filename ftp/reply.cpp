/*
 * Turns a server's reply, one byte per call, into its code, the address text of a 227 reply,
 * displayable text and Telnet refusals. All state between bytes sits in the ReplyParser, while
 * ReplyOutput holds only what the current byte produced and must be used before the next call.
 * Done leaves the last line's code and counters in place for reply_class and reply_closes, so
 * reply_reset has to run before the next reply's first byte.
 */
#include "ftp/reply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251;

void show_byte(ReplyOutput& out, SafeText& st, uint8_t c) {
    if (out.nshow + SAFE_MAX_PER_BYTE <= sizeof out.show) out.nshow += safe_feed(st, c, out.show + out.nshow);
}

void show_end(ReplyOutput& out, SafeText& st) {
    if (out.nshow + SAFE_MAX_PER_BYTE <= sizeof out.show) out.nshow += safe_flush(st, out.show + out.nshow);
}

void show_host(ReplyOutput& out, const char* host) {
    // Host names are at most 79 bytes; the room holds them with ':'.
    int n = std::snprintf(out.show + out.nshow, sizeof out.show - out.nshow, "%s:", host);
    // snprintf returns the length it wanted to write, so the count is clamped to what was stored.
    if (n > 0) out.nshow += std::min(static_cast<size_t>(n), sizeof out.show - out.nshow - 1);
}

bool line_visible(const ReplyParser& p, const ReplyView& v) {
    return v.verbose > 0 || (v.verbose == 0 && p.first == '5');
}
}  // namespace

void reply_reset(ReplyParser& p) { p = ReplyParser{}; }

int reply_class(const ReplyParser& p) { return p.first - '0'; }

bool reply_closes(const ReplyParser& p) { return p.code == 421 || p.opening == 421; }

ReplyStep reply_feed(ReplyParser& p, const ReplyView& v, uint8_t c, ReplyOutput& out) {
    out.nshow = 0;
    out.nanswer = 0;
    switch (p.iac) {
    case 1:
        if (c == WILL || c == WONT) {
            p.iac = 2;
        } else if (c == DO || c == DONT) {
            p.iac = 3;
        } else {
            p.iac = 0;  // any other command is ignored
        }
        return ReplyStep::More;
    case 2:
    case 3:
        out.answer[0] = IAC;
        out.answer[1] = p.iac == 2 ? DONT : WONT;
        out.answer[2] = c;
        out.nanswer = 3;
        p.iac = 0;
        return ReplyStep::More;
    default:
        break;
    }
    if (c == IAC) {
        p.iac = 1;
        return ReplyStep::More;
    }
    if (c == '\n') {
        if (line_visible(p, v)) {
            show_end(out, p.safe);
            show_byte(out, p.safe, '\n');
        }
        p.text[p.textlen] = '\0';
        // A first line "230-Hi" sets opening to 230 and clears code for the next line. The reply
        // ends at a later line whose own code equals opening, such as "230 Done".
        if (p.cont != 0 && p.code != p.opening) {
            if (p.opening == 0) p.opening = p.code;
            p.code = 0;
            p.first = 0;
            p.pos = 0;
            return ReplyStep::More;
        }
        return ReplyStep::Done;
    }
    if (p.pos == 0) {
        p.code = 0;
        p.textlen = 0;
    }
    ++p.pos;
    if (v.rtable != nullptr && (c & 0x80) != 0) c = v.rtable[c & 0x7f];
    if (c != '\r') {
        // With verbose 0 only lines starting with 5 show, from their fifth byte on: "550 No file"
        // appears as "No file".
        bool vis = v.verbose > 0 || (v.verbose == 0 && p.first == '5' && p.pos > 4);
        if (vis) {
            if (v.proxflag && p.pos == (v.verbose == 0 ? 5 : 1)) show_host(out, v.host);
            show_byte(out, p.safe, c);
        }
        if (p.textlen < sizeof p.text - 1) p.text[p.textlen++] = static_cast<char>(c);
    }
    if (p.pos < 4 && c >= '0' && c <= '9') p.code = p.code * 10 + (c - '0');
    // Capture starts at the first digit after the code and separator, so "227 Ok (10,0,0,1,4,1)"
    // leaves "10,0,0,1,4,1" in pasv.
    if (p.pasvstate == 0 && p.code == 227) {
        p.pasvstate = 1;
    } else if (p.pasvstate == 1 && p.pos > 4 && c >= '0' && c <= '9') {
        p.pasvstate = 2;
        p.pasv[p.pasvlen++] = static_cast<char>(c);
    } else if (p.pasvstate == 2) {
        if (c == '\r' || c == ')') {
            p.pasv[p.pasvlen] = '\0';
            p.pasvstate = 3;
        } else if (p.pasvlen < sizeof p.pasv - 1) {
            p.pasv[p.pasvlen++] = static_cast<char>(c);
        }
    }
    if (p.pos == 4 && c == '-') {
        // Zeroing the code keeps a "230-more" line from matching opening and ending the reply
        // early.
        if (p.cont != 0) p.code = 0;
        ++p.cont;
    }
    if (p.pos == 1) p.first = c;
    return ReplyStep::More;
}
