#!/usr/bin/python3
"""A scripted FTP server over TLS (RFC 4217) on 127.0.0.1 that ends a
download's protected data connection without close_notify.

    tls_hostile_ftp.py PORTFILE CERT KEY

AUTH TLS, PBSZ, PROT, USER/PASS (anything), SYST, TYPE, PASV, RETR of any
name: 150, 100000 bytes on the data connection, then its TCP end with no
TLS close_notify (a truncation, RFC 8446 section 6.1), then 226.
"""
import os
import socket
import ssl
import sys
import threading

portfile, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)


def serve(conn):
    try:
        c = conn
        f = c.makefile("rb")
        pasv = None

        def send(text):
            c.sendall(text.encode() + b"\r\n")

        send("220 scripted TLS server")
        while True:
            raw = f.readline()
            if not raw:
                break
            verb, _, arg = raw.decode("latin-1").rstrip("\r\n").partition(" ")
            verb = verb.upper()
            print("got " + verb, flush=True)
            if verb == "AUTH":
                send("234 Proceed.")
                c = ctx.wrap_socket(conn, server_side=True)
                f = c.makefile("rb")
            elif verb in ("PBSZ", "PROT", "TYPE"):
                send("200 OK.")
            elif verb == "USER":
                send("331 Password please.")
            elif verb == "PASS":
                send("230 Logged in.")
            elif verb == "SYST":
                send("215 UNIX Type: L8")
            elif verb == "PASV":
                pasv = socket.socket()
                pasv.bind(("127.0.0.1", 0))
                pasv.listen(1)
                p = pasv.getsockname()[1]
                send("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (p >> 8, p & 255))
            elif verb == "RETR" and pasv is not None:
                send("150 Here it comes.")
                d, _ = pasv.accept()
                td = ctx.wrap_socket(d, server_side=True)
                td.sendall(b"x" * 100000)
                # The TCP end without close_notify: shutdown() drops TLS.
                td.shutdown(socket.SHUT_RDWR)
                td.close()
                send("226 Transfer complete.")
            elif verb == "QUIT":
                send("221 Bye.")
                break
            else:
                send("502 Not implemented.")
    except (OSError, ssl.SSLError):
        pass
    conn.close()


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
with open(portfile + ".tmp", "w") as out:
    out.write(str(srv.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
