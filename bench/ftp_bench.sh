#!/bin/bash
# Transfer speed of ftp next to curl and lftp against a private vsftpd on
# 127.0.0.1: 1 GiB binary and 256 MiB ASCII, get and put, on a fast server
# and on one paced at 100 MB/s. Each round runs every client once, in
# turn, so that the machine's changing load falls on all of them alike; the
# figures are the median of the rounds: wall time of the whole client
# process, its CPU (user + system) and the server's CPU for the same
# transfer. ftp runs twice: as built (binary data by the kernel fast path)
# and with every transfer kept on the ring (ftp-ring: the test build
# ftp/tests/ftp_ring beside the program, or FTP_BENCH_RING=path).
#   bench/ftp_bench.sh [path/to/ftp] [rounds]
# FTP_BENCH_OLD=path/to/an/older/ftp adds it to every round (ftp-old), for
# before-and-after figures taken under the same load.
# The files live on a RAM file system (/dev/shm) and on a disk, one table
# each: on a RAM file system the figures are the clients' alone; on a disk,
# every upload ends with the server's file system flushing its file.
# FTP_BENCH_DIRS="/some/dir ..." picks the directories instead.
# FTP_BENCH_ROWS="binary put;ascii get @100MB/s" runs only the rows named.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
FTP=$(readlink -f "${1:-$SRC/build/release/ftp/ftp}")
RUNS=${2:-5}
FTP_RING=$(readlink -f "${FTP_BENCH_RING:-$(dirname "$FTP")/tests/ftp_ring}")
[ -x "$FTP_RING" ] || { echo "no ring build at $FTP_RING (set FTP_BENCH_RING)" >&2; exit 1; }
PY=/usr/bin/python3
if [ -z "${FTP_BENCH_DIRS:-}" ]; then
    FTP_BENCH_DIRS=/var/tmp
    # Sources, the server's copies and one transfer's output: under 5 GiB.
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
        [ "$(df --output=avail -k /dev/shm | tail -1)" -gt $((6 << 20)) ]; then
        FTP_BENCH_DIRS="/dev/shm /var/tmp"
    fi
fi
W=""
cleanup() {
    [ -n "$W" ] || return 0
    kill $(cat "$W/srv/vsftpd.pid" "$W/slow/vsftpd.pid" 2>/dev/null) 2>/dev/null
    rm -rf "$W"
    W=""
}
trap cleanup EXIT
for FTP_BENCH_DIR in $FTP_BENCH_DIRS; do
W=$(mktemp -d "$FTP_BENCH_DIR/ftpbench.XXXXXX")
chmod 755 "$W"
read -r PORT USER PASS < <("$SRC/testing/peers/vsftpd_ftp.sh" "$W/srv")
ROOT="$W/srv/root"
# A second server paced at 100 MB/s, as over a gigabit network: what the
# client spends while it waits for the network.
read -r SLOWPORT _ _ < <(VSFTPD_EXTRA=local_max_rate=100000000 "$SRC/testing/peers/vsftpd_ftp.sh" "$W/slow")
rmdir "$W/slow/root" && ln -s "$ROOT" "$W/slow/root"
mkdir -p "$W/etc" "$W/local"
printf 'ftp\t\t21/tcp\n' >"$W/etc/services"
head -c $((1 << 30)) /dev/urandom >"$W/local/bin.dat"
# 256 MiB of text lines, LF-terminated
"$PY" -c '
import sys, random
random.seed(1)
words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"zeta", b"eta", b"theta"]
out = bytearray()
while len(out) < (256 << 20):
    out += b" ".join(random.choice(words) for _ in range(10)) + b"\n"
