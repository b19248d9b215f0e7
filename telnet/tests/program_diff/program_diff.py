#!/usr/bin/env python3
"""Full-screen programs drawn by tmux and by telnet, cell by cell.

Each case runs one program with one TERM twice, in two tmux panes of the
same size and a UTF-8 locale: (a) directly, and (b) on a loopback telnet
server (inetutils telnetd, TERM from the terminal-type option) reached by
telnet with the emulator row of that TERM. The same keys go to both panes;
after each step both screens are left to settle and captured with their
SGR, and every cell is compared.

A differing character is put in one of these classes:
  unicode  a character outside the code page (or wide, or combining) in
           the row, up to and including the cell: it shifts what follows
  window   the host was told another size than the window's
  other    everything else: an emulation fault
A differing rendition is "mapped" when it is what the console colour model
makes of the reference rendition (bold as intensity, underline as the
underline colour, an underlined space as "_", reverse as swapped colours,
the ansi row's PC font as the code page's glyphs, no colours on vt100),
else "other".

usage: program_diff.py --telnet PATH [--case NAME]... [--row ROW]...
                       [--size COLSxROWS]... [--json FILE] [--show]
                       [--require-zero CLASS,...]
Exits 1 when a class named in --require-zero is not zero in a case whose
text has no character outside ASCII (an ASCII case), or in any case for
"all:CLASS".
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))

# Where telnet's console colour model sends each rendition (defaults: white
# on black, underline colour 2).
DEFAULT_FORE, DEFAULT_BACK, UNDERLINE_COLOUR = 7, 0, 2


# ---- cells -------------------------------------------------------------

class Rend:
    """A cell's rendition as tmux reports it."""
    __slots__ = ("fg", "bg", "bold", "dim", "italic", "ul", "blink", "rev", "invis", "strike")

    def __init__(self):
        self.fg = None  # None default, 0-255
        self.bg = None
        self.bold = self.dim = self.italic = self.ul = False
        self.blink = self.rev = self.invis = self.strike = False

    def key(self):
        return tuple(getattr(self, s) for s in self.__slots__)

    def copy(self):
        r = Rend()
        for s in self.__slots__:
            setattr(r, s, getattr(self, s))
        return r

    def sgr(self, params):
        i = 0
        if not params:
            params = [0]
        while i < len(params):
            p = params[i]
            if p == 0:
                self.__init__()
            elif p == 1: self.bold = True
            elif p == 2: self.dim = True
            elif p == 3: self.italic = True
            elif p in (4, 21): self.ul = True
            elif p in (5, 6): self.blink = True
            elif p == 7: self.rev = True
            elif p == 8: self.invis = True
            elif p == 9: self.strike = True
            elif p == 22: self.bold = self.dim = False
            elif p == 23: self.italic = False
            elif p == 24: self.ul = False
            elif p == 25: self.blink = False
            elif p == 27: self.rev = False
            elif p == 28: self.invis = False
            elif p == 29: self.strike = False
            elif 30 <= p <= 37: self.fg = p - 30
            elif p == 39: self.fg = None
            elif 40 <= p <= 47: self.bg = p - 40
            elif p == 49: self.bg = None
            elif 90 <= p <= 97: self.fg = p - 90 + 8
            elif 100 <= p <= 107: self.bg = p - 100 + 8
            elif p in (38, 48) and i + 1 < len(params):
                if params[i + 1] == 5 and i + 2 < len(params):
                    v = params[i + 2]
                    i += 2
                elif params[i + 1] == 2 and i + 4 < len(params):
                    v = ("rgb",) + tuple(params[i + 2:i + 5])
                    i += 4
                else:
                    v = None
                    i += 1
                if p == 38: self.fg = v
                else: self.bg = v
            i += 1


def char_width(ch):
    if unicodedata.combining(ch) or unicodedata.category(ch) in ("Mn", "Me", "Cf"):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


# The DEC special graphics set as tmux shows it on a UTF-8 terminal; its
# capture keeps such cells as the ASCII letter between SO and SI.
DEC_GRAPHICS = dict(zip("`abcdefghijklmnopqrstuvwxyz{|}~",
                        "\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2510"
                        "\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c"
                        "\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7"))


