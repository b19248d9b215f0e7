#!/usr/bin/env python3
"""Writes deterministic Japanese/Chinese text for terminal tests and benchmarks,
from what Debian ships: ideographs with their Mandarin readings and Japanese
kun readings (Unihan_Readings.txt of unicode-data), kana and punctuation of
JIS X 0208 (Python's EUC-JP codec), with some emoji and combining marks.
Lines of 10 to 160 columns end in CR LF, so that rows wrap and a wide
character meets the last column. With --edit, cursor moves, erases and
character inserts and deletes land among the text.

Usage: gen_cjk_text.py [--edit] [--seed N] BYTES [UNICODE_DIR] > out
"""
import bz2
import random
import sys

args = sys.argv[1:]
edit = "--edit" in args
args = [a for a in args if a != "--edit"]
seed = 7
if "--seed" in args:
    k = args.index("--seed")
    seed = int(args[k + 1])
    del args[k:k + 2]
size = int(args[0])
ucd = args[1] if len(args) > 1 else "/usr/share/unicode"

readings = []
with bz2.open(f"{ucd}/Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
    for line in f:
        if not line.startswith("U+"):
            continue
        cp, field, value = line.rstrip("\n").split("\t", 2)
        if field in ("kMandarin", "kJapaneseKun"):
            readings.append((chr(int(cp[2:], 16)), value.split()[0].lower()))
kana = []
for lead in (0xA1, 0xA4, 0xA5):  # symbols, hiragana, katakana rows
    for trail in range(0xA1, 0xFF):
        try:
            kana.append(bytes([lead, trail]).decode("euc_jp"))
        except UnicodeDecodeError:
            pass
extras = ["\U0001F600", "\U0001F389", "e\u0301", "a\u0308", "\u2010", "\u20ac", "\u2022", "\u00e9"]

rng = random.Random(seed)
out = bytearray()


def columns(s):
    # The generator's own estimate, to vary line lengths: every ideograph
    # and kana counts two.
    return sum(2 if ord(ch) >= 0x1100 and ord(ch) not in (0x2010, 0x20AC, 0x2022) else 0 if 0x300 <= ord(ch) < 0x370 else 1 for ch in s)


while len(out) < size:
    target = rng.randint(10, 160)
    line, n = [], 0
    while n < target:
        r = rng.random()
        if r < 0.45:
            ch, reading = rng.choice(readings)
            piece = ch + (reading + " " if rng.random() < 0.3 else "")
        elif r < 0.85:
            piece = "".join(rng.choice(kana) for _ in range(rng.randint(1, 6)))
        elif r < 0.92:
            piece = rng.choice(extras)
        else:
            piece = " " + "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 8))) + " "
        line.append(piece)
        n += columns(piece)
    text = "".join(line)
    if edit and rng.random() < 0.3:
        op = rng.choice(["\x1b[{r};{c}H", "\x1b[{n}@", "\x1b[{n}P", "\x1b[{n}X", "\x1b[K", "\x1b[1K", "\x1b[{c}G"])
        text += op.format(r=rng.randint(1, 25), c=rng.randint(1, 80), n=rng.randint(1, 5))
    out += (text + "\r\n").encode("utf-8")
sys.stdout.buffer.write(bytes(out[:size]).rsplit(b"\r\n", 1)[0] + b"\r\n")
