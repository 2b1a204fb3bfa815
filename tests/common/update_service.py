#!/usr/bin/env python3
"""A stand-in for the maker's update service on 127.0.0.1, at a port the system
picks. Prints "<port> <pid>" on its first line, then serves until it is ended or
its lifetime (the first argument, in seconds, 120 at most) runs out.

The first path segment of a request chooses the reply:

  marker   text with UPDATES-ARE-AVAILABLE in the middle
  empty    a 200 reply with an empty body
  big      1 MB of text, the marker only after the first 64 KB
  early    1 MB of text, the marker within the first 64 KB
  stall    the status line and headers, then nothing for 30 s, then the marker
  missing  a 404 reply
  plain    a short text without the marker
  drip     a 200 reply of 4096 bytes announced, sent one byte each 0.25 s
  away     a 302 redirect to a plain http address elsewhere, the marker in
           its body
  hop      /hop/N/: N > 0 redirects (302) to /hop/N-1/ on this server; N = 0
           is the marker text

Every request's path is appended, one a line, to the log file named by the
second argument. With a certificate and key file as third and fourth arguments
the server speaks HTTPS.
"""
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

LIFETIME = min(float(sys.argv[1]) if len(sys.argv) > 1 else 60.0, 120.0)
LOG = sys.argv[2] if len(sys.argv) > 2 else os.devnull
MARKER = b"UPDATES-ARE-AVAILABLE"
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, body):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with lock:
            with open(LOG, "a") as log:
                log.write(self.path + "\n")
        mode = self.path.strip("/").split("/")[0]
        if mode == "marker":
            self.send_body(b"Dear user,\n" + MARKER + b" for Brastel.\nThank you.\n")
        elif mode == "empty":
            self.send_body(b"")
        elif mode == "big":
            body = bytearray(b"x" * (1024 * 1024))
            body[70000:70000 + len(MARKER)] = MARKER
            self.send_body(bytes(body))
        elif mode == "early":
            body = bytearray(b"x" * (1024 * 1024))
            body[60000:60000 + len(MARKER)] = MARKER
            self.send_body(bytes(body))
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(MARKER)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
            try:
                self.wfile.write(MARKER)
            except OSError:
                pass
        elif mode == "missing":
            self.send_body(MARKER, 404)
        elif mode == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "4096")
            self.end_headers()
            self.wfile.flush()
            for _ in range(240):
                try:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.25)
        elif mode == "away":
            self.redirect("http://updates.example.org/marker/", MARKER)
        elif mode == "hop":
            parts = self.path.strip("/").split("/")
            hops = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
            if hops > 0:
                self.redirect("/hop/%d/" % (hops - 1), b"")
            else:
                self.send_body(b"Hopped.\n" + MARKER + b"\n")
        else:
            self.send_body(b"Nothing new.\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up early (a cut reply, a probe) is no error here.
        pass


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], os.getpid(), flush=True)
threading.Timer(LIFETIME, lambda: os._exit(0)).start()
server.serve_forever()
