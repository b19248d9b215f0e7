#!/usr/bin/python3
"""A deliberately misbehaving DNS server for resolver tests.

Listens on ADDR port 53 (UDP and TCP); ALTADDR is a second loopback address
it uses to answer from the wrong source. The first label of the question
name selects the behaviour (see MODES). Daemonises, prints its pid once
bound, and runs until killed.

Usage: dns_scripted.py ADDR ALTADDR
"""
import os
import socket
import struct
import sys
import threading
import time

ADDR, ALTADDR = sys.argv[1], sys.argv[2]


def parse_question(q):
    """Returns (id, qname labels, end of question) of a query."""
    qid = struct.unpack(">H", q[:2])[0]
    pos, labels = 12, []
    while pos < len(q) and q[pos] != 0:
        n = q[pos]
        labels.append(q[pos + 1:pos + 1 + n])
        pos += 1 + n
    return qid, labels, pos + 5


def header(qid, flags, qd=1, an=0, ns=0, ar=0):
    return struct.pack(">HHHHHH", qid, flags, qd, an, ns, ar)


def a_rr(owner, addr, cls=1, rdata=None, qtype=1):
    """An address record of the asked type: A, or for an AAAA question
    (RFC 3596) the IPv4 address inside 2001:db8::/96."""
    if rdata is not None:
        data = rdata
    elif qtype == 28:
        data = bytes.fromhex("20010db8" + "00" * 8) + socket.inet_aton(addr)
    else:
        data = socket.inet_aton(addr)
    return owner + struct.pack(">HHIH", qtype, cls, 60, len(data)) + data


def cname_chain(qid, question, links, loop=False, qtype=1):
    """An answer whose CNAME chain runs from the question name through
    c1 .. cN (each under the question name, compressed as servers do) to an
    A record; with loop, the last link points back at the question name."""
    ok = 0x8180
    off = 12 + len(question)
    body, owner = b"", QNAME_PTR
    for i in range(1, links + 1):
        label = b"c%d" % i
        target = bytes([len(label)]) + label + QNAME_PTR
        if loop and i == links:
            target = QNAME_PTR
        rdata_at = off + len(body) + len(owner) + 10
        body += owner + struct.pack(">HHIH", 5, 1, 60, len(target)) + target
        owner = bytes([0xC0 | rdata_at >> 8, rdata_at & 0xFF])
    count = links
    if not loop:
        body += a_rr(owner, "10.9.0.%d" % (links % 250), qtype=qtype)
        count += 1
    return header(qid, ok, an=count) + question + body


def name(text):
    out = b""
    for label in text.split("."):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


QNAME_PTR = b"\xc0\x0c"   # pointer to the question name

# Modes whose datagram answer is truncated, so that the resolver asks again
# over TCP.
TC_MODES = ("silenttcp", "bigtcp", "tcppartial", "tcpshort", "tcpwrongid", "tcpnoqr",
            "tcpwrongquestion", "tcpwrongtype", "tcpwrongclass", "tcpnoquestion", "tcpcase",
            "tcpbadthengood", "cname60", "cname101", "tcpwho")

# tcpbadthengood: every other stream answer carries a wrong identifier.
bad_then_good = {"next_bad": True}
bad_then_good_lock = threading.Lock()


