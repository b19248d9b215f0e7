#!/usr/bin/env python3
"""Raw system calls in production code outside platform/.

Every system call of the programs and libraries goes through the
replaceable table of platform/sys.h (ntk::sys_ops), so that tests can
inject faults into any of them. This check fails on a call of a banned
function in a production source (not tests/, fuzz/, bench/ or platform/),
unless allowed.txt names the file and the function with the reason. An
entry that no longer matches anything fails too, so the list stays true.

    raw_calls.py SOURCE_DIR           check the tree
    raw_calls.py --self-test          check the checker on its fixture
"""
import os
import re
import sys

BANNED = """
socket socketpair connect bind listen accept accept4 getsockname getpeername
setsockopt getsockopt send recv sendto recvfrom sendmsg recvmsg shutdown
close read write readv writev pread pwrite poll ppoll select pselect
epoll_wait epoll_create epoll_ctl fcntl ioctl lseek open openat creat dup
dup2 dup3 pipe pipe2 splice tee sendfile fstat stat lstat fsync fdatasync
ftruncate truncate unlink rename mkdir rmdir chmod fchmod access statfs
fstatfs posix_fadvise mmap munmap syscall
""".split()
FOLDERS = ("ftp", "telnet", "hostres", "sockgate")
SKIP_DIRS = {"tests", "fuzz", "bench"}
SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
# A keyword before the name still makes it a call (`return close(fd)`);
# any other word before it is a type: a declaration or definition of a
# function of that name (sock16::socket, a backend's send), not a call.
CALL_KEYWORDS = {"return", "case", "else", "do", "throw", "co_return", "not", "and", "or"}

# `struct stat st` names the system's record, not a function of the file's.
TAG_KEYWORDS = {"struct", "class", "enum", "union", "typename"}

CALL = re.compile(r"(?<![\w.>:])(?P<global>::)?(?P<name>" + "|".join(BANNED) + r")\s*\(")
WORD_BEFORE = re.compile(r"(\w+)\s*$")
# A file that declares something of a banned name (a function, a member,
# a parameter or a variable: `void send(`, `Read read`, `auto send =`)
# means its own by the plain name; `::name(` is still the system's.
OWN = re.compile(r"\b(?P<type>\w+)(?:\s+|\s*[*&]\s*)(?P<name>" + "|".join(BANNED) + r")\b")


def strip(text):
    """Comments, strings and character literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def raw_calls(text):
    """(line, name) of each raw call in a source text."""
    code = strip(text)
    own = {m.group("name") for m in OWN.finditer(code) if m.group("type") not in CALL_KEYWORDS | TAG_KEYWORDS}
    found = []
    for no, line in enumerate(code.split("\n"), 1):
        for m in CALL.finditer(line):
            if m.group("global"):
                found.append((no, m.group("name")))
                continue
            before = WORD_BEFORE.search(line[: m.start("name")])
            if m.group("name") in own or (before and before.group(1) not in CALL_KEYWORDS):
                continue
            found.append((no, m.group("name")))
    return found


def sources(root):
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for f in sorted(filenames):
                if f.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, f), root)


def read_allowed(path):
    """{(file, name): reason} from lines "file name reason..."."""
    allowed = {}
    with open(path) as f:
        for no, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3:
                sys.exit(f"{path}:{no}: an entry is 'file function reason'")
            allowed[(parts[0], parts[1])] = parts[2]
    return allowed


def check(root, allowed_path):
    allowed = read_allowed(allowed_path)
    used, bad = set(), []
    for rel in sources(root):
        with open(os.path.join(root, rel), errors="replace") as f:
            for no, name in raw_calls(f.read()):
                if (rel, name) in allowed:
                    used.add((rel, name))
                else:
                    bad.append(f"{rel}:{no}: raw {name}(): call it through ntk::sys_ops (platform/sys.h)")
    for key in sorted(set(allowed) - used):
        bad.append(f"{allowed_path}: '{key[0]} {key[1]}' matches no call any more: remove it")
    for b in bad:
        print(b)
    print(f"{len(bad)} problem(s); {len(used)} allowed entr{'y' if len(used) == 1 else 'ies'} in use")
    return 1 if bad else 0


# The checker's own fixture: each line says whether it is a raw call.
FIXTURE = r'''
n = read(fd, b, 1);              // RAW read
if (::close(fd) != 0) {}         // RAW close
return send(s, p, n, 0);         // RAW send
x = a && poll(p, 1, 0);          // RAW poll
n = ntk::sys_ops.read(fd, b, 1); // ok: through the table
n = sock16::send(s, p, n, 0);    // ok: another layer's function
t->close(x); f.write(b);         // ok: members
int socket(int a, int b, int c); // ok: a declaration
ssize_t (*recv)(int, void*);     // ok: a table entry
/* close(fd); */ s = "read(x)";  // ok: comment and string
pipeline(x); fclose(f);          // ok: other names
auto recv = [&] { return 0; };   // the file's own recv ...
n = recv(); m = ::recv(s, b, 1, 0);  // ... so only RAW recv with :: is raw
struct stat st; stat(p, &st);    // RAW stat: the record's tag is not the file's own
'''


def self_test():
    want = [(no, m.group(1)) for no, line in enumerate(FIXTURE.split("\n"), 1)
            for m in re.finditer(r"RAW (\w+)", line)]
    got = raw_calls(FIXTURE)
    if got != want:
        print(f"self-test: found {got}, wanted {want}")
        return 1
    print(f"self-test: {len(want)} raw calls found, none else")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(check(sys.argv[1], os.path.join(here, "allowed.txt")))
