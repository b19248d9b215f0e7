#!/usr/bin/env python3
"""Runs a program on a pty of its own and passes its output on so that a
terminal that defers the wrap at the right margin (xterm's and tmux's
"xenl") shows it as a terminal that wraps at once would: a character
written into the last column is followed by CR LF. The ansi terminfo
entry has am without xenl, and curses programs count on the cursor being
at the start of the next line after the last column is written.

usage: wrap_at_margin.py COMMAND [ARG]...
Only the cursor column is followed: printable characters (by width),
CR, BS, HT, CUP, HVP, CHA, HPA, CUF, CUB, REP, save and restore."""

import fcntl
import os
import select
import signal
import struct
import sys
import termios
import tty
import unicodedata


def width(ch):
    if unicodedata.combining(ch):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


class Column:
    def __init__(self, cols):
        self.cols = cols
        self.col = 0
        self.saved = 0
        self.last = ""
        self.state = "text"  # text, esc, csi, escint, skipstring
        self.params = ""
        self.utf8 = b""

    def printable(self, ch, out):
        out.append(ch.encode("utf-8"))
        self.last = ch
        w = width(ch)
        if w == 0:
            return
        self.col += w
        if self.col >= self.cols:
            out.append(b"\r\n")
            self.col = 0

    def feed(self, data):
        out = []
        for b in data:
            c = chr(b)
            if self.state == "esc":
                if c == "[":
                    self.state, self.params = "csi", ""
                    continue
                out.append(b"\x1b" + bytes([b]))
                if c == "7": self.saved = self.col
                elif c == "8": self.col = self.saved
                elif c in "Ec": self.col = 0
                if "\x20" <= c <= "\x2f":
                    self.state = "escint"
                elif c in "]P^_X":
                    self.state = "skipstring"
                else:
                    self.state = "text"
                continue
            if self.state == "escint":
                out.append(bytes([b]))
                if not ("\x20" <= c <= "\x2f"):
                    self.state = "text"
                continue
            if self.state == "skipstring":
                out.append(bytes([b]))
                if b == 0x07 or c == "\\":
                    self.state = "text"
                continue
            if self.state == "csi":
                if "\x40" <= c <= "\x7e":
                    self.state = "text"
                    self.csi(self.params, c, out)
                else:
                    self.params += c
                continue
            if self.utf8 or b >= 0xC0:
                self.utf8 += bytes([b])
                try:
                    ch = self.utf8.decode("utf-8")
                except UnicodeDecodeError:
                    if len(self.utf8) >= 4:
                        out.append(self.utf8)
                        self.utf8 = b""
                    continue
                self.utf8 = b""
                self.printable(ch, out)
                continue
            if b == 0x1B:
                self.state = "esc"
            elif b == 0x0D:
                self.col = 0
                out.append(bytes([b]))
            elif b == 0x08:
                self.col = max(0, self.col - 1)
                out.append(bytes([b]))
            elif b == 0x09:
                self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
                out.append(bytes([b]))
            elif b < 0x20 or b == 0x7F:
                out.append(bytes([b]))
            else:
                self.printable(c, out)
        return b"".join(out)

    def csi(self, params, final, out):
        nums = [int(x) if x.isdigit() else 0 for x in params.split(";")] if params else []
        n = nums[0] if nums and nums[0] else 1
        if final == "b" and not params.startswith("?"):
            # REP: the repeated characters wrap as written ones do.
            for _ in range(n):
                if self.last:
                    self.printable(self.last, out)
            return
        out.append(b"\x1b[" + params.encode("latin-1") + final.encode())
        if params.startswith("?") or params.startswith(">"):
            return
        if final in "Hf":
            self.col = min(self.cols - 1, (nums[1] if len(nums) > 1 and nums[1] else 1) - 1)
        elif final in "G`":
            self.col = min(self.cols - 1, n - 1)
        elif final == "C":
            self.col = min(self.cols - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "s":
            self.saved = self.col
        elif final == "u":
            self.col = self.saved


def main():
    rows, cols = struct.unpack("hhhh", fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8))[:2]
    pid, fd = os.forkpty()
    if pid == 0:
        os.execvp(sys.argv[1], sys.argv[1:])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("hhhh", rows, cols, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    old = termios.tcgetattr(0)
    tty.setraw(0)
    column = Column(cols)
    try:
        while True:
            r, _, _ = select.select([0, fd], [], [])
            if fd in r:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    break
                if not data:
                    break
                os.write(1, column.feed(data))
            if 0 in r:
                data = os.read(0, 4096)
                if not data:
                    break
                os.write(fd, data)
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, old)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
