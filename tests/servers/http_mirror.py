"""An HTTP mirror for the tests and the demo, with the faults a real network shows.

Usage: http_mirror.py ROOT [LOG] [--tls CERT KEY]   (--tls: HTTPS with that certificate)
Prints "PORT <n> PID <pid>" once it listens on a free loopback port; with LOG, appends one line
a request to that file: the path, the Range header or "-", and how many requests were
being served at that moment, this one included. Paths:
  /files/NAME              the file ROOT/NAME; honours "Range: bytes=N-" and "bytes=N-M"
                           (206, or 416 when N is not inside the file)
  /norange/NAME            the whole file with status 200, whatever Range asks
  /corrupt/NAME            the file's length, with its middle byte changed
  /padded/NAME             the file followed by five more bytes
  /longer/NAME             the file followed by one more byte
  /endless/NAME            status 200 and zeros, no Content-Length, until ENDLESS_BYTES have
                           gone (past any limit a test sets), then the connection closes
  /one/NAME                the file as /slow/ sends it (a "bytes=N-M" range as a 206), to one
                           client at a time: 503 while another is served
  /trickle/NAME            the headers, then 20 bytes a second
  /wait/S/NAME             429 with "Retry-After: S" until S seconds have passed since the
                           first request for NAME, then the file, as a strict rate limit does
  /wait-date/S/NAME        the same with Retry-After as an HTTP date
  /busy/S/NAME             429 with "Retry-After: S", always
  /spell/K/NAME            503 for the first K requests of this route, then the file as
                           /slow/ sends it: a busy spell that passes
  /status/CODE/NAME        status CODE with an HTML error page as its body
  /redirect/N/NAME         N redirects, then /files/NAME
  /redirect-to/URL-QUOTED  one redirect to the given URL
  /cut/NAME                the full Content-Length, half the body, then the connection closes
  /cut-continued/NAME      a request for part of the file: a 206 cut as /cut/ cuts; the
                           whole file when asked for all of it
  /stall/NAME              the headers and 10 bytes, then nothing for a long time
  /stop-after/N/NAME       as /files/ until N body bytes in all have gone on this route:
                           then the response under way is cut and the connection closed,
                           and every later request is closed unanswered (a mirror that
                           goes down mid-file)
  /stall-after/N/NAME      the same, but past N bytes the response under way, and every
                           later one after its headers, sends nothing for STALL_SECONDS
  /slow/NAME               the file in 4 KiB pieces, 50 ms apart
  /held/NAME               the file, but while ROOT/NAME.held exists (the test removes it to
                           let the file go) all but its last byte, at most HELD_SECONDS
  /agent/NAME              the request's User-Agent header as the body ("-" when none)
  /dl?file=NAME            the file named by the query's "file" value, decoded as a form
                           field is ("+" a blank), as a download script would
  /strict/NAME             the file, but status 400 for a path with a "%" that two hex
                           digits do not follow, as nginx, Apache and busybox answer
  /gzip/NAME               the file gzip-compressed, with "Content-Encoding: gzip", whatever
                           the request accepts (as a server does for a .gz file)
  /range-status/CODE/NAME  the file, but status CODE with an HTML error page for a request
                           with a Range header (as a WAF or a download script answers)
  /range-short/NAME        the file; a range gets 206 with the Content-Range asked for but
                           only the first half of its bytes, the Content-Length saying so
  /range-other/NAME        the file; a range gets 206 with as many bytes from the file's
                           start, and a Content-Range that says so
  /range-whole/NAME        the file; a range gets status 200 with the Content-Range asked
                           for, and the whole file (as a cache that drops the status)
  /range-long/NAME         the file; a range gets 206 with the Content-Range asked for, and
                           its bytes and the file's next one, the Content-Length saying so
"""
import gzip
import math
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import lifetime

