#!/bin/bash
# The control connection to a name with an IPv4 and an IPv6 address of
# which one never answers (a listener whose queue is full): whichever comes
# first, the other is tried 250 ms later (RFC 8305) and the session opens
# over it; a name with an IPv6 address only (hosts file) opens over IPv6.
. "$(dirname "$0")/lib.sh"
if ! /usr/bin/python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
    ntk_skip "no IPv6 loopback"
fi
printf '::1\tdual.test\n127.0.0.1\tdual.test\n::1\tv6only.test\n' >>"$ETC/hosts"
cat >"$SCRATCH/server.py" <<'PY'
import socket, sys, time
live = socket.AF_INET if sys.argv[1] == "4" else socket.AF_INET6
silent = sys.argv[2] == "silent"
def listener(family, port, backlog):
    s = socket.socket(family)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    s.bind(("127.0.0.1" if family == socket.AF_INET else "::1", port))
    s.listen(backlog)
    return s
other = socket.AF_INET6 if live == socket.AF_INET else socket.AF_INET
# The same port on both families: a port free on one need not be free on
# the other (another test may hold it), so pairs are tried until one binds.
for _ in range(100):
    up = listener(live, 0, 4)
    port = up.getsockname()[1]
    if not silent:
        break
    try:
        hole = listener(other, port, 0)
        break
    except OSError:
        up.close()
else:
    sys.exit("no port free on both families")
fill = []
if silent:
    for _ in range(3):
        c = socket.socket(other)
        c.setblocking(False)
        try:
            c.connect(hole.getsockname()[:2])
        except BlockingIOError:
            pass
        fill.append(c)
    time.sleep(0.1)
print(port, flush=True)
c, peer = up.accept()
with open(sys.argv[3], "w") as f:
    f.write("ipv4\n" if live == socket.AF_INET else "ipv6\n")
c.sendall(b"220 eyeballs ready\r\n")
f = c.makefile("rb")
for line in f:
    if line.upper().startswith(b"QUIT"):
        c.sendall(b"221 bye\r\n")
        break
    c.sendall(b"502 not here\r\n")  # AUTH TLS and the rest
c.close()
PY
for row in "dual.test 4 silent" "dual.test 6 silent" "v6only.test 6 alone"; do
    set -- $row
    name=$1 live=$2 mode=$3
    what="$name, IPv$live answers ($mode other family)"
    rm -f "$SCRATCH/family" "$SCRATCH/port"
    /usr/bin/python3 "$SCRATCH/server.py" "$live" "$mode" "$SCRATCH/family" >"$SCRATCH/port" &
    PIDS="$PIDS $!"
    settle 30 test -s "$SCRATCH/port" || fail "$what: the server did not start"
    printf 'open %s %s\nbye\n' "$name" "$(cat "$SCRATCH/port")" | run_ftp "$SCRATCH/out" -n -v
    expect_line "$what: connected" "$SCRATCH/out" "Connected to $name."
    expect_line "$what: greeting" "$SCRATCH/out" "220 eyeballs ready"
    expect_eq "$what: family" "$(cat "$SCRATCH/family" 2>/dev/null)" "ipv$live"
done
# No system resolver behind the resolver: a name its files do not know is
# unknown, though the system's hosts file may list it.
printf 'open %s 21\nbye\n' "$(hostname)" | run_ftp "$SCRATCH/unknown.out" -n -v
expect_line "unknown to the resolver's files" "$SCRATCH/unknown.out" "$(hostname): unknown host"
finish