def parse_capture(text, cols, rows):
    """capture-pane -p -e text -> rows of [char, Rend]; a wide character's
    second cell holds ''."""
    grid = []
    rend = Rend()
    graphics = False
    for line in text.split("\n")[:rows]:
        cells = []
        i = 0
        while i < len(line):
            c = line[i]
            if c in "\x0e\x0f":
                graphics = c == "\x0e"
                i += 1
                continue
            if graphics:
                c = DEC_GRAPHICS.get(c, c)
            if c == "\x1b":
                j = i + 1
                if j < len(line) and line[j] == "[":
                    k = j + 1
                    while k < len(line) and not ("\x40" <= line[k] <= "\x7e"):
                        k += 1
                    if k < len(line) and line[k] == "m":
                        body = line[j + 1:k].replace(":", ";")
                        rend.sgr([int(x) if x.isdigit() else 0 for x in body.split(";")] if body else [])
                    i = k + 1
                    continue
                if j < len(line) and line[j] == "]":  # OSC (hyperlinks): skip to ST or BEL
                    k = j + 1
                    while k < len(line) and line[k] != "\x07" and line[k:k + 2] != "\x1b\\":
                        k += 1
                    i = k + (1 if k < len(line) and line[k] == "\x07" else 2)
                    continue
                i = j + 1
                continue
            w = char_width(c)
            if w == 0 and cells:
                # A combining mark joins the cell before it (the first cell
                # of a wide character).
                back = len(cells) - 1
                if cells[back][0] == "" and back > 0:
                    back -= 1
                cells[back][0] += c
            else:
                cells.append([c, rend.copy()])
                if w == 2:
                    cells.append(["", rend.copy()])
            i += 1
        blank = Rend()
        while len(cells) < cols:
            cells.append([" ", blank])
        grid.append(cells[:cols])
    while len(grid) < rows:
        grid.append([[" ", Rend()] for _ in range(cols)])
    return grid


# ---- the console colour model ---------------------------------------

def console_attribute(r, colours=True):
    """The console attribute telnet's colour model gives a reference
    rendition (fore 7, back 0, underline colour 2, no keymap colours). A row
    without colour selection (vt100) ignores SGR 30-47."""
    if not colours:
        r = r.copy()
        r.fg = r.bg = None
    fore = r.fg if isinstance(r.fg, int) and r.fg < 8 else DEFAULT_FORE
    back = r.bg if isinstance(r.bg, int) and r.bg < 8 else DEFAULT_BACK
    explicit = (isinstance(r.fg, int) and r.fg < 8) or (isinstance(r.bg, int) and r.bg < 8)
    if explicit:
        a = fore | (back << 4)
        if r.invis:
            a = (a & 0xF0) | back
        else:
            if r.bold: a |= 0x08
            if r.ul: a = (a & 0xF0) | UNDERLINE_COLOUR
            if r.rev: a = (a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4)
    elif r.invis:
        a = fore * 17 if r.rev else back * 17
    else:
        intensity = 0
        if r.ul:
            fore = UNDERLINE_COLOUR
        if r.bold:
            intensity = 0x08
        a = (back + fore * 16) if r.rev else (fore + back * 16)
        a |= intensity
    if r.blink: a |= 0x80
    return a


def shown_attribute(r):
    """The console attribute a telnet pane cell shows (telnet always writes
    explicit colours; on an 8-colour terminal intensity comes as bold)."""
    fg = r.fg if isinstance(r.fg, int) else DEFAULT_FORE
    bg = r.bg if isinstance(r.bg, int) else DEFAULT_BACK
    if r.rev:
        fg, bg = bg, fg
    if fg < 8 and r.bold:
        fg += 8
    a = (fg & 0x0F) | ((bg & 0x07) << 4)
    if r.blink: a |= 0x80
    return a


# ---- code page ----------------------------------------------------------

def in_code_page(ch, codepage):
    if len(ch) != 1:
        return False
    if ch < "\x7f":
        return True
    try:
        ch.encode(codepage)
        return True
    except UnicodeEncodeError:
        return False


# ---- tmux --------------------------------------------------------------

class Pane:
    def __init__(self, socket_name, cols, rows, command, env):
        self.sock = socket_name
        self.cols, self.rows = cols, rows
        self.tmux("new-session", "-d", "-s", "p", "-x", str(cols), "-y", str(rows),
                  "env", *["%s=%s" % kv for kv in env.items()], *command)
        self.tmux("set-option", "-t", "p", "remain-on-exit", "on")

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=check).stdout.decode("utf-8", "replace")

    def capture(self, sgr=True):
        return self.tmux("capture-pane", "-t", "p", "-p", "-N", *(["-e"] if sgr else []))

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "p", *keys)

    def literal(self, text):
        self.tmux("send-keys", "-t", "p", "-l", text)

    def stop(self):
        self.tmux("kill-server", check=False)


