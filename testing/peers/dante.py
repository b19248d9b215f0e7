#!/usr/bin/env python3
"""Starts a private danted SOCKS relay on 127.0.0.1 for the sockgate tests.

usage: dante.py WORKDIR
Writes its config, pid and log into WORKDIR, waits until the relay accepts
connections and prints "PORT PID"; the relay keeps running until that pid
is killed. CONNECT and BIND are allowed between 127.0.0.0/8 addresses only.
"""
import os, socket, subprocess, sys, time

CONF = """logoutput: {log}
internal: 127.0.0.1 port = {port}
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {{
    from: 127.0.0.0/8 to: 127.0.0.0/8
}}
socks pass {{
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: connect bind bindreply
    log: connect error
}}
socks block {{
    from: 0.0.0.0/0 to: 0.0.0.0/0
    log: connect error
}}
"""

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def up(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False

def main():
    work = sys.argv[1]
    for _ in range(5):
        port = free_port()
        conf = os.path.join(work, "danted.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(log=os.path.join(work, "danted.log"), port=port))
        p = subprocess.Popen(["danted", "-f", conf, "-p", os.path.join(work, "danted.pid"), "-N", "1"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(work, "danted.err"), "w"),
                             start_new_session=True)
        # A loaded machine may take a while: 30 s of wall time.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if p.poll() is not None:
                break
            if up(port):
                print(port, p.pid, flush=True)
                return 0
            time.sleep(0.05)
        if p.poll() is None:
            p.kill()
    print("danted did not start", file=sys.stderr)
    return 1

if __name__ == "__main__":
    sys.exit(main())
