#!/usr/bin/env python3
"""Scripted misbehaving telnet host for tests, on loopback only.

    telnet_scripted.py MODE LOG [COUNT]

Listens on 127.0.0.1 (a free port), prints "PORT PID" and serves one
connection in the background until that pid is killed or the client
leaves. LOG receives one line per event the test waits for:

  ack      acknowledges every WILL with DO and every DO with WILL, and
           starts with WILL ECHO; LOG gets "negotiations N" after each
           negotiation the client sends.
  flood    asks for reports (ESC Z, CSI c, CSI 6 n) without end and never
           reads; LOG gets "stalled" once its sends stop going out, and
           "flooded" once 16 MiB (FLOOD_BYTES in the environment) went out
           (a client that kept reading).
  printer  sends COUNT print-page requests (CSI i) between text, then
           "printer done"; LOG gets "sent".
  close    sends COUNT numbered lines and "host's last line" with its FIN
           in the same segment; LOG gets "closed".
  reset    the same text, then a reset (RST) once the text is out of its
           send queue; LOG gets "reset".
  record   clears the screen and draws "host ready", then appends every
           byte it receives to LOG as it comes (raw, not lines).
  deccolm  draws "deccolm host" and switches between 132 and 80 columns
           (CSI ? 3 h / CSI ? 3 l) without end: every 50 ms a burst of
           COUNT switches, each with a line of text; LOG gets "switching"
           once it started.
  lines    sends "line 1" .. "line COUNT" and "lines done", one a line,
           with "long:" and 200 letters after line 100 and after the last,
           then waits for the client to leave.
  fullscreen  enters the alternate screen (CSI ? 1049 h), clears it and
           sends COUNT lines that scroll it, then "fullscreen done"; at the
           "x" from the client it leaves the alternate screen and
           writes "after the program" at the top left; LOG gets "left".
  naws     asks DO NAWS and draws "naws host"; LOG gets "naws C R HEX"
           for each window size the client reports (RFC 1073: columns and
           rows, IAC doubled on the wire; HEX is the subnegotiation's bytes
           as sent, between SB NAWS and IAC SE).
"""
import fcntl, os, select, socket, struct, sys, termios, time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


def log(path, text):
    with open(path, "a") as f:
        f.write(text + "\n")


def ack(conn, path):
    conn.sendall(b"ack host\r\n" + bytes([IAC, WILL, 1]))
    count = 0
    buf = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buf += data
        out = b""
        i = 0
        while i < len(buf):
            if buf[i] != IAC:
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            cmd = buf[i + 1]
            if cmd in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    break
                opt = buf[i + 2]
                count += 1
                if cmd == WILL:
                    out += bytes([IAC, DO, opt])
                elif cmd == DO:
                    out += bytes([IAC, WILL, opt])
                i += 3
            elif cmd == SB:
                end = buf.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        buf = buf[i:]
        if out:
            conn.sendall(out)
        log(path, "negotiations %d" % count)


def flood(conn, path):
    conn.sendall(b"flood host\r\n")
    conn.setblocking(False)
    chunk = b"\x1bZ\x1b[c\x1b[6n" * 256
    pending = chunk
    total = 0
    flooded = False
    flood_bytes = int(os.environ.get("FLOOD_BYTES", 16 << 20))
    last = time.monotonic()
    stalled = False
    while True:
        try:
            # Whole requests only: a cut sequence would show as text.
            n = conn.send(pending)
            pending = pending[n:] or chunk
            last = time.monotonic()
            total += n
            if total >= flood_bytes and not flooded:
                flooded = True
                log(path, "flooded")
        except BlockingIOError:
            if not stalled and time.monotonic() - last > 0.5:
                stalled = True
                log(path, "stalled")
            # Leaves as soon as the client closes (readable at EOF).
            r, _, _ = select.select([conn], [], [], 0.05)
            if r:
                try:
                    if not conn.recv(1, socket.MSG_PEEK):
                        return
                except OSError:
                    return
        except OSError:
            return


def printer(conn, path, count):
    text = b"printer host\r\n"
    for i in range(count):
        text += b"p%d \x1b[i" % i
    text += b"\r\nprinter done\r\n"
    conn.sendall(text)
    log(path, "sent")
    while conn.recv(4096):
        pass


def last_words(count):
    text = b"closing host\r\n"
    for i in range(count):
        text += b"line %03d of the host's output\r\n" % i
    return text + b"host's last line"


