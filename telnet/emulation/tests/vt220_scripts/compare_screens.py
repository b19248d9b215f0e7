#!/usr/bin/env python3
"""Compares two screen dumps (vt220_replay and vterm_replay output) cell by
cell, as the user sees them (--colour: the attributes are console colours;
--utf8: the host wrote UTF-8).
Prints one line per screen that differs: its label, how many cells
differ in text and in attributes, and the first differing rows of each side.

With --expect FILE, the screens that differ must be exactly those named in
FILE (lines "LABEL<TAB>reason"; "#" comments); exit 1 otherwise, so the list
of explained differences stays true in both directions.
"""
import sys


# The same picture in both code pages: libvterm's Unicode diamond and the
# console's code page 437 diamond.
SAME_GLYPH = {"\u25c6": "\u2666"}


def parse(path):
    screens, cur = [], None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("=== "):
                label = line[4:].rsplit(" @", 1)[0]
                cur = {"label": label, "text": [], "attr": [], "cursor": None}
                screens.append(cur)
            elif line.startswith("cursor "):
                cur["cursor"] = tuple(int(x) for x in line.split()[1:3])
            elif line.startswith("t|"):
                cur["text"].append("".join(SAME_GLYPH.get(c, c) for c in line[2:-1]))
            elif line.startswith("a|"):
                a = line[2:-1]
                cur["attr"].append([a[i:i + 2] for i in range(0, len(a), 2)])
    return screens


# What shows of a blank cell: no glyph, so neither bold (intensity) nor
# blink, and on a colour display no foreground colour. Erased cells differ
# only there (libvterm 0.1 gives them the pen's bold, DEC's terminals none).
MONO_BLANK = {"0F": "07", "09": "01", "1F": "10"}


# From a UTF-8 host, a character the code page lacks is one replacement
# cell (the inverted question mark); libvterm shows the character itself.
REPLACEMENT = "\u00bf"


def in_code_page(ch):
    try:
        ch.encode("cp437")
        return True
    except UnicodeEncodeError:
        return False


def seen(attr, ch, colour):
    if ch != " " or attr == "--":
        return attr
    if colour:
        return f"{int(attr, 16) & 0x70:02X}"
    return MONO_BLANK.get(f"{int(attr, 16) & 0x7F:02X}", f"{int(attr, 16) & 0x7F:02X}")


def diff(a, b, colour=False, utf8=False):
    text = attr = 0
    rows = []
    for r, (ta, tb) in enumerate(zip(a["text"], b["text"])):
        # On a colour display underline is a colour, and an underlined
        # blank is drawn as "_" to show it: libvterm's underlined blank.
        ct = sum(1 for x, y, ab in zip(ta, tb, b["attr"][r])
                 if x != y and not (colour and x == "_" and y == " " and ab == "--")
                 and not (utf8 and x == REPLACEMENT and not in_code_page(y)))
        ca = sum(1 for x, y, ch in zip(a["attr"][r], b["attr"][r], ta)
                 if "--" not in (x, y) and seen(x, ch, colour) != seen(y, ch, colour))
        text += ct
        attr += ca
        if ct or ca:
            rows.append(r)
    return text, attr, rows


def main():
    args = sys.argv[1:]
    expect = None
    colour = "--colour" in args
    utf8 = "--utf8" in args
    args = [a for a in args if a not in ("--colour", "--utf8")]
    if "--expect" in args:
        i = args.index("--expect")
        expect = {}
        with open(args[i + 1], encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and not line.startswith("#"):
                    label, _, reason = line.partition("\t")
                    expect[label] = reason
        del args[i:i + 2]
    ours, theirs = parse(args[0]), parse(args[1])
    if len(ours) != len(theirs) or not ours:
        print(f"screen counts differ or are empty: {len(ours)} / {len(theirs)}")
        return 1
    differing = {}
    for a, b in zip(ours, theirs):
        text, attr, rows = diff(a, b, colour, utf8)
        if text or attr:
            differing[a["label"]] = (text, attr, rows)
            print(f"DIFF {a['label']}: {text} text cells, {attr} attribute cells, rows {rows[:8]}")
            for r in rows[:3]:
                print(f"   ours  {r:2d}|{a['text'][r]}|")
                print(f"   vterm {r:2d}|{b['text'][r]}|")
        else:
            print(f"same {a['label']}")
    print(f"{len(ours) - len(differing)} screens alike, {len(differing)} differ")
    if expect is None:
        return 0
    status = 0
    for label in differing:
        if label not in expect:
            print(f"UNEXPLAINED difference: {label}")
            status = 1
    for label in expect:
        if label not in differing:
            print(f"EXPLAINED BUT ALIKE now (update the list): {label}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
