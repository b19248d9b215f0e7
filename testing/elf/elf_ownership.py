#!/usr/bin/env python3
"""Checks the built ELF files of one process for split state.

usage: elf_ownership.py [--lib FILE MAP]... [--exe FILE]... [--alone FILE]...
                        [--archive FILE]...

Every --lib/--exe names a file that is loaded into the same process. The
check fails when
  * a shared library exports a symbol its version script (MAP) does not
    list, or
  * a symbol of the platform state or of a library's internals
    (namespaces sockcore, ntk::sys_*, hostres, sockgate) is defined,
    strongly, in more than one of the files: each file would then hold its
    own copy of that state, or
  * a program named by --alone, which carries its own copy, loads a shared
    library of the suite as well, or
  * among the archives named by --archive (the static parts of one
    program), two members define the same variable or function: which one
    the program gets would depend on the order the linker takes them.
"""
import fnmatch
import re
import subprocess
import sys

# Names of the linker and of the version nodes themselves.
LINKER_NAMES = {"_init", "_fini", "_edata", "_end", "__bss_start"}

# Demangled prefixes whose definitions must have exactly one owner.
OWNED = ("sockcore::", "ntk::sys_", "ntk::iov_advance", "hostres::", "sockgate::")


def nm(path, dynamic):
    args = ["nm", "--defined-only", "-C" if not dynamic else "--no-demangle"]
    if dynamic:
        args.append("-D")
    out = subprocess.run(args + [path], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            rows.append((parts[1], parts[2]))
    return rows


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def read_map(path):
    """(c_globs, cxx_globs, node names) of a version script."""
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/|#[^\n]*", "", text, flags=re.S)
    nodes = re.findall(r"([A-Za-z_][A-Za-z0-9_]*)\s*\{", text)
    cxx = []

    def take_cxx(m):
        cxx.extend(p.strip().strip('"') for p in m.group(1).split(";") if p.strip())
        return ""

    text = re.sub(r'extern\s+"C\+\+"\s*\{(.*?)\}\s*;', take_cxx, text, flags=re.S)
    c = []
    for block in re.findall(r"global:(.*?)(?:local:|\})", text, flags=re.S):
        c.extend(p.strip() for p in block.split(";") if p.strip())
    return c, cxx, set(nodes)


def check_exports(lib, mapfile):
    c_globs, cxx_globs, nodes = read_map(mapfile)
    rows = [(t, n.split("@")[0]) for t, n in nm(lib, dynamic=True)]
    names = [n for t, n in rows if t not in "A" and n not in LINKER_NAMES]
    bad = []
    for raw, pretty in zip(names, demangle(names)):
        if any(fnmatch.fnmatchcase(raw, g) for g in c_globs):
            continue
        if any(fnmatch.fnmatchcase(pretty, g) for g in cxx_globs):
            continue
        bad.append(pretty)
    # Absolute symbols are version nodes; anything else absolute is foreign.
    bad += [n for t, n in rows if t == "A" and n not in nodes]
    return bad


def owned_definitions(path):
    defs = set()
    for kind, name in nm(path, dynamic=False):
        # Weak and unique definitions are inline functions and templates,
        # merged by the linker or private to one file by design.
        if kind in "WwVvu":
            continue
        if name.startswith(OWNED):
            # Local copies count as well: each is a separate instance.
            defs.add(name)
    return defs


SUITE_LIBRARIES = ("libntksys.", "libhostres.", "libsockgate.")


def needed(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def archive_definitions(path):
    """(symbol, member) of every strong global definition in an archive."""
    out = subprocess.run(["nm", "-A", "--defined-only", "--no-demangle", path], check=True,
                         capture_output=True, text=True).stdout
    defs = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "BDTRG":
            member = parts[0].rsplit(":", 1)[0]
            defs.append((parts[2], member))
    return defs


def main(argv):
    libs, exes, alone, archives = [], [], [], []
    i = 0
    while i < len(argv):
        if argv[i] == "--lib" and i + 2 < len(argv):
            libs.append((argv[i + 1], argv[i + 2]))
            i += 3
        elif argv[i] in ("--exe", "--alone", "--archive") and i + 1 < len(argv):
            {"--exe": exes, "--alone": alone, "--archive": archives}[argv[i]].append(argv[i + 1])
            i += 2
        else:
            print(__doc__, file=sys.stderr)
            return 2
    failures = 0
    for lib, mapfile in libs:
        for name in check_exports(lib, mapfile):
            print(f"{lib}: exports {name}, which its version script does not list")
            failures += 1
    for path in alone:
        for lib in needed(path):
            if lib.startswith(SUITE_LIBRARIES):
                print(f"{path}: loads {lib} beside its own copy")
                failures += 1
    members = {}
    for path in archives:
        for name, member in archive_definitions(path):
            members.setdefault(name, []).append(member)
    for name, where in sorted(members.items()):
        if len(where) > 1:
            print(f"{demangle([name])[0]}: defined in {', '.join(where)}")
            failures += 1
    owners = {}
    for path in [l for l, _ in libs] + exes:
        for name in owned_definitions(path):
            owners.setdefault(name, []).append(path)
    for name, files in sorted(owners.items()):
        if len(files) > 1:
            print(f"{name}: defined in {', '.join(files)}")
            failures += 1
    if failures:
        print(f"{failures} problem(s)")
        return 1
    print(f"ok: {len(libs)} libraries, {len(exes)} programs, {len(owners)} owned symbols, one owner each")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
