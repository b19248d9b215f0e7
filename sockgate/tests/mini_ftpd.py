#!/usr/bin/env python3
"""A minimal active-mode FTP server (RFC 959, EPRT from RFC 2428) for the
preload test: serves one directory read-only to any user, and opens data
connections from its own address to the client's PORT/EPRT address.

usage: mini_ftpd.py ADDR ROOT -> prints "PORT PID", serves in the background
"""
import os, socket, sys, threading

def serve(conn, addr, root):
    f = conn.makefile("rwb", buffering=0)
    def reply(text):
        f.write((text + "\r\n").encode())
    data_to = None
    reply("220 ready")
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        cmd, _, arg = line.partition(" ")
        cmd = cmd.upper()
        if cmd == "USER":
            reply("331 password please")
        elif cmd == "PASS":
            reply("230 logged in")
        elif cmd == "PWD":
            reply('257 "/"')
        elif cmd == "TYPE":
            reply("200 type set")
        elif cmd == "PORT":
            p = [int(x) for x in arg.split(",")]
            data_to = (".".join(map(str, p[:4])), p[4] * 256 + p[5])
            reply("200 PORT ok")
        elif cmd == "EPRT":
            parts = arg.split(arg[0])
            data_to = (parts[2], int(parts[3]))
            reply("200 EPRT ok")
        elif cmd == "SIZE":
            path = os.path.join(root, os.path.basename(arg))
            if os.path.isfile(path):
                reply("213 %d" % os.path.getsize(path))
            else:
                reply("550 no such file")
        elif cmd == "RETR":
            path = os.path.join(root, os.path.basename(arg))
            if not os.path.isfile(path) or data_to is None:
                reply("550 cannot")
                continue
            reply("150 opening data connection")
            d = socket.socket()
            d.bind((addr, 0))
            d.connect(data_to)
            with open(path, "rb") as src:
                d.sendall(src.read())
            d.close()
            data_to = None
            reply("226 transfer complete")
        elif cmd == "QUIT":
            reply("221 bye")
            break
        else:
            reply("502 not implemented")
    conn.close()

def main():
    addr, root = sys.argv[1], sys.argv[2]
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((addr, 0))
    s.listen(8)
    pid = os.fork()
    if pid:
        print(s.getsockname()[1], pid, flush=True)
        return
    os.setsid()
    for fd in (0, 1, 2):
        os.close(fd)
    while True:
        conn, _ = s.accept()
        threading.Thread(target=serve, args=(conn, addr, root), daemon=True).start()

if __name__ == "__main__":
    main()
