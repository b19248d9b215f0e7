// What the user's terminal understands, read once from its terminfo entry
// (ncurses' libtinfo), with a built-in xterm table where TERM names no
// usable entry. The console back end composes every sequence it writes
// from this record; nothing else in the program reads terminfo.
#pragma once

#include <cstdint>
#include <string>

namespace ntk {

struct TermCaps {
    std::string name;            // the entry used; empty for the built-in table
    std::string smcup, rmcup;    // enter / leave the alternate screen (may be empty)
    std::string smkx, rmkx;      // keypad transmit mode on / off
    std::string rmam, smam;      // auto margins off / on (may be empty)
    std::string sgr0;            // all attributes off
    std::string clear;           // erase the whole screen (cursor left anywhere)
    std::string el;              // erase to the end of the line (empty: not used)
    std::string ed;              // erase to the end of the screen (empty: not used)
    std::string civis, cnorm;    // cursor hidden / normal
    std::string ind, ri;         // index and reverse index inside the scrolling region
    std::string csr_reset;       // scrolling region back to the whole screen
    std::string cup, csr;        // parametrised: tiparm formats
    bool cup_ecma = true;        // cup is ECMA-48 CUP: formatted without tiparm
    bool csr_ecma = true;        // csr is DECSTBM
    bool bce = false;            // erases fill with the current background
    bool xenl = true;            // the last column does not wrap until the next character
    int colours = 8;             // 0: monochrome
    bool compact_sgr = true;     // ECMA-48 colours: one SGR with 0;fg;bg[;5]
    std::string fg[16], bg[8];   // setaf / setab for the PC colours (ANSI order)
    std::string bold, blink, rev;
    bool resize_request = true;  // xterm window operation 8 (CSI 8;r;c t)
};

// Fills caps for the terminal type term (nullptr or empty: the built-in
// table). An entry without cursor addressing is not usable either. fd is
// the terminal's descriptor (setupterm reads its size only).
void term_caps_load(TermCaps& caps, const char* term, int fd);

// The built-in table: the xterm / ECMA-48 sequences.
void term_caps_builtin(TermCaps& caps);

// Sequences with parameters, appended to out. Rows and columns count from 0.
void term_cup(const TermCaps& caps, std::string& out, int row, int col);
void term_csr(const TermCaps& caps, std::string& out, int top, int bottom);
// The PC attribute byte (foreground B G R + intensity in bits 0-3,
// background in 4-6, blink in 7), all other attributes off first.
void term_sgr(const TermCaps& caps, std::string& out, uint8_t attr);

}  // namespace ntk