def answer(q, tcp):
    """The reply bytes for query q, or None for no reply."""
    qid, labels, qend = parse_question(q)
    question = q[12:qend]
    mode = labels[0].decode(errors="replace").lower() if labels else ""
    ok = 0x8180  # QR, RD, RA
    qtype = struct.unpack(">H", question[-4:-2])[0] if len(question) >= 4 else 1
    other_type = b"\x00\x01" if qtype == 28 else b"\x00\x1c"

    def rr(owner, addr, cls=1, rdata=None):
        return a_rr(owner, addr, cls, rdata, qtype if qtype in (1, 28) else 1)

    if mode in TC_MODES and not tcp:
        return header(qid, ok | 0x0200) + question     # TC set, no records
    # Stream answers that are not the answer to the query sent.
    if mode == "tcpwrongid":
        return header(qid ^ 0x5555, ok, an=1) + question + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcpnoqr":
        return header(qid, 0x0180, an=1) + question + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcpwrongquestion":
        other = name("other.bad.example") + question[-4:]
        return header(qid, ok, an=1) + other + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcpwrongtype":
        return header(qid, ok, an=1) + question[:-4] + other_type + b"\x00\x01" + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcpwrongclass":
        return header(qid, ok, an=1) + question[:-4] + b"\x00\x01\x00\x03" + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcpnoquestion":
        return header(qid, ok, qd=0, an=2) + rr(name("evil.example"), "10.66.6.6") + rr(
            name("other.bad.example"), "10.66.6.7")
    if mode == "tcpcase":
        # The same question in other letter case is still the question.
        return header(qid, ok, an=1) + question.swapcase() + rr(QNAME_PTR, "10.9.0.1")
    if mode == "tcptwice":
        return header(qid, ok, an=1) + question + rr(QNAME_PTR, "10.9.0.2")
    if mode == "tcpwho":
        # The stream answer names the server that gave it.
        return header(qid, ok, an=1) + question + rr(QNAME_PTR, ADDR)
    if mode == "bigtcp":
        recs = b"".join(rr(QNAME_PTR, "10.60.0.%d" % i) for i in range(1, 61))
        return header(qid, ok, an=60) + question + recs
    if mode == "cname60":
        return cname_chain(qid, question, 60, qtype=qtype)
    if mode == "cname101":
        return cname_chain(qid, question, 101, qtype=qtype)
    if mode == "cnameloop":
        return cname_chain(qid, question, 3, loop=True, qtype=qtype)
    if mode == "loop":
        # The record's owner is a pointer to itself.
        off = 12 + len(question)
        own = bytes([0xC0 | off >> 8, off & 0xFF])
        return header(qid, ok, an=1) + question + rr(own, "10.9.0.1")
    if mode == "pastend":
        return header(qid, ok, an=1) + question + rr(b"\xc3\xff", "10.9.0.1")
    if mode == "longlabel":
        return header(qid, ok, an=1) + question + rr(b"\x40" + b"a" * 64 + b"\0", "10.9.0.1")
    if mode == "counts":
        return header(qid, ok, an=5, ns=3, ar=2) + question + rr(QNAME_PTR, "10.9.0.1")
    if mode == "rdlenpast":
        rr = QNAME_PTR + struct.pack(">HHIH", 1, 1, 60, 200) + b"\x0a\x09\x00\x01"
        return header(qid, ok, an=1) + question + rr
    if mode == "shortrr":
        return header(qid, ok, an=1) + question + QNAME_PTR + b"\x00\x01\x00"
    if mode == "mixed":
        wrong_length = b"\x0a\x00\x00\x03" if qtype == 28 else b"\x20\x01" + b"\0" * 14
        recs = (rr(QNAME_PTR, "10.0.0.3", cls=3)
                + rr(QNAME_PTR, "", rdata=wrong_length)
                + rr(name("evil.example"), "10.66.6.6")
                + rr(QNAME_PTR, "10.9.0.7"))
        return header(qid, ok, an=4) + question + recs
    if mode == "cnameother":
        target = name("target.bad.example")
        cname = QNAME_PTR + struct.pack(">HHIH", 5, 1, 60, len(target)) + target
        return header(qid, ok, an=2) + question + cname + rr(name("evil.example"), "10.66.6.6")
    if mode == "wrongid":
        return header(qid ^ 0x5555, ok, an=1) + question + rr(QNAME_PTR, "10.9.0.1")
    if mode == "wrongquestion":
        other = name("other.bad.example") + question[-4:]
        return header(qid, ok, an=1) + other + rr(b"\xc0\x0c", "10.9.0.1")
    if mode == "wrongtype":
        return header(qid, ok, an=1) + question[:-4] + other_type + b"\x00\x01" + rr(QNAME_PTR, "10.9.0.1")
    if mode == "noqr":
        return header(qid, 0x0180, an=1) + question + rr(QNAME_PTR, "10.9.0.1")
    if mode == "short":
        return q[:5]
    if mode == "empty":
        return b""
    rcodes = {"formerr": 1, "servfail": 2, "nxdomain": 3, "notimp": 4, "refused": 5}
    if mode in rcodes:
        return header(qid, ok | rcodes[mode]) + question
    if mode == "nodata":
        return header(qid, ok) + question
    return header(qid, ok, an=1) + question + rr(QNAME_PTR, "10.9.0.1")


def serve_udp(sock, other_port, other_source):
    while True:
        q, peer = sock.recvfrom(4096)
        if len(q) < 12:
            continue
        qid, labels, _ = parse_question(q)
        mode = labels[0].decode(errors="replace").lower() if labels else ""
        reply = answer(q, False)
        if mode == "silent":
            continue
        if mode == "slow":
            threading.Timer(0.5, sock.sendto, (reply, peer)).start()
        elif mode == "wrongport":
            other_port.sendto(reply, peer)
        elif mode == "wrongsource":
            other_source.sendto(reply, peer)
        elif mode == "wrongidthenright":
            bad = bytearray(reply)
            bad[0] ^= 0x55
            sock.sendto(bytes(bad), peer)
            threading.Timer(0.3, sock.sendto, (reply, peer)).start()
        elif mode == "flood":
            def flood(reply=reply, peer=peer):
                bad = bytearray(reply)
                bad[0] ^= 0x55
                for _ in range(60):
                    sock.sendto(bytes(bad), peer)
                    time.sleep(0.1)
            threading.Thread(target=flood, daemon=True).start()
        elif reply is not None:
            sock.sendto(reply, peer)


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve_tcp_conn(conn):
    try:
        while True:
            hdr = recv_exact(conn, 2)
            if hdr is None:
                return
            q = recv_exact(conn, struct.unpack(">H", hdr)[0])
            if q is None:
                return
            _, labels, _ = parse_question(q)
            mode = labels[0].decode(errors="replace").lower() if labels else ""
            if mode in ("silenttcp", "silent"):
                time.sleep(30)
                return
            reply = answer(q, True)
            framed = struct.pack(">H", len(reply)) + reply
            if mode == "tcpshort":
                conn.sendall(framed[:22])
                return
            if mode == "tcpbadthengood":
                with bad_then_good_lock:
                    bad = bad_then_good["next_bad"]
                    bad_then_good["next_bad"] = not bad
                if bad:
                    framed = framed[:2] + bytes([framed[2] ^ 0x55]) + framed[3:]
            if mode == "tcptwice":
                # The answer twice: the copy waits in the stream for the
                # next query on a kept connection.
                conn.sendall(framed + framed)
                continue
            if mode == "tcppartial":
                for i in range(len(framed)):
                    conn.sendall(framed[i:i + 1])
                    time.sleep(0.002)
                continue
            conn.sendall(framed)
    except OSError:
        pass
    finally:
        conn.close()


def serve_tcp(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_tcp_conn, args=(conn,), daemon=True).start()


def main():
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((ADDR, 53))
    other_port = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other_port.bind((ADDR, 0))
    other_source = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other_source.bind((ALTADDR, 53))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((ADDR, 53))
    tcp.listen(16)

    pid = os.fork()
    if pid:
        print(pid, flush=True)
        os._exit(0)
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    threading.Thread(target=serve_tcp, args=(tcp,), daemon=True).start()
    serve_udp(udp, other_port, other_source)


main()