def close(conn, path, count):
    # Corked, the text and the FIN leave together: the client reads its
    # last bytes and the end of the stream in one wakeup.
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
    conn.sendall(last_words(count))
    conn.shutdown(socket.SHUT_WR)
    log(path, "closed")


def reset(conn, path, count):
    conn.sendall(last_words(count))
    # A reset throws away what is still queued here: wait until the text
    # is out (on loopback it is then in the client's receive queue).
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        queued = struct.unpack("i", fcntl.ioctl(conn, termios.TIOCOUTQ, b"\0" * 4))[0]
        if queued == 0:
            break
        time.sleep(0.001)
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    log(path, "reset")


def record(conn, path):
    conn.sendall(b"\x1b[2J\x1b[3;5Hhost ready\r\n")
    with open(path, "ab") as out:
        while True:
            data = conn.recv(4096)
            if not data:
                return
            out.write(data)
            out.flush()


def deccolm(conn, path, count):
    conn.sendall(b"deccolm host\r\n")
    log(path, "switching")
    conn.setblocking(False)
    wide = True
    n = 0
    while True:
        burst = b""
        for _ in range(max(count, 1)):
            burst += b"\x1b[?3%s switch %d\r\n" % (b"h" if wide else b"l", n)
            wide = not wide
            n += 1
        try:
            conn.send(burst)
        except BlockingIOError:
            pass
        # Leaves as soon as the client closes (readable at EOF).
        r, _, _ = select.select([conn], [], [], 0.05)
        if r:
            try:
                if not conn.recv(4096):
                    return
            except BlockingIOError:
                pass


LONG_LINE = b"long:" + b"abcdefghij" * 20


def lines(conn, count):
    # After line 100 and the last line, a line of 205 characters that the
    # client wraps at its margin.
    text = b"".join(b"line %d\r\n" % i + (LONG_LINE + b"\r\n" if i in (100, count) else b"")
                    for i in range(1, count + 1))
    conn.sendall(text + b"lines done\r\n")
    while conn.recv(4096):
        pass


def fullscreen(conn, path, count):
    text = b"\x1b[?1049h\x1b[2J\x1b[H"
    text += b"".join(b"program line %d\r\n" % i for i in range(1, count + 1))
    conn.sendall(text + b"fullscreen done")
    while True:
        data = conn.recv(4096)
        if not data:
            return
        # The test types "x"; negotiations never hold that byte here.
        if b"x" in data:
            conn.sendall(b"\x1b[?1049l\x1b[1;1Hafter the program")
            log(path, "left")


def naws(conn, path):
    conn.sendall(bytes([IAC, DO, 31]) + b"\x1b[2J\x1b[1;1Hnaws host\r\n")
    buf = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buf += data
        while True:
            start = buf.find(bytes([IAC, SB, 31]))
            if start < 0:
                buf = buf[-2:]
                break
            end = start + 3
            while end + 1 < len(buf) and not (buf[end] == IAC and buf[end + 1] == SE):
                end += 2 if buf[end] == IAC else 1
            if end + 1 >= len(buf):
                buf = buf[start:]
                break
            wire = buf[start + 3:end]
            value = wire.replace(bytes([IAC, IAC]), bytes([IAC]))
            if len(value) == 4:
                c, r = struct.unpack(">HH", value)
                log(path, "naws %d %d %s" % (c, r, wire.hex()))
            else:
                log(path, "naws bad %s" % wire.hex())
            buf = buf[end + 2:]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if mode == "flood":
        # Small buffers on our side fill at once once the client stops
        # reading; the client's own buffer fills with its unread replies.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    pid = os.fork()
    if pid:
        print(s.getsockname()[1], pid, flush=True)
        return
    os.setsid()
    for fd in (0, 1, 2):
        os.close(fd)
    conn, _ = s.accept()
    s.close()
    try:
        if mode == "ack":
            ack(conn, path)
        elif mode == "flood":
            flood(conn, path)
        elif mode == "close":
            close(conn, path, count)
        elif mode == "reset":
            reset(conn, path, count)
        elif mode == "record":
            record(conn, path)
        elif mode == "deccolm":
            deccolm(conn, path, count)
        elif mode == "lines":
            lines(conn, count)
        elif mode == "fullscreen":
            fullscreen(conn, path, count)
        elif mode == "naws":
            naws(conn, path)
        else:
            printer(conn, path, count)
    except OSError:
        pass
    conn.close()


if __name__ == "__main__":
    main()
