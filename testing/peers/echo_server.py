#!/usr/bin/env python3
"""TCP echo server for tests: echo_server.py HOST [PORT]

Prints "PORT PID" and leaves the server running in the background until
that pid is killed. Each connection is echoed until the peer closes it.
"""
import os, socket, sys, threading

def serve(conn):
    with conn:
        while True:
            data = conn.recv(65536)
            if not data:
                return
            conn.sendall(data)

def main():
    host = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, port))
    s.listen(64)
    pid = os.fork()
    if pid:
        print(s.getsockname()[1], pid, flush=True)
        return
    os.setsid()
    for fd in (0, 1, 2):
        os.close(fd)
    while True:
        conn, _ = s.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()

if __name__ == "__main__":
    main()
