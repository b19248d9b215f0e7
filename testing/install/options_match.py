#!/usr/bin/env python3
"""Every option a program's usage text lists is in its manual page's OPTIONS
section, and every option the page lists is in the usage text.

usage: options_match.py PROGRAM PAGE.scd [ARG]   (ARG, default --help, prints
the usage text on standard output)"""
import re
import subprocess
import sys

program, page = sys.argv[1], sys.argv[2]
arg = sys.argv[3] if len(sys.argv) > 3 else "--help"
usage = subprocess.run([program, arg], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       timeout=10).stdout.decode("latin-1")

listed = set()
for line in usage.splitlines():
    line = re.sub(r"^\s*(Where:|Option:)?\s*", "", line)
    m = re.match(r"(-[-A-Za-z0-9?]+)", line)
    if m:
        listed.add(m.group(1))
    listed.update(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", line))

text = open(page, encoding="utf-8").read()
section = text.split("# OPTIONS", 1)[1].split("\n# ", 1)[0]
documented = set()
for line in section.splitlines():
    if line.startswith("*-"):
        documented.update(re.findall(r"\*(-[^* ]+)\*", line))

missing_in_page = sorted(listed - documented)
missing_in_usage = sorted(documented - listed)
if missing_in_page or missing_in_usage:
    print("usage lists, page lacks:", missing_in_page)
    print("page lists, usage lacks:", missing_in_usage)
    sys.exit(1)
print("PASS:", " ".join(sorted(listed)))