sys.stdout.buffer.write(out[:256 << 20])' >"$W/local/txt.dat"
cp "$W/local/bin.dat" "$W/local/txt.dat" "$ROOT/"
chown "$USER" "$ROOT"/*
echo
echo "files on $(df --output=fstype "$W" | tail -1) ($FTP_BENCH_DIR), $RUNS rounds, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"

"$PY" - "$FTP" "$FTP_RING" "$RUNS" "$W" "$PORT" "$SLOWPORT" "$USER" "$PASS" <<'PYEOF'
import os, resource, statistics, subprocess, sys, time

ftp, ftp_ring, runs, w, fastport, slowport, user, password = sys.argv[1], sys.argv[2], int(sys.argv[3]), *sys.argv[4:]
root, local = f"{w}/srv/root", f"{w}/local"
server_pid = {fastport: int(open(f"{w}/srv/vsftpd.pid").read()), slowport: int(open(f"{w}/slow/vsftpd.pid").read())}
tick = os.sysconf("SC_CLK_TCK")


def server_cpu(port):
    """CPU seconds of the server's finished sessions: vsftpd forks one per
    connection and reaps it, so their time adds to the daemon's children.
    Waits (up to 5 s) until the last session is gone."""
    pid = server_pid[port]
    for _ in range(250):
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            if not f.read().strip():
                break
        time.sleep(0.02)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / tick  # cutime, cstime


def argv_for(client, kind, direction, name, port):
    url = f"ftp://127.0.0.1:{port}"
    """Command line and standard input of one client's transfer."""
    if client in ("ftp", "ftp-ring", "ftp-old"):
        xfer = (f"get {name} {local}/out" if direction == "get" else f"put {local}/{name} up.dat")
        # Active mode, as curl (-P) and lftp (passive-mode off) run here.
        script = f"user {user} {password}\npassive off\n{kind}\n{xfer}\nbye\n"
        binary = {"ftp": ftp, "ftp-ring": ftp_ring, "ftp-old": old_ftp}[client]
        return [binary, "-n", "127.0.0.1", port], script.encode()
    if client == "curl":
        a = ["--use-ascii"] if kind == "ascii" else []
        io = (["-o", f"{local}/out", f"{url}/{name}"] if direction == "get"
              else ["-T", f"{local}/{name}", f"{url}/up.dat"])
        return ["curl", "-s", *a, "-P", "127.0.0.1", "-u", f"{user}:{password}", *io], None
    a = "-a " if kind == "ascii" else ""
    xfer = (f"get {a}{name} -o {local}/out" if direction == "get" else f"put {a}{local}/{name} -o up.dat")
    return ["lftp", "-u", f"{user},{password}", "-e", f"set ftp:passive-mode off; {xfer}; bye", url], None


def run_once(client, argv, stdin, port):
    for f in (f"{local}/out", f"{root}/up.dat"):
        try:
            os.unlink(f)
        except FileNotFoundError:
            pass
    env = dict(os.environ, ETC=f"{w}/etc")
    s0 = server_cpu(port)
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    p = subprocess.run(argv, input=stdin, stdin=None if stdin else subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    t1 = time.monotonic()
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        print(f"warning: {argv[0]} exited with {p.returncode}", file=sys.stderr)
    return t1 - t0, (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime), server_cpu(port) - s0


jobs = [("binary", "get", "bin.dat", 1024, fastport), ("binary", "put", "bin.dat", 1024, fastport),
        ("ascii", "get", "txt.dat", 256, fastport), ("ascii", "put", "txt.dat", 256, fastport),
        ("binary", "get", "txt.dat", 256, slowport), ("binary", "put", "txt.dat", 256, slowport),
        ("ascii", "get", "txt.dat", 256, slowport), ("ascii", "put", "txt.dat", 256, slowport)]
old_ftp = os.environ.get("FTP_BENCH_OLD", "")
only = [r.strip() for r in os.environ.get("FTP_BENCH_ROWS", "").split(";") if r.strip()]
clients = ["ftp", "ftp-ring"] + (["ftp-old"] if old_ftp else []) + ["curl", "lftp"]
print(f"{'transfer':20} {'client':8} {'wall s':>8} {'MiB/s':>8} {'range MiB/s':>13} {'cpu s':>7} {'cpu s/GiB':>9} {'srv s/GiB':>9}")
summary = []
for kind, direction, name, mib, port in jobs:
    label = f"{kind} {direction}" + (" @100MB/s" if port == slowport else "")
    if only and label not in only:
        continue
    # lftp's ASCII mode runs at a few MiB/s here (minutes per row); the
    # ASCII goals are against curl.
    row = [c for c in clients if not (kind == "ascii" and c == "lftp")]
    walls = {c: [] for c in row}
    cpus = {c: [] for c in row}
    srvs = {c: [] for c in row}
    for _ in range(runs):
        for c in row:
            wall, cpu, srv = run_once(c, *argv_for(c, kind, direction, name, port), port)
            walls[c].append(wall)
            cpus[c].append(cpu)
            srvs[c].append(srv)
    rate = {}
    cpu_gib = {}
    for c in row:
        wm, cm, sm = statistics.median(walls[c]), statistics.median(cpus[c]), statistics.median(srvs[c])
        rate[c], cpu_gib[c] = mib / wm, cm / (mib / 1024)
        rng = f"{mib / max(walls[c]):.0f}-{mib / min(walls[c]):.0f}"
        print(f"{label:20} {c:8} {wm:8.3f} {rate[c]:8.1f} {rng:>13} {cm:7.3f} {cpu_gib[c]:9.3f} {sm / (mib / 1024):9.3f}")
    if port == slowport:  # every client runs at the server's pace
        summary.append(f"{label}: cpu/byte ftp/curl {cpu_gib['ftp'] / cpu_gib['curl']:.2f}, "
                       f"ftp-ring/curl {cpu_gib['ftp-ring'] / cpu_gib['curl']:.2f} (goal <= 1.00)")
        continue
    if kind == "ascii":
        summary.append(f"{label}: ftp/curl rate {rate['ftp'] / rate['curl']:.2f}x (goal 1.00), "
                       f"cpu/byte ftp/curl {cpu_gib['ftp'] / cpu_gib['curl']:.2f}")
        continue
    peer = max(("curl", "lftp"), key=lambda c: rate[c])
    goal_rate, goal_cpu = ("1.20", "0.80") if direction == "get" else ("1.00", "0.50")
    summary.append(f"{label}: ftp/{peer} rate {rate['ftp'] / rate[peer]:.2f}x (goal {goal_rate}), "
                   f"cpu/byte ftp/curl {cpu_gib['ftp'] / cpu_gib['curl']:.2f} (goal <= {goal_cpu}); "
                   f"ftp-ring/{peer} rate {rate['ftp-ring'] / rate[peer]:.2f}x")
print()
print("\n".join(summary))
PYEOF
cleanup
done
