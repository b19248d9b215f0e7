#!/usr/bin/python3
"""Run a program with its output on a pseudo-terminal, as a user's shell
would, and its input from our standard input; the terminal's bytes go to
OUT exactly as the program wrote them.

    pty_run.py OUT PROGRAM ARGS...
"""
import os
import pty
import subprocess
import sys

out = sys.argv[1]
master, slave = pty.openpty()
p = subprocess.Popen(sys.argv[2:], stdin=sys.stdin, stdout=slave, stderr=slave)
os.close(slave)
got = bytearray()
while True:
    try:
        b = os.read(master, 65536)
    except OSError:
        break
    if not b:
        break
    got += b
p.wait()
with open(out, "wb") as f:
    f.write(got)
sys.exit(p.returncode)