ROOT = "."
LOG = None
CHUNK = 1 << 20
ENDLESS_BYTES = 1 << 30  # a client that never cuts the endless body still ends
STALL_SECONDS = 600  # longer than any test waits
HELD_SECONDS = 30  # a test that never lets a held file go still ends
RANGE = re.compile(r"bytes=(\d+)-(\d*)$")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_file_headers(self, path, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()

    def local(self, name):
        path = os.path.realpath(os.path.join(ROOT, urllib.parse.unquote(name)))
        if not path.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(path):
            return None
        return path

    def not_found(self):
        self.error_page(404)

    def error_page(self, code, headers=None):
        body = ("<html><body><h1>Error %d</h1></body></html>" % code).encode()
        self.send_response(code)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_bytes(self, body, headers=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        parts = self.path.lstrip("/").split("/", 2)
        kind = parts[0]
        if kind.startswith("dl?"):
            kind, parts = "dl", ["dl", urllib.parse.parse_qs(kind[3:]).get("file", [""])[0]]
        with LOG_LOCK:
            ACTIVE["all"] += 1
            if LOG:
                with open(LOG, "a") as log:
                    log.write("%s %s %d\n" % (self.path, self.headers.get("Range", "-"), ACTIVE["all"]))
            self.holds_one = kind == "one" and ACTIVE["one"] == 0
            if self.holds_one:
                ACTIVE["one"] += 1
        try:
            self.route(kind, parts, kind == "one" and not self.holds_one)
        finally:
            self.release_one()
            with LOG_LOCK:
                ACTIVE["all"] -= 1

    def release_one(self):
        """Frees the one-client server for the next client, once."""
        with LOG_LOCK:
            if getattr(self, "holds_one", False):
                ACTIVE["one"] -= 1
                self.holds_one = False

    def route(self, kind, parts, busy):
        try:
            if kind == "one":
                if busy:
                    self.error_page(503)
                else:
                    # Free before the last piece leaves: the client may ask again at once.
                    self.slow("/".join(parts[1:]), before_last=self.release_one, ranged=True)
            elif kind == "spell":
                with LOG_LOCK:
                    SPELL["asked"] += 1
                    busy = SPELL["asked"] <= int(parts[1])
                if busy:
                    self.error_page(503)
                else:
                    self.slow("/".join(parts[2:]))
            elif kind in ("wait", "wait-date", "busy"):
                self.rate_limited(kind, float(parts[1]), "/".join(parts[2:]))
            elif kind == "trickle":
                self.trickle("/".join(parts[1:]))
            elif kind == "files":
                self.serve("/".join(parts[1:]), self.headers.get("Range"))
            elif kind == "norange":
                self.serve("/".join(parts[1:]), None)
            elif kind in ("corrupt", "padded", "longer"):
                self.altered("/".join(parts[1:]), kind)
            elif kind == "dl":
                self.serve(urllib.parse.quote(parts[1]), None)
            elif kind == "strict":
                if re.search(r"%(?![0-9A-Fa-f]{2})", self.path):
                    self.error_page(400)
                else:
                    self.serve("/".join(parts[1:]), self.headers.get("Range"))
            elif kind == "gzip":
                path = self.local("/".join(parts[1:]))
                if path is None:
                    return self.not_found()
                with open(path, "rb") as f:
                    self.send_bytes(gzip.compress(f.read(), mtime=0), {"Content-Encoding": "gzip"})
            elif kind == "range-status":
                if self.headers.get("Range"):
                    self.error_page(int(parts[1]))
                else:
                    self.serve(parts[2], None)
            elif kind in ("range-short", "range-other", "range-whole", "range-long"):
                self.misranged("/".join(parts[1:]), kind)
            elif kind == "agent":
                self.send_bytes(self.headers.get("User-Agent", "-").encode())
            elif kind == "endless":
                self.endless()
            elif kind == "status":
                self.error_page(int(parts[1]))
            elif kind == "redirect":
                left = int(parts[1])
                self.redirect("/redirect/%d/%s" % (left - 1, parts[2]) if left > 1 else "/files/" + parts[2])
            elif kind == "redirect-to":
                self.redirect(urllib.parse.unquote("/".join(parts[1:])))
            elif kind in ("stop-after", "stall-after"):
                self.stop_after(int(parts[1]), "/".join(parts[2:]), kind == "stall-after")
            elif kind == "cut-continued":
                self.cut_continued("/".join(parts[1:]))
            elif kind == "held":
                self.held("/".join(parts[1:]))
            elif kind in ("cut", "stall", "slow"):
                getattr(self, kind)("/".join(parts[1:]))
            else:
                self.not_found()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def rate_limited(self, kind, seconds, name):
        now = time.time()
        with LOG_LOCK:
            first = FIRST_ASKED.setdefault((kind, name), now)
        # An HTTP date counts whole seconds: a client may read it up to one second short.
        allowed = first + seconds - (1 if kind == "wait-date" else 0)
        if kind != "busy" and now >= allowed:
            return self.serve(name, None)
        if kind == "wait-date":
            after = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(math.ceil(first + seconds)))
        else:
            after = "%d" % seconds
        self.error_page(429, {"Retry-After": after})

    def start_file(self, name):
        """Sends the headers of the named file and opens it, or answers 404 and gives None."""
        path = self.local(name)
        if path is None:
            self.not_found()
            return None, 0
        self.send_file_headers(path)
        return open(path, "rb"), os.path.getsize(path)

    def serve(self, name, wanted_range):
        path = self.local(name)
        if path is None:
            return self.not_found()
        size = os.path.getsize(path)
        start = 0
        match = RANGE.match(wanted_range or "")
        if wanted_range and (not match or int(match.group(1)) >= size):
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        end = size
        if match:
            start = int(match.group(1))
            if match.group(2):
                end = min(size, int(match.group(2)) + 1)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(end - start))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start
            while left > 0 and (block := f.read(min(CHUNK, left))):
                self.wfile.write(block)
                left -= len(block)

    def misranged(self, name, kind):
        path = self.local(name)
        match = RANGE.match(self.headers.get("Range") or "")
        if path is None or not match or not match.group(2):
            return self.serve(name, None)
        size = os.path.getsize(path)
        start, end = int(match.group(1)), min(size, int(match.group(2)) + 1)
        if kind == "range-whole":
            self.send_response(200)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
            self.send_header("Content-Length", str(size))
            self.end_headers()
            with open(path, "rb") as f:
                self.wfile.write(f.read())
            return
        if kind == "range-short":
            sent_from, length = start, (end - start) // 2
        elif kind == "range-long":
            sent_from, length = start, end - start + 1
        else:
            sent_from, length = 0, end - start
        with open(path, "rb") as f:
            f.seek(sent_from)
            body = f.read(length)
        named_from, named_to = (0, length - 1) if kind == "range-other" else (start, end - 1)
        self.send_response(206)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Range", "bytes %d-%d/%d" % (named_from, named_to, size))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def altered(self, name, kind):
        path = self.local(name)
        if path is None:
            return self.not_found()
        with open(path, "rb") as f:
            body = bytearray(f.read())
        if kind == "padded":
            body += b"extra"
        elif kind == "longer":
            body += b"+"
        elif body:
            body[len(body) // 2] ^= 0x55
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(bytes(body))

    def trickle(self, name):
        f, _ = self.start_file(name)
        if f:
            with f:
                while block := f.read(20):
                    self.wfile.write(block)
                    self.wfile.flush()
                    time.sleep(1)

    def held(self, name):
        f, size = self.start_file(name)
        if f:
            with f:
                self.wfile.write(f.read(max(size - 1, 0)))
                self.wfile.flush()
                marker = self.local(name + ".held")
                deadline = time.time() + HELD_SECONDS
                while marker and os.path.exists(marker) and time.time() < deadline:
                    time.sleep(0.05)
                self.wfile.write(f.read())

    def endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        zeros = bytes(CHUNK)
        for _ in range(ENDLESS_BYTES // CHUNK):
            self.wfile.write(zeros)

    def cut(self, name):
        f, size = self.start_file(name)
        if f:
            with f:
                self.wfile.write(f.read(size // 2))
            self.wfile.flush()
            self.close_connection = True

    def cut_continued(self, name):
        path = self.local(name)
        match = RANGE.match(self.headers.get("Range") or "")
        if path is None or not match:
            return self.serve(name, None)
        size = os.path.getsize(path)
        start = int(match.group(1))
        self.send_response(206)
        self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.send_header("Content-Length", str(size - start))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            self.wfile.write(f.read((size - start) // 2))
        self.wfile.flush()
        self.close_connection = True

    def stop_after(self, budget, name, stall):
        with LOG_LOCK:
            left = budget - STOPPED["sent"]
        path = self.local(name)
        if path is None or (left <= 0 and not stall):
            self.close_connection = True
            return
        size = os.path.getsize(path)
        match = RANGE.match(self.headers.get("Range") or "")
        start = int(match.group(1)) if match else 0
        end = min(size, int(match.group(2)) + 1) if match and match.group(2) else size
        self.send_response(206 if match else 200)
        if match:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(end - start))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            body = f.read(end - start)
        with LOG_LOCK:
            sent = min(len(body), max(0, budget - STOPPED["sent"]))
            STOPPED["sent"] += sent
        self.wfile.write(body[:sent])
        self.wfile.flush()
        if sent < len(body):
            if stall:
                time.sleep(STALL_SECONDS)
            self.close_connection = True

    def stall(self, name):
        f, _ = self.start_file(name)
        if f:
            with f:
                self.wfile.write(f.read(10))
            self.wfile.flush()
            time.sleep(120)
            self.close_connection = True

    def slow(self, name, before_last=None, ranged=False):
        match = RANGE.match(self.headers.get("Range") or "") if ranged else None
        path = self.local(name)
        if match and match.group(2) and path is not None and int(match.group(1)) < os.path.getsize(path):
            size = os.path.getsize(path)
            start, end = int(match.group(1)), min(size, int(match.group(2)) + 1)
            self.send_response(206)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
            self.send_header("Content-Length", str(end - start))
            self.end_headers()
            f = open(path, "rb")
            f.seek(start)
            size = end - start
        else:
            f, size = self.start_file(name)
        if f:
            with f:
                sent = 0
                while sent < size and (block := f.read(min(4096, size - sent))):
                    sent += len(block)
                    if before_last and sent >= size:
                        before_last()
                    self.wfile.write(block)
                    self.wfile.flush()
                    time.sleep(0.05)


LOG_LOCK = threading.Lock()
ACTIVE = {"all": 0, "one": 0}
SPELL = {"asked": 0}
STOPPED = {"sent": 0}  # body bytes the stop-after route has sent
FIRST_ASKED = {}  # (route, name): when the rate-limited routes first saw it


def main():
    global ROOT, LOG
    args = sys.argv[1:]
    tls = None
    if "--tls" in args:
        at = args.index("--tls")
        tls, args = args[at + 1:at + 3], args[:at] + args[at + 3:]
    ROOT = args[0]
    LOG = args[1] if len(args) > 1 else None
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if tls:
        # HTTPS with that certificate: the handshake runs in each request's thread.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    lifetime.listening(server.server_address[1])
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
