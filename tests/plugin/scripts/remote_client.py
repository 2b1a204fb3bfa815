#!/usr/bin/env python3
"""A scripted remote-control client on 127.0.0.1.

Usage: remote_client.py PORT ACTION...
Actions (C names a connection, any word):
  connect:C             open connection C and send the handshake
  rawconnect:C          open connection C and send nothing
  send:C:HEX            send the bytes
  sendrandom:C:N:SEED   send N random bytes (seeded)
  read:C:N              read N whole messages from C (5 s at most)
  timed:C:N             as read, then print "T C SECONDS": the time from C's
                        connect until its N-th message was whole
  drain:C:MS            read messages until C is quiet for MS milliseconds
  closed:C              wait until the server has closed C (5 s at most)
  close:C               close C
  sleep:MS
Prints one line per message read, in order:
  M CONN KIND LENGTH A B NAMEHEX
(kind 1: A key, B value; 0: A part, B live-slot flag; 2: A first, B 0;
3: A part, B first; 4: A payload, B 0; NAMEHEX "-" when there is no name),
one line "C CONN 0|1" per closed: action, and "E TEXT" for what is malformed.
Messages from the instrument: [length][kind][10][payload], little-endian.
"""
import random
import socket
import struct
import sys
import time

port = int(sys.argv[1])
HELLO = bytes([0xA5, 10]) + b"halvora-live" + bytes([0, 1])
conns = {}
buffers = {}
connected = {}
timings = []
out = {"messages": {}, "closed": {}, "errors": []}


def decode(c):
    """Takes whole messages off the front of c's buffer."""
    b = buffers[c]
    while len(b) >= 1 and len(b) >= b[0] > 0:
        n = b[0]
        m, b = b[:n], b[n:]
        kind = m[1]
        rec = {"kind": kind, "mark": m[2], "length": n}
        if kind == 4:
            rec["payload"] = m[3]
        elif kind == 1:
            rec["key"], rec["value"] = struct.unpack("<if", bytes(m[3:11]))
        elif kind == 0:
            rec["part"] = m[3] & 0x7F
            rec["flag"] = 1 if m[3] & 0x80 else 0
            rec["name"] = bytes(m[4:n - 1]).decode("latin-1")
            rec["zero"] = m[n - 1]
        elif kind == 2:
            rec["first"] = m[3]
            rec["name"] = bytes(m[4:n - 1]).decode("latin-1")
            rec["zero"] = m[n - 1]
        elif kind == 3:
            rec["part"] = m[3]
            rec["first"] = m[4]
            rec["name"] = bytes(m[5:n - 1]).decode("latin-1")
            rec["zero"] = m[n - 1]
        out["messages"].setdefault(c, []).append(rec)
    buffers[c] = b


def receive(c, timeout):
    s = conns[c]
    s.settimeout(timeout)
    try:
        data = s.recv(65536)
    except socket.timeout:
        return None
    except OSError:
        data = b""
    if data:
        buffers[c] += data
        decode(c)
    return data


for action in sys.argv[2:]:
    parts = action.split(":")
    what = parts[0]
    if what in ("connect", "rawconnect"):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        if what == "connect":
            s.sendall(HELLO)
        conns[parts[1]] = s
        connected[parts[1]] = time.monotonic()
        buffers[parts[1]] = bytearray()
        out["messages"].setdefault(parts[1], [])
    elif what == "send":
        try:
            conns[parts[1]].sendall(bytes.fromhex(parts[2]))
        except OSError:
            out["errors"].append("send to closed " + parts[1])
    elif what == "sendrandom":
        rng = random.Random(int(parts[3]))
        conns[parts[1]].sendall(bytes(rng.randrange(256) for _ in range(int(parts[2]))))
    elif what in ("read", "timed"):
        c, want = parts[1], int(parts[2])
        deadline = time.time() + 5
        while len(out["messages"][c]) < want and time.time() < deadline:
            if receive(c, 0.2) == b"":
                break
        if what == "timed":
            whole = len(out["messages"][c]) >= want
            timings.append((c, time.monotonic() - connected[c] if whole else -1.0))
    elif what == "drain":
        c, quiet = parts[1], int(parts[2]) / 1000.0
        while True:
            data = receive(c, quiet)
            if not data:
                break
    elif what == "closed":
        c = parts[1]
        deadline = time.time() + 5
        closed = False
        while time.time() < deadline:
            data = receive(c, 0.2)
            if data == b"":
                closed = True
                break
        out["closed"][c] = closed
    elif what == "close":
        conns[parts[1]].close()
    elif what == "sleep":
        time.sleep(int(parts[1]) / 1000.0)
    else:
        out["errors"].append("unknown action " + action)

for c, msgs in out["messages"].items():
    for r in msgs:
        if r["mark"] != 10:
            out["errors"].append("mark %d" % r["mark"])
        if r.get("zero", 0) != 0:
            out["errors"].append("unterminated name")
        k = r["kind"]
        a, b = {1: (r.get("key"), r.get("value")), 0: (r.get("part"), r.get("flag")),
                2: (r.get("first"), 0), 3: (r.get("part"), r.get("first")),
                4: (r.get("payload"), 0)}.get(k, (0, 0))
        name = r.get("name", "")
        namehex = name.encode("latin-1").hex() if name else "-"
        print("M %s %d %d %s %s %s" % (c, k, r["length"], a, repr(b) if k == 1 else b, namehex))
for c, v in out["closed"].items():
    print("C %s %d" % (c, 1 if v else 0))
for c, seconds in timings:
    print("T %s %.4f" % (c, seconds))
for e in out["errors"]:
    print("E " + e.replace("\n", " "))
if buffers and any(len(v) for v in buffers.values()):
    print("E leftover bytes")
