"""An HTTP mirror for the tests and the demo, with the faults a real network shows.

Usage: http_mirror.py ROOT
Prints "PORT <n>" once it listens on a free loopback port. Paths:
  /files/NAME              the file ROOT/NAME
  /status/CODE/NAME        status CODE with an HTML error page as its body
  /redirect/N/NAME         N redirects, then /files/NAME
  /redirect-to/URL-QUOTED  one redirect to the given URL
  /cut/NAME                the full Content-Length, half the body, then the connection closes
  /stall/NAME              the headers and 10 bytes, then nothing for a long time
  /slow/NAME               the file in 4 KiB pieces, 50 ms apart
"""
import os
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = "."
CHUNK = 1 << 20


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

    def error_page(self, code):
        body = ("<html><body><h1>Error %d</h1></body></html>" % code).encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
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
        try:
            if kind == "files":
                self.serve(parts[1] if len(parts) == 2 else "/".join(parts[1:]))
            elif kind == "status":
                self.error_page(int(parts[1]))
            elif kind == "redirect":
                left = int(parts[1])
                self.redirect("/redirect/%d/%s" % (left - 1, parts[2]) if left > 1 else "/files/" + parts[2])
            elif kind == "redirect-to":
                self.redirect(urllib.parse.unquote("/".join(parts[1:])))
            elif kind in ("cut", "stall", "slow"):
                getattr(self, kind)("/".join(parts[1:]))
            else:
                self.not_found()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def start_file(self, name):
        """Sends the headers of the named file and opens it, or answers 404 and gives None."""
        path = self.local(name)
        if path is None:
            self.not_found()
            return None, 0
        self.send_file_headers(path)
        return open(path, "rb"), os.path.getsize(path)

    def serve(self, name):
        f, _ = self.start_file(name)
        if f:
            with f:
                while block := f.read(CHUNK):
                    self.wfile.write(block)

    def cut(self, name):
        f, size = self.start_file(name)
        if f:
            with f:
                self.wfile.write(f.read(size // 2))
            self.wfile.flush()
            self.close_connection = True

    def stall(self, name):
        f, _ = self.start_file(name)
        if f:
            with f:
                self.wfile.write(f.read(10))
            self.wfile.flush()
            time.sleep(120)
            self.close_connection = True

    def slow(self, name):
        f, _ = self.start_file(name)
        if f:
            with f:
                while block := f.read(4096):
                    self.wfile.write(block)
                    self.wfile.flush()
                    time.sleep(0.05)


def main():
    global ROOT
    ROOT = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
