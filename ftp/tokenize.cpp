/*
 * Splits a command line into blank-separated words, copied with their terminators into the
 * caller's buffer, with argv pointing into it. It also records where the second word starts in the
 * original line, so the rest can be taken unsplit: for "put  a b" altarg is 5.
 */
#include "ftp/tokenize.h"

TokResult tokenize(std::string_view line, Tokens& t) {
    size_t sp = 0;     // scan position
    size_t ap = 0;     // next free byte of buf
    int slrflag = 0;   // tokens seen, counted to 2
    t.argc = 0;
    t.altarg = -1;
    TokResult result = TokResult::Ok;
    auto at_end = [&] { return sp >= line.size() || line[sp] == '\0'; };
    for (;;) {
        char* token = nullptr;
        // A '!' or '$' in the first column is a word by itself: "!ls" gives "!" and "ls", with
        // altarg 1.
        if (!at_end() && (line[sp] == '!' || line[sp] == '$') && slrflag == 0) {
            if (ap + 2 > t.bufsize) break;
            token = t.buf + ap;
            t.buf[ap++] = line[sp++];
            t.buf[ap++] = '\0';
            slrflag = 1;
        } else {
            if (!at_end() && (line[sp] == '!' || line[sp] == '$') && slrflag == 1) {
                t.altarg = static_cast<long>(sp);
            }
            while (!at_end() && (line[sp] == ' ' || line[sp] == '\t')) ++sp;
            if (at_end()) {
                if (slrflag == 1) t.altarg = -1;
                break;
            }
            if (slrflag < 2) {
                ++slrflag;
                if (slrflag == 2) t.altarg = static_cast<long>(sp);
            }
            size_t start = ap;
            bool quoted = false;
            while (!at_end()) {
                char c = line[sp];
                if (!quoted && (c == ' ' || c == '\t')) break;
                ++sp;
                if (c == '"') {
                    quoted = !quoted;
                    continue;
                }
                // Characters that don't fit are dropped but still scanned, which keeps one byte
                // for the terminator.
                if (ap + 1 < t.bufsize) t.buf[ap++] = c;
            }
            if (ap == start) continue;  // "" alone gives nothing
            t.buf[ap++] = '\0';
            token = t.buf + start;
        }
        // One argv slot stays free for the closing null pointer: with maxargs 4, a fourth word
        // gives TooMany.
        if (static_cast<size_t>(t.argc) + 1 >= t.maxargs) {
            result = TokResult::TooMany;
            break;
        }
        t.argv[t.argc++] = token;
    }
    t.argv[t.argc] = nullptr;
    return result;
}
