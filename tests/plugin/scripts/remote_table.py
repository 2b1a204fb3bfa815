#!/usr/bin/env python3
"""Client behaviours against the remote control of a running instance on
127.0.0.1, one row each, with a watching client that hears every change.

Usage: remote_table.py PORT
Prints one line per row, "R NAME WORD VALUE...", then one line per value
message the watcher heard after its synchronisation, "W KEY VALUE", and
"E TEXT" for what went wrong in the script itself.

Rows:
  reconnect   20 times: a client shakes hands, gets its hello, leaves, and
              the next connects at once. "R reconnect accepted N" (of 20).
  wellformed  a client shakes hands and sets key 403 to 0.3125; it hears its
              change back. "R wellformed echoed 0|1".
  stray       one stray byte, then a message setting key 32 to 0.4375, and
              nothing more: "R stray echoed 0|1" (the message was carried out
              without waiting for more bytes).
  flood       400 kB where no message can start, then a message for key 33:
              "R flood closed 0|1 SECONDS" (the server closed it) while a
              second client shakes hands beside it: "R beside synced 0|1
              SECONDS" (its hello and values came whole).
  idle        a client that says nothing beside an active one that sets key
              403 to 0.625: "R idle closed 0|1 BYTES SECONDS", "R active
              echoed 0|1".
  post        what a web page's fetch() to 127.0.0.1 sends, a POST whose body
              holds messages for keys 34 and 35: "R post closed 0|1 BYTES".
  preflight   a browser's OPTIONS preflight: "R preflight closed 0|1 BYTES".
  version     the handshake of version 2, then a message for key 36:
              "R version closed 0|1 BYTES".
Messages from the instrument: [length][kind][10][payload], little-endian.
"""
import socket
import struct
import sys
import threading
import time

PORT = int(sys.argv[1])
HELLO = bytes([0xA5, 10]) + b"halvora-live" + bytes([0, 1])
SYNC = 1 + 8 + 406  # hello, part infos, values


def set_key(key, value):
    return bytes([2, 10]) + struct.pack("<if", key, value)


