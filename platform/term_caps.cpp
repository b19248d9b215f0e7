// terminfo(5) through libtinfo: setupterm once, the strings copied out and
// the entry freed again, so that rendering needs no library state. The
// parametrised ones the renderer meets on every frame (cup, csr) are
// formatted by hand when they are the ECMA-48 forms, which every entry of
// the xterm, screen/tmux and Linux console families has.
#include "platform/term_caps.h"

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstring>

namespace ntk {

namespace {

constexpr char kEcmaCup[] = "\x1b[%i%p1%d;%p2%dH";
constexpr char kEcmaCsr[] = "\x1b[%i%p1%d;%p2%dr";

// tigetstr: nullptr when absent, (char*)-1 when the name is no string.
std::string str_cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    // Padding ($<5>) is for delays tputs would make; no terminal on a
    // pseudo-terminal or a console of today needs them.
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

bool flag_cap(const char* name) { return tigetflag(name) > 0; }

std::string param1(const std::string& fmt, int p) {
    if (fmt.empty()) return {};
    const char* s = tiparm(fmt.c_str(), p);
    return s ? std::string(s) : std::string();
}

std::string ecma_sgr(int n) { return "\x1b[" + std::to_string(n) + "m"; }

}  // namespace

void term_caps_builtin(TermCaps& c) {
    c = TermCaps{};
    c.smcup = "\x1b[?1049h";
    c.rmcup = "\x1b[?1049l";
    c.smkx = "\x1b=";
    c.rmkx = "\x1b>";
    c.rmam = "\x1b[?7l";
    c.smam = "\x1b[?7h";
    c.sgr0 = "\x1b[0m";
    c.clear = "\x1b[2J";
    c.el = "\x1b[K";
    c.ed = "\x1b[J";
    c.civis = "\x1b[?25l";
    c.cnorm = "\x1b[?25h";
    c.ind = "\x1b" "D";
    c.ri = "\x1bM";
    c.csr_reset = "\x1b[r";
    c.cup = kEcmaCup;
    c.csr = kEcmaCsr;
    c.colours = 16;
    for (int i = 0; i < 8; ++i) {
        c.fg[i] = ecma_sgr(30 + i);
        c.fg[i + 8] = ecma_sgr(90 + i);
        c.bg[i] = ecma_sgr(40 + i);
    }
    c.bold = ecma_sgr(1);
    c.blink = ecma_sgr(5);
    c.rev = ecma_sgr(7);
}

void term_caps_load(TermCaps& c, const char* term, int fd) {
    term_caps_builtin(c);
    if (term == nullptr || *term == '\0') return;
    int err = 0;
    if (setupterm(term, fd, &err) != OK) return;
    const std::string cup = str_cap("cup");
    if (cup.empty()) {
        // A terminal without cursor addressing cannot hold a screen.
        del_curterm(cur_term);
        return;
    }
    TermCaps t{};
    t.name = term;
    t.smcup = str_cap("smcup");
    t.rmcup = str_cap("rmcup");
    t.smkx = str_cap("smkx");
    t.rmkx = str_cap("rmkx");
    t.rmam = str_cap("rmam");
    t.smam = str_cap("smam");
    t.sgr0 = str_cap("sgr0");
    t.clear = str_cap("clear");
    t.el = str_cap("el");
    t.ed = str_cap("ed");
    t.civis = str_cap("civis");
    t.cnorm = str_cap("cnorm");
    t.ind = str_cap("ind");
    t.ri = str_cap("ri");
    t.cup = cup;
    t.csr = str_cap("csr");
    t.cup_ecma = t.cup == kEcmaCup;
    t.csr_ecma = t.csr == kEcmaCsr;
    if (t.csr_ecma) t.csr_reset = "\x1b[r";
    t.bce = flag_cap("bce");
    t.xenl = flag_cap("xenl");
    const std::string setaf = str_cap("setaf"), setab = str_cap("setab");
    const int colours = tigetnum("colors");
    t.colours = setaf.empty() || setab.empty() || colours < 8 ? 0 : colours;
    t.bold = str_cap("bold");
    t.blink = str_cap("blink");
    t.rev = str_cap("rev");
    if (t.colours > 0) {
        for (int i = 0; i < 8; ++i) {
            t.fg[i] = param1(setaf, i);
            t.bg[i] = param1(setab, i);
            t.fg[i + 8] = t.colours >= 16 ? param1(setaf, i + 8) : t.fg[i];
        }
    }
    // No standard capability names xterm's window operations; the XT
    // extension marks the entries of terminals that follow xterm there.
    t.resize_request = flag_cap("XT");
    // The ECMA-48 colours (8.3.117) combine into one SGR with the reset.
    bool ecma = t.colours > 0 && t.blink == ecma_sgr(5) && (t.colours >= 16 || t.bold == ecma_sgr(1));
    for (int i = 0; i < 8 && ecma; ++i)
        ecma = t.fg[i] == ecma_sgr(30 + i) && t.bg[i] == ecma_sgr(40 + i) &&
               (t.colours < 16 || t.fg[i + 8] == ecma_sgr(90 + i));
    t.compact_sgr = ecma;
    del_curterm(cur_term);
    if (t.sgr0.empty() || t.clear.empty()) return;  // unusable: the built-in table stays
    c = std::move(t);
}

void term_cup(const TermCaps& c, std::string& out, int row, int col) {
    if (c.cup_ecma) {
        char buf[24];
        int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    if (const char* s = tiparm(c.cup.c_str(), row, col)) out += s;
}

void term_csr(const TermCaps& c, std::string& out, int top, int bottom) {
    if (c.csr_ecma) {
        char buf[24];
        int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dr", top + 1, bottom + 1);
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    if (c.csr.empty()) return;
    if (const char* s = tiparm(c.csr.c_str(), top, bottom)) out += s;
}

// PC attribute colours are B G R from bit 0; ANSI colours are R G B.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void term_sgr(const TermCaps& c, std::string& out, uint8_t attr) {
    const int fg = kAnsiColour[attr & 7], bg = kAnsiColour[(attr >> 4) & 7];
    const bool bright = (attr & 0x08) != 0, blink = (attr & 0x80) != 0;
    if (c.compact_sgr) {
        char buf[32];
        int n;
        if (c.colours >= 16)
            n = std::snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", (bright ? 90 : 30) + fg, 40 + bg, blink ? ";5" : "");
        else
            n = std::snprintf(buf, sizeof buf, "\x1b[0;%s%d;%d%sm", bright ? "1;" : "", 30 + fg, 40 + bg,
                              blink ? ";5" : "");
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    out += c.sgr0;
    if (c.colours == 0) {
        // Monochrome: a coloured background shows as reverse video.
        if (bg != 0) out += c.rev;
        if (bright) out += c.bold;
        if (blink) out += c.blink;
        return;
    }
    // Eight colours: intensity is bold, as on the Linux console.
    if (bright && c.colours < 16) out += c.bold;
    if (blink) out += c.blink;
    out += c.fg[bright ? fg + 8 : fg];
    out += c.bg[bg];
}

}  // namespace ntk