def settle(panes, limit=20.0, quiet=0.6):
    """Poll until each pane has shown the same capture for `quiet` seconds
    (bounded by `limit`); returns the captures and whether all settled."""
    end = time.time() + limit
    last = [None] * len(panes)
    since = [time.time()] * len(panes)
    while True:
        now = time.time()
        caps = [p.capture() for p in panes]
        for i, c in enumerate(caps):
            if c != last[i]:
                last[i], since[i] = c, now
        if all(now - s >= quiet for s in since):
            return caps, True
        if now >= end:
            return caps, False
        time.sleep(0.1)


def wait_text(panes, text, limit=30.0):
    end = time.time() + limit
    while time.time() < end:
        if all(text in p.capture(sgr=False) for p in panes):
            return True
        time.sleep(0.1)
    return False


# ---- cases -------------------------------------------------------------

# A case: the command (run in the files directory), the text both panes
# show once it is up, and its steps. Keys are those every row's keyboard
# has (the VT100 has no editing keypad: no PageDown, End or Home). A step is (keys, literal text, text
# to wait for); a capture is compared after each. ascii: the text on the
# screen is ASCII (and the code page's line drawing) only.
CASES = {
    "less-ascii": dict(cmd=["less", "sample.txt"], ready="001 ", ascii=True, steps=[
        (["Space"], None, "025"), (["b"], None, None), (["/"], "wraps\r", None),
        (["G"], None, "120"), (["g"], None, None)], quit=["q"]),
    "less-unicode": dict(cmd=["less", "unicode.txt"], ready="Plain ASCII", ascii=False, steps=[
        (["j"], None, None)], quit=["q"]),
    "vim-ascii": dict(cmd=["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "sample.txt"], ready="001 ",
                      ascii=True, steps=[
        (["C-f"], None, None), (["C-b"], None, None), ([], ":set number\r", None),
        (["G"], None, None), (["g", "g", "O"], "inserted line", None), (["Escape"], None, None),
        ([], "/wraps\r", None), (["d", "d", "u"], None, None), ([], ":set nonumber\r", None)], quit=[":q!", "Enter"]),
    # Scrolling regions, insert and delete line, reverse index.
    "vim-scroll": dict(cmd=["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "sample.txt"], ready="001 ",
                       ascii=True, steps=[
        ([], ":split\r", None), (["C-e", "C-e", "C-e"], None, None), (["C-y"], None, None),
        (["C-w", "j"], None, None), (["5", "0", "j"], None, None), (["C-y", "C-y"], None, None),
        ([], ":set nowrap\r", None), (["4", "0", "z", "l"], None, None), (["V", "j", "j"], None, None),
        (["Escape"], None, None), ([], ":close\r", None), (["g", "g", "w", "i"], "INSERTED ", None),
        (["Escape", "x", "x", "x"], None, None), (["o"], "\topen line", None), (["Escape", "J"], None, None),
        (["3", "d", "d"], None, None), (["P"], None, None)], quit=[":q!", "Enter"]),
    "less-scroll": dict(cmd=["less", "-S", "sample.txt"], ready="001 ", ascii=True, steps=[
        (["j", "j", "j"], None, None), (["k", "k"], None, None), (["Right"], None, None),
        (["/"], "golf\r", None), (["n"], None, None), (["Left"], None, None), (["u"], None, None)], quit=["q"]),
    "dialog-textbox": dict(cmd=["dialog", "--ascii-lines", "--title", "File", "--textbox", "sample.txt", "18", "70"],
                           ready="File", ascii=True, steps=[
        (["Down", "Down"], None, None), (["Space"], None, None), (["k"], None, None), (["G"], None, None)],
        quit=["Escape"]),
    "mc-view": dict(cmd=["mc", "-u", "-a", "-X", "-v", "sample.txt"], ready="001 ", ascii=True, steps=[
        (["Down", "Down"], None, None), (["Space"], None, None), (["Up"], None, None), (["F4"], None, None)],
        quit=["F10"]),
    # Colours: vim's syntax colours (defaults.vim), and SGR passed through.
    "vim-syntax": dict(cmd=["vim", "-u", "DEFAULTS", "-i", "NONE", "-N", "-n", "colours.c"], ready="COUNT",
                       ascii=True, steps=[
        (["j", "j", "j"], None, None), ([], ":set hlsearch\r", None), ([], "/names\r", None),
        ([], ":set list\r", None)], quit=[":q!", "Enter"]),
    "less-colours": dict(cmd=["less", "-R", "colours.txt"], ready="magenta", ascii=True, steps=[
        (["/"], "back\r", None)], quit=["q"]),
    "vim-unicode": dict(cmd=["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "unicode.txt"], ready="Plain ASCII",
                        ascii=False, steps=[
        (["j", "j", "j", "j", "j", "j", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l"], None, None)], quit=[":q!", "Enter"]),
    "man-ascii": dict(cmd=["man", "-E", "ascii", "-l", "ntkdiff.1"], ready="NAME", ascii=True, steps=[
        (["Space"], None, None), (["g"], None, None)], quit=["q"]),
    "man-unicode": dict(cmd=["man", "-l", "ntkdiff.1"], ready="NAME", ascii=False, steps=[
        (["Space"], None, None)], quit=["q"]),
    "dialog-menu": dict(cmd=["dialog", "--ascii-lines", "--title", "Pick one", "--menu", "Choose a row:", "15", "50", "5",
                             "one", "the first row", "two", "the second row", "three", "the third row",
                             "four", "the fourth row", "five", "the fifth row", "six", "the sixth row"],
                        ready="Choose", ascii=True, steps=[
        (["Down"], None, None), (["Down", "Down", "Down", "Down"], None, None), (["Tab"], None, None)],
        quit=["Escape"]),
    "dialog-lines": dict(cmd=["dialog", "--title", "Lines", "--checklist", "Tick some:", "14", "50", "4",
                              "a", "apple", "off", "b", "banana", "on", "c", "cherry", "off", "d", "date", "off",
                              "e", "elder", "off"],
                         ready="Tick", ascii=True, steps=[
        (["Space"], None, None), (["Down", "Space"], None, None), (["Down", "Down", "Down"], None, None)],
        quit=["Escape"]),
    "w3m-ascii": dict(cmd=["w3m", "-no-mouse", "page_ascii.html"], ready="Plain page", ascii=True, steps=[
        (["Tab"], None, None), (["Space"], None, None), (["b"], None, None)], quit=["q", "y"]),
    "w3m-unicode": dict(cmd=["w3m", "-no-mouse", "page.html"], ready="Differential page", ascii=False, steps=[
        (["Space"], None, None)], quit=["q", "y"]),
    "htop": dict(cmd=["htop", "-d", "100", "-p", "{sleeper}"], ready="PID", ascii=False, steps=[
        (["h"], None, "Black"), (["q"], None, None), (["S"], None, "Setup"), (["Escape"], None, None),
        (["t"], None, None), (["t"], None, None)],
        quit=["q"]),
    "htop-ascii": dict(cmd=["htop", "--no-unicode", "--no-color", "-d", "100", "-p", "{sleeper}"], ready="PID",
                       ascii=True, steps=[
        (["h"], None, "Black"), (["q"], None, None)], quit=["q"]),
    "mc": dict(cmd=["mc", "-u", "-a", "-X"], ready="Name", ascii=True, steps=[
        (["Down"], None, None), (["Down", "Down"], None, None), (["Tab"], None, None), (["F1"], None, None),
        (["Escape", "Escape"], None, None)], quit=["F10"]),
    "mc-lines": dict(cmd=["mc", "-u", "-X"], ready="Name", ascii=False, steps=[
        (["Down"], None, None), (["F9"], None, None), (["Escape", "Escape"], None, None)], quit=["F10"]),
}

# The emulator rows, the TERM each announces (its terminfo entry), whether
# it selects colours and whether it wraps at once at the right margin (am
# without xenl), which tmux is shown through wrap_at_margin.py.
ROWS = {"vt220": ("vt220", True, False), "ansi": ("ansi", True, True), "vt100": ("vt100", False, False)}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class World:
    """The temporary files, the home, the fixed files and the sleeper
    process htop shows."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="program-diff-")
        os.chmod(self.dir, 0o755)
        self.files = os.path.join(self.dir, "files")
        shutil.copytree(FIXTURES, self.files)
        for name in ("notes", "src", "zz-last"):
            os.makedirs(os.path.join(self.files, "dir-" + name), exist_ok=True)
        for root, dirs, files in os.walk(self.files):
            for n in dirs + files:
                os.utime(os.path.join(root, n), (1767225600, 1767225600))  # 2026-01-01
        os.utime(self.files, (1767225600, 1767225600))
        self.sleeper = subprocess.Popen(["sleep", "100000"])
        self.servers = []
        self.record = None

    def home(self, tag):
        h = os.path.join(self.dir, "home-" + tag)
        os.makedirs(os.path.join(h, ".config", "htop"), exist_ok=True)
        with open(os.path.join(h, ".config", "htop", "htoprc"), "w") as f:
            # Only meters that do not change between two runs: the host name.
            # No CPU% column: htop widens it when any process on the machine
            # passes 100 %, which one pane may see and the other not.
            f.write("htop_version=3.2.2\nconfig_reader_min_version=3\n"
                    "fields=0 48 17 18 38 39 40 2 47 49 1\nsort_key=47\nhide_kernel_threads=1\n"
                    "screen:Main=PID USER PRIORITY NICE M_VIRT M_RESIDENT M_SHARE STATE PERCENT_MEM TIME Command\n"
                    ".sort_key=PERCENT_MEM\n.tree_sort_key=PID\n.sort_direction=-1\n.tree_sort_direction=1\n"
                    "hide_userland_threads=1\nheader_margin=1\nshow_program_path=0\n"
                    "column_meters_0=Hostname\ncolumn_meter_modes_0=2\n"
                    "column_meters_1=Blank\ncolumn_meter_modes_1=2\ndelay=100\n")
        os.makedirs(os.path.join(h, ".config", "mc"), exist_ok=True)
        with open(os.path.join(h, ".config", "mc", "ini"), "w") as f:
            # The free space of the file system changes while the test runs.
            f.write("[Layout]\nfree_space=false\n")
        return h

    def wrapper(self, tag, case):
        """A script that runs the case's command in a fixed environment, the
        same in both panes; TERM is the only thing kept from outside."""
        path = os.path.join(self.dir, "run-%s.sh" % tag)
        cmd = " ".join("'%s'" % a.replace("{sleeper}", str(self.sleeper.pid)) for a in case["cmd"])
        with open(path, "w") as f:
            f.write("#!/bin/sh\n"
                    'stty size > "%s/size-$1" 2>/dev/null; echo "$TERM" > "%s/term-$1"\n'
                    # Both screens start blank with the cursor at home.
                    'clear -x\n'
                    'cd "%s" || exit 1\n'
                    'exec env -i HOME="%s" LANG=C.UTF-8 TERM="$TERM" PATH=/usr/bin:/bin TZ=UTC '
                    'PAGER=less MANPAGER=less LESSHISTFILE=- %s\n'
                    % (self.dir + "/" + tag, self.dir + "/" + tag, self.files, self.home(tag),
                       self.recorded(tag, cmd)))
        os.chmod(path, 0o755)
        os.makedirs(os.path.join(self.dir, tag), exist_ok=True)
        return path

    def recorded(self, tag, cmd):
        """With --record DIR, the program's output in each pane is kept in
        DIR/TAG.SIDE.bytes (util-linux script), for replays."""
        if not self.record:
            return cmd
        return "script -q -f -e -c \"%s\" \"%s/%s.$1.bytes\"" % (cmd.replace('"', '\\"'), self.record, tag)

    def server(self, tag, program):
        d = os.path.join(self.dir, "srv-" + tag)
        # The size argument tells which pane ran the wrapper.
        login = os.path.join(self.dir, "login-%s.sh" % tag)
        with open(login, "w") as f:
            f.write('#!/bin/sh\nexec "%s" telnet\n' % program)
        os.chmod(login, 0o755)
        subprocess.run(["bash", os.path.join(ROOT, "testing/peers/telnetd_start.sh"), "inetutils", d, login],
                       check=True)
        with open(os.path.join(d, "pid")) as f:
            self.servers.append(int(f.read()))
        with open(os.path.join(d, "port")) as f:
            return int(f.read())

    def close(self):
        for pid in self.servers:
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        self.sleeper.kill()
        self.sleeper.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def pc_font_glyph(ch):
    """The code page glyph of a Latin-1 character's byte: what the ansi row
    shows for it in the PC font (SGR 11), which tmux does not know."""
    if len(ch) == 1 and 0x80 <= ord(ch) <= 0xFF:
        return bytes([ord(ch)]).decode("cp437")
    return None


def compare(direct, tel, cols, rows, codepage, size_wrong, colours, pc_font):
    counts = dict(chars=0, unicode=0, window=0, other=0, rend=0, mapped=0, rend_other=0)
    other_rows = []
    for r in range(rows):
        shifted = False
        row_other = False
        for c in range(cols):
            dch, drend = direct[r][c]
            tch, trend = tel[r][c]
            if dch == "" or (dch != " " and not in_code_page(dch, codepage)):
                shifted = True
            if dch != tch:
                if (drend.ul and dch == " " and tch == "_") or (pc_font and pc_font_glyph(dch) == tch):
                    counts["rend"] += 1
                    counts["mapped"] += 1
                    continue
                counts["chars"] += 1
                if size_wrong:
                    counts["window"] += 1
                elif shifted or tch == "\u00bf" or not in_code_page(tch or " ", codepage):
                    counts["unicode"] += 1
                else:
                    counts["other"] += 1
                    row_other = True
                continue
            want = console_attribute(drend, colours)
            got = shown_attribute(trend)
            if dch == " " and not drend.ul:
                want, got = want & 0xF0, got & 0xF0  # a blank shows only its background
            if drend.key() == trend.key():
                continue
            if want == got:
                # The colours telnet's model makes of the reference.
                if drend.key() != Rend().key():
                    counts["rend"] += 1
                    counts["mapped"] += 1
                continue
            counts["rend"] += 1
            counts["rend_other"] += 1
            row_other = True
        if row_other:
            other_rows.append(r)
    return counts, other_rows


def row_text(grid, r):
    return "".join(ch for ch, _ in grid[r])


def run_case(world, telnet, name, case, row, cols, rows, codepage, show, verbose, dump, log):
    tag = "%s-%s-%dx%d" % (name, row, cols, rows)
    program = world.wrapper(tag, case)
    port = world.server(tag, program)
    term, colours, wraps_at_once = ROWS[row]
    etc = os.path.join(world.dir, "etc-" + tag)
    os.makedirs(etc, exist_ok=True)
    base = os.path.join(world.dir, "pd-%d-" % os.getpid())
    reference = [program, "direct"]
    if wraps_at_once:
        reference = [sys.executable, os.path.join(HERE, "wrap_at_margin.py")] + reference
    direct = Pane(os.path.basename(base) + tag + "-a", cols, rows, reference,
                  {"TERM": term, "LANG": "C.UTF-8"})
    # telnet as a person in tmux starts it: the pane's own TERM, a UTF-8
    # locale, no ETC of its own.
    tel = Pane(os.path.basename(base) + tag + "-b", cols, rows,
               [telnet, "-t", row, "-p", str(port), "127.0.0.1"],
               {"LANG": "C.UTF-8", "ETC": etc, "HOME": world.home(tag + "-telnet")})
    results = []
    try:
        ok = wait_text([direct, tel], case["ready"])
        if not ok:
            log("%s: '%s' never shown; panes:\n%s\n----\n%s" % (tag, case["ready"], direct.capture(False),
                                                             tel.capture(False)))
            return [dict(case=name, row=row, size="%dx%d" % (cols, rows), step=0, error="not started")]
        size_file = os.path.join(world.dir, tag, "size-telnet")
        told = open(size_file).read().strip() if os.path.exists(size_file) else "?"
        size_wrong = told != "%d %d" % (rows, cols)
        term_file = os.path.join(world.dir, tag, "term-telnet")
        host_term = open(term_file).read().strip() if os.path.exists(term_file) else "?"
        steps = [([], None, None)] + case["steps"]
        for i, (keys, text, wait) in enumerate(steps):
            for p in (direct, tel):
                if keys:
                    p.keys(*keys)
            # Text is typed a character at a time, as a person types: a
            # program redraws differently when it finds more keys waiting
            # (vim skips a showcmd update with typeahead), and telnet passes
            # keys on one by one where tmux writes the string at once.
            for ch in text or "":
                for p in (direct, tel):
                    p.literal(ch)
                time.sleep(0.03)
            if wait:
                wait_text([direct, tel], wait, 10)
            # A screen still being drawn on a loaded machine can look
            # settled: a difference is counted only once it has stayed
            # through two longer waits.
            for quiet in (0.6, 1.5, 3.0):
                caps, settled = settle([direct, tel], quiet=quiet)
                a = parse_capture(caps[0], cols, rows)
                b = parse_capture(caps[1], cols, rows)
                counts, other_rows = compare(a, b, cols, rows, codepage, size_wrong, colours, row == "ansi")
                if not counts["chars"] and not counts["rend_other"]:
                    break
            res = dict(case=name, row=row, size="%dx%d" % (cols, rows), step=i, settled=settled,
                       host_size=told, host_term=host_term, **counts)
            results.append(res)
            if dump:
                for side, cap in (("tmux", caps[0]), ("telnet", caps[1])):
                    with open(os.path.join(dump, "%s.%d.%s" % (tag, i, side)), "w") as f:
                        f.write(cap)
            if show and (other_rows or not settled):
                log("== %s step %d (%s) host told %s, TERM %s" % (tag, i, " ".join(keys) + (text or ""), told,
                                                                   host_term))
                for r in other_rows:
                    log("  %2d tmux  |%s|" % (r, row_text(a, r)))
                    log("  %2d telnet|%s|" % (r, row_text(b, r)))
                    if verbose:
                        diffs = ["%d:%r/%r %s/%s" % (c, a[r][c][0], b[r][c][0], a[r][c][1].key(), b[r][c][1].key())
                                 for c in range(cols) if a[r][c][0] != b[r][c][0]
                                 or (shown_attribute(b[r][c][1]) != console_attribute(a[r][c][1], colours)
                                     and a[r][c][1].key() != b[r][c][1].key())]
                        log("     " + "; ".join(diffs[:6]) + (" ..." if len(diffs) > 6 else ""))
        for p in (direct, tel):
            p.keys(*case["quit"])
    finally:
        direct.stop()
        tel.stop()
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--telnet", required=True)
    ap.add_argument("--case", action="append")
    ap.add_argument("--row", action="append")
    ap.add_argument("--size", action="append")
    ap.add_argument("--codepage", default="cp437")
    ap.add_argument("--json")
    ap.add_argument("--show", action="store_true")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--record", help="directory for the bytes each pane's program wrote")
    ap.add_argument("--dump", help="directory for the captures of every step")
    ap.add_argument("--require-zero", default="")
    args = ap.parse_args()
    cases = args.case or list(CASES)
    rows_ = args.row or list(ROWS)
    sizes = [tuple(int(x) for x in s.split("x")) for s in (args.size or ["80x24", "132x43"])]
    world = World()
    world.record = os.path.abspath(args.record) if args.record else None
    results = []
    log = lambda s: print(s, flush=True)
    try:
        for name in cases:
            for row in rows_:
                for cols, rows in sizes:
                    results += run_case(world, args.telnet, name, CASES[name], row, cols, rows, args.codepage,
                                        args.show, args.verbose, args.dump, log)
    finally:
        world.close()
    fields = ["chars", "unicode", "window", "other", "rend", "mapped", "rend_other"]
    print("%-14s %-6s %-7s %-5s %s" % ("case", "row", "size", "steps", " ".join("%7s" % f for f in fields)))
    failed = []
    need = [x for x in args.require_zero.split(",") if x]
    for name in cases:
        for row in rows_:
            for cols, rows in sizes:
                rs = [r for r in results if r["case"] == name and r["row"] == row and r["size"] == "%dx%d" % (cols, rows)]
                tot = {f: sum(r.get(f, 0) for r in rs) for f in fields}
                bad = [r for r in rs if "error" in r or not r.get("settled", True)]
                print("%-14s %-6s %-7s %-5d %s%s" % (name, row, "%dx%d" % (cols, rows), len(rs),
                                                    " ".join("%7d" % tot[f] for f in fields),
                                                    "  NOT RUN/SETTLED" if bad else ""))
                if bad:
                    failed.append("%s %s %dx%d did not run or settle" % (name, row, cols, rows))
                for n in need:
                    every = n.startswith("all:")
                    f = n[4:] if every else n
                    if (every or CASES[name]["ascii"]) and tot[f]:
                        failed.append("%s %s %dx%d: %s = %d" % (name, row, cols, rows, f, tot[f]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    for f in failed:
        print("FAIL: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