class Client:
    def __init__(self, handshake=HELLO):
        self.s = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.buffer = bytearray()
        self.messages = []
        self.received = 0
        self.started = time.monotonic()
        if handshake:
            self.s.sendall(handshake)

    def _decode(self):
        b = self.buffer
        while len(b) >= 1 and len(b) >= b[0] > 0:
            n = b[0]
            m = bytes(b[:n])
            del b[:n]
            if m[1] == 1 and n == 11:
                key, value = struct.unpack("<if", m[3:11])
                self.messages.append((1, key, value))
            else:
                self.messages.append((m[1], None, None))

    def read(self, want, timeout=15.0):
        """Reads until `want` messages in all; answers whether they came."""
        deadline = time.monotonic() + timeout
        while len(self.messages) < want and time.monotonic() < deadline:
            self.s.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                data = self.s.recv(65536)
            except socket.timeout:
                break
            except OSError:
                return False
            if not data:
                return False
            self.received += len(data)
            self.buffer += data
            self._decode()
        return len(self.messages) >= want

    def wait_echo(self, key, value, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(k == 1 and kk == key and abs(v - value) < 1e-6 for k, kk, v in self.messages):
                return True
            if not self.read(len(self.messages) + 1, max(0.05, deadline - time.monotonic())):
                break
        return any(k == 1 and kk == key and abs(v - value) < 1e-6 for k, kk, v in self.messages)

    def wait_closed(self, timeout=20.0):
        """Reads until the server ends the connection; answers (closed, bytes, seconds)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.s.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                data = self.s.recv(65536)
            except socket.timeout:
                break
            except OSError:
                return True, self.received, time.monotonic() - self.started
            if not data:
                return True, self.received, time.monotonic() - self.started
            self.received += len(data)
        return False, self.received, time.monotonic() - self.started

    def close(self):
        self.s.close()


class Watcher(threading.Thread):
    """Hears every change after its synchronisation until told to stop."""

    def __init__(self):
        super().__init__(daemon=True)
        self.client = Client()
        self.ok = self.client.read(SYNC)
        self.first = SYNC
        self.stop = False

    def run(self):
        # It has nothing to ask: a message that does nothing keeps it connected.
        last = time.monotonic()
        while not self.stop:
            self.client.read(len(self.client.messages) + 1, 0.2)
            if time.monotonic() - last > 1.0:
                self.client.s.sendall(bytes([0, 10]))
                last = time.monotonic()

    def heard(self):
        return [(k, v) for kind, k, v in self.client.messages[self.first:] if kind == 1]


def row(name, *words):
    print("R " + name + " " + " ".join(str(w) for w in words), flush=True)


watcher = Watcher()
if not watcher.ok:
    print("E the watcher got no synchronisation")
watcher.start()

# reconnect at once, 20 times
accepted = 0
for _ in range(20):
    c = Client()
    if c.read(1, 10.0) and c.messages[0][0] == 4:
        accepted += 1
    c.close()
row("reconnect", "accepted", accepted)

# a well-formed client
c = Client()
c.read(SYNC)
c.s.sendall(set_key(403, 0.3125))
row("wellformed", "echoed", int(c.wait_echo(403, 0.3125)))
c.close()

# one stray byte before a whole message, and nothing after it
c = Client()
c.read(SYNC)
c.s.sendall(bytes([0xEE]) + set_key(32, 0.4375))
row("stray", "echoed", int(c.wait_echo(32, 0.4375)))
c.close()

# an out-of-step flood, and a client shaking hands beside it
flood = Client()
flood.read(SYNC)
beside_result = {}


def beside():
    b = Client()
    beside_result["synced"] = b.read(SYNC)
    beside_result["seconds"] = time.monotonic() - b.started
    b.close()


t = threading.Thread(target=beside)
t.start()
try:
    flood.s.sendall(bytes([0xFF]) * 400000 + set_key(33, 0.1875))
except OSError:
    pass
closed, _, seconds = flood.wait_closed()
row("flood", "closed", int(closed), "%.3f" % seconds)
t.join()
row("beside", "synced", int(beside_result.get("synced", False)), "%.3f" % beside_result.get("seconds", -1.0))
flood.close()

# an idle client beside an active one
idle = Client(handshake=None)
active = Client()
active.read(SYNC)
active.s.sendall(set_key(403, 0.625))
row("active", "echoed", int(active.wait_echo(403, 0.625)))
closed, received, seconds = idle.wait_closed()
row("idle", "closed", int(closed), received, "%.3f" % seconds)
active.close()
idle.close()

# what a web page sends
body = set_key(34, 0.8125) + set_key(35, 0.8125)
post = Client(handshake=None)
try:
    post.s.sendall(b"POST /remote HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://example.org\r\n"
                   b"Content-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % (PORT, len(body)) + body)
except OSError:
    pass
closed, received, _ = post.wait_closed()
row("post", "closed", int(closed), received)
post.close()

preflight = Client(handshake=None)
try:
    preflight.s.sendall(b"OPTIONS /remote HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://example.org\r\n"
                        b"Access-Control-Request-Method: POST\r\n"
                        b"Access-Control-Request-Headers: content-type\r\n\r\n" % PORT)
except OSError:
    pass
closed, received, _ = preflight.wait_closed()
row("preflight", "closed", int(closed), received)
preflight.close()

other = Client(handshake=HELLO[:-1] + bytes([2]))
try:
    other.s.sendall(set_key(36, 0.8125))
except OSError:
    pass
closed, received, _ = other.wait_closed()
row("version", "closed", int(closed), received)
other.close()

# The watcher's last look: a well-formed request after all that still works.
last = Client()
last.read(SYNC)
last.s.sendall(set_key(403, 0.25))
last.wait_echo(403, 0.25)
last.close()
deadline = time.monotonic() + 15
while time.monotonic() < deadline and (403, 0.25) not in watcher.heard():
    time.sleep(0.05)
watcher.stop = True
watcher.join()
for key, value in watcher.heard():
    print("W %d %r" % (key, value))
