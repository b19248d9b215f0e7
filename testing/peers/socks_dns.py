#!/usr/bin/env python3
"""A tiny DNS responder on UDP port 53 for the SOCKS name-server tests.

usage: socks_dns.py ADDR ANSWER LOG
Answers every A query with ANSWER (one record, TTL 60) and appends each
query name to LOG. Prints its pid and runs in the background until killed.
"""
import os, socket, struct, sys

def qname(msg, off):
    labels = []
    while off < len(msg):
        n = msg[off]
        off += 1
        if n == 0:
            return ".".join(labels), off
        if n & 0xC0 or off + n > len(msg):
            return None, off
        labels.append(msg[off:off + n].decode("ascii", "replace"))
        off += n
    return None, off

def answer(msg, addr):
    if len(msg) < 12:
        return None
    qid, flags, qd = struct.unpack("!HHH", msg[:6])
    if qd != 1:
        return None
    name, end = qname(msg, 12)
    if name is None or end + 4 > len(msg):
        return None
    qtype, qclass = struct.unpack("!HH", msg[end:end + 4])
    question = msg[12:end + 4]
    rd = flags & 0x0100
    if qtype != 1:
        return name, struct.pack("!HHHHHH", qid, 0x8080 | rd, 1, 0, 0, 0) + question
    rr = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) + socket.inet_aton(addr)
    return name, struct.pack("!HHHHHH", qid, 0x8480 | rd, 1, 1, 0, 0) + question + rr

def main():
    host, addr, log = sys.argv[1], sys.argv[2], sys.argv[3]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((host, 53))
    pid = os.fork()
    if pid:
        print(pid, flush=True)
        return
    os.setsid()
    for fd in (0, 1, 2):
        os.close(fd)
    while True:
        msg, peer = s.recvfrom(4096)
        r = answer(msg, addr)
        if r is None:
            continue
        name, reply = r
        with open(log, "a") as f:
            f.write(name + "\n")
        s.sendto(reply, peer)

if __name__ == "__main__":
    main()
