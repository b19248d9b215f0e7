#!/usr/bin/python3
"""A scripted FTP server on 127.0.0.1 that misbehaves in one chosen way.

    hostile_ftp.py PORTFILE SCENARIO

Listens on a free port (written to PORTFILE once listening) and serves
each connection with the scenario:
  silent-user      greeting, then no reply to USER
  endless-cont     greeting, then "331-" continuation lines for ever
  endless-greeting "220-" continuation lines for ever
  half-greeting    "220-half" with no line end, then nothing
  flood-1xx        twenty "120" replies right after the login reply
  escapes          replies and listings holding ESC sequences, C1, NUL
  dash-nlst        NLST names "-" and ok.txt
  pasv-other       227 names 127.0.0.2 while listening on 127.0.0.1
  pasv-bad         227 with a part above 255
  syst-other       SYST answers "215 Windows_NT"
  tls-close        AUTH TLS accepted (234), then the connection closed in the handshake
  tls-truncated    234, then the first 20 bytes of a 16 KiB TLS record, and silence
  tls-truncated-close  the same, then the connection closed
  tls-garbage      234, then plain text where the ServerHello belongs
Every command's verb is printed ("got USER") as it arrives.
Otherwise a tiny server: USER/PASS (anything), SYST (UNIX), TYPE, PWD,
CWD, EPSV (refused), PASV, LIST/NLST, RETR, QUIT. The data are built in.
"""
import socket
import sys
import threading
import time

portfile, scenario = sys.argv[1], sys.argv[2]
FILES = {"ok.txt": b"ok file\n", "-": b"dash file\n"}
ESC_LIST = b"plain.txt\r\nbad\x1b]0;pwned\x07\x1b[2Jname\r\nc1\x9b6n\xc3\xa9t\xc3\xa9\r\nnul\x00x\r\n"


class Session:
    def __init__(self, conn):
        self.c = conn
        self.f = conn.makefile("rb")
        self.pasv = None
        self.npwd = 0

    def send(self, text):
        self.c.sendall(text if isinstance(text, bytes) else text.encode() + b"\r\n")

    def open_pasv(self, named="127,0,0,1"):
        ls = socket.socket()
        ls.bind(("127.0.0.1", 0))
        ls.listen(1)
        ls.settimeout(10)
        self.pasv = ls
        p = ls.getsockname()[1]
        self.send("227 Entering Passive Mode (%s,%d,%d)." % (named, p >> 8, p & 255))

    def data(self, payload):
        if self.pasv is None:
            self.send("425 Use PASV first.")
            return
        try:
            d, _ = self.pasv.accept()
        except OSError:
            self.send("425 No data connection.")
            self.pasv.close()
            self.pasv = None
            return
        self.send("150 Here it comes.")
        d.sendall(payload)
        d.close()
        self.pasv.close()
        self.pasv = None
        self.send("226 Transfer complete.")

    def run(self):
        if scenario == "half-greeting":
            self.send(b"220-half")
            time.sleep(3600)
        if scenario == "endless-greeting":
            while True:
                self.send("220-still greeting")
                time.sleep(0.05)
        self.send(b"220 scripted\x1b[2J server\r\n" if scenario == "escapes" else "220 scripted server")
        for raw in self.f:
            line = raw.rstrip(b"\r\n").decode("latin-1")
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            # Each command's verb goes to the log as it arrives, so a test
            # can wait for the client to have sent it.
            print("got " + verb, flush=True)
            if verb == "AUTH" and scenario.startswith("tls-"):
                self.send("234 Proceed with negotiation.")
                self.c.recv(4096)  # the ClientHello
                if scenario == "tls-garbage":
                    self.send(b"HTTP/1.0 400 Bad Request\r\n\r\n")
                    time.sleep(3600)
                if scenario.startswith("tls-truncated"):
                    # Handshake record (22), TLS 1.2, 16384 bytes announced.
                    self.c.sendall(b"\x16\x03\x03\x40\x00" + b"\x02" + b"\x00" * 14)
                    if scenario == "tls-truncated":
                        time.sleep(3600)
                break
            if verb == "USER":
                if scenario == "silent-user":
                    continue
                if scenario == "endless-cont":
                    while True:
                        self.send("331-more to come")
                        time.sleep(0.05)
                self.send("331 Password please.")
            elif verb == "PASS":
                if scenario == "flood-1xx":
                    # In one segment with the login reply: queued at once.
                    self.send(b"230 Logged in.\r\n" + b"".join(b"120 flood %d\r\n" % i for i in range(20)))
                else:
                    self.send("230 Logged in.")
            elif verb == "SYST":
                self.send("215 Windows_NT" if scenario == "syst-other" else "215 UNIX Type: L8")
            elif verb == "TYPE":
                self.send("200 Type set to %s." % arg)
            elif verb == "PWD":
                self.npwd += 1
                if scenario == "escapes":
                    self.send(b'257 "/\x1b[6n\x9b5n\x00dir" here\r\n')
                else:
                    self.send('257 "/pwd-%d" is the directory.' % self.npwd)
            elif verb == "CWD":
                self.send("250 Directory changed.")
            elif verb == "EPSV":
                self.send("500 EPSV not understood.")
            elif verb == "PASV":
                if scenario == "pasv-other":
                    self.open_pasv("127,0,0,2")
                elif scenario == "pasv-bad":
                    self.open_pasv("300,0,0,1")
                else:
                    self.open_pasv()
            elif verb == "NLST":
                if scenario == "dash-nlst":
                    self.data(b"-\r\nok.txt\r\n")
                else:
                    self.data(ESC_LIST if scenario == "escapes" else b"ok.txt\r\n")
            elif verb == "LIST":
                self.data(ESC_LIST if scenario == "escapes" else b"-rw-r--r-- 1 u g 8 Jan 1 00:00 ok.txt\r\n")
            elif verb == "RETR":
                if arg in FILES:
                    self.data(FILES[arg])
                else:
                    self.send("550 No such file.")
            elif verb == "QUIT":
                self.send("221 Goodbye.")
                break
            else:
                self.send("502 %s not implemented." % verb)
        self.c.close()


def serve(conn):
    try:
        Session(conn).run()
    except OSError:
        pass


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
with open(portfile + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
import os
os.rename(portfile + ".tmp", portfile)
while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
