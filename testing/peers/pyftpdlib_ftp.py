#!/usr/bin/python3
"""A scriptable FTP server on 127.0.0.1 for the ftp client's tests.

    pyftpdlib_ftp.py ROOT PORTFILE MODE

Serves ROOT to user "user" / password "pw" (anonymous refused) on a free
port, written to PORTFILE once listening. MODE picks a misbehaviour:
  plain        nothing special (TYPE E is accepted)
  evil-nlst    NLST answers with names that leave the directory
  cut-stor     STOR data connections are reset after 1 MiB
  default-port without PORT, data goes to the client's control address/port
  passive-only PORT and EPRT refused (a server behind NAT)
  bad-pasv     PASV answers 227 with an address text that is not six numbers
  pasv-300     PASV answers 227 with a number above 255 (no address at all)
  cut-once     the first RETR of each file is reset at 40 % of the file, the
               first STOR after PYFTPD_CUT_BYTES (default 1 MiB): a broken
               transfer that a resumed one then completes
  cut-once-no-rest  the same, and REST is refused (502), as by a server
               without REST STREAM
With PYFTPD_DEBUG=1 every command and reply is logged (to standard error).
"""
import os
import socket
import struct
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

root, portfile, mode = sys.argv[1], sys.argv[2], sys.argv[3]

# The absolute name points beside the served directory, so no other run
# of the test shares it.
EVIL = (b"../x\r\n" + os.path.join(os.path.dirname(os.path.abspath(root)), "abs-x").encode() +
        b"\r\n..\\y\r\nok.txt\r\nd/f\r\nbad\x1b[2Jname\r\n")


class CutDTP(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.tot_bytes_received > (1 << 20) and not getattr(self, "cut", False):
            self.cut = True
            # RST instead of FIN: the client's next send fails at once.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            cmd = self.cmd_channel
            self.close()
            cmd.respond("426 Connection closed; transfer aborted.")
            cmd.data_channel = None

    handle_read_event = handle_read  # the base class reads through this alias


CUT_DONE = set()  # (command, file) already cut once


def reset_and_fail(dtp):
    # RST instead of FIN: the client sees a broken transfer, not an end.
    dtp.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    cmd = dtp.cmd_channel
    dtp.close()
    cmd.respond("426 Connection closed; transfer aborted.")
    cmd.data_channel = None


class CutOnceDTP(DTPHandler):
    def send(self, data):
        n = super().send(data)
        f = getattr(self, "file_obj", None)
        if f is not None and not self.receive and ("RETR", f.name) not in CUT_DONE:
            size = os.fstat(f.fileno()).st_size
            if size > 0 and self.tot_bytes_sent >= size * 4 // 10:
                CUT_DONE.add(("RETR", f.name))
                reset_and_fail(self)
        return n

    def handle_read(self):
        super().handle_read()
        f = getattr(self, "file_obj", None)
        limit = int(os.environ.get("PYFTPD_CUT_BYTES", str(1 << 20)))
        if f is not None and self.receive and ("STOR", f.name) not in CUT_DONE and self.tot_bytes_received > limit:
            CUT_DONE.add(("STOR", f.name))
            reset_and_fail(self)

    handle_read_event = handle_read


class Handler(FTPHandler):
    def ftp_REST(self, line):
        if mode == "cut-once-no-rest":
            self.respond("502 Command not implemented.")
            return
        return super().ftp_REST(line)

    def ftp_NLST(self, path):
        if mode != "evil-nlst":
            return super().ftp_NLST(path)
        self.push_dtp_data(EVIL, cmd="NLST")
        return path

    def pre_data(self):
        if mode == "default-port" and self.data_channel is None and self._dtp_connector is None:
            # RFC 959 default data port: the client's own control address and
            # port. No PORT was sent, so its "200" must not be either.
            self.swallow_port_reply = True
            self._make_eport(self.remote_ip, self.remote_port)

    def respond(self, resp, logfun=None):
        if getattr(self, "swallow_port_reply", False) and resp.startswith("200 Active"):
            self.swallow_port_reply = False
            return
        if logfun is None:
            return super().respond(resp)
        return super().respond(resp, logfun)

    def ftp_PORT(self, line):
        if mode == "passive-only":
            self.respond("500 Active mode is disabled.")
            return
        return super().ftp_PORT(line)

    def ftp_EPRT(self, line):
        if mode == "passive-only":
            self.respond("500 Active mode is disabled.")
            return
        return super().ftp_EPRT(line)

    def ftp_PASV(self, line):
        if mode == "pasv-300":
            self.respond("227 Entering Passive Mode (127,0,0,1,300,15).")
            return
        if mode != "bad-pasv":
            return super().ftp_PASV(line)
        # Seven numbers: a client must not pass this on as a PORT.
        self.respond("227 Entering Passive Mode (127,0,0,1,4,15,9).")

    def ftp_TYPE(self, line):
        # Accept EBCDIC (RFC 959 TYPE E) so the client's refusal to send in
        # it can be seen.
        if line.strip().upper() == "E":
            self.respond("200 Type set to: EBCDIC.")
            return
        return super().ftp_TYPE(line)

    def ftp_RETR(self, file):
        self.pre_data()
        return super().ftp_RETR(file)

    def ftp_STOR(self, file, mode="w"):
        self.pre_data()
        return super().ftp_STOR(file, mode)


if mode == "cut-stor":
    Handler.dtp_handler = CutDTP
if mode.startswith("cut-once"):
    Handler.dtp_handler = CutOnceDTP
    Handler.use_sendfile = False  # the cut is made in send()
auth = DummyAuthorizer()
auth.add_user("user", "pw", root, perm="elradfmwMT")
Handler.authorizer = auth
Handler.permit_privileged_ports = False
import os
if os.environ.get("PYFTPD_DEBUG") == "1":
    import logging
    from pyftpdlib.log import config_logging
    config_logging(level=logging.DEBUG)
server = FTPServer(("127.0.0.1", 0), Handler)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever(handle_exit=True)
