"""nginx as a static mirror for the tests, started the way the other servers are.

Usage: nginx_mirror.py ROOT LOG [--tls CERT KEY [--http2 STREAMS [REQUESTS]]]
Prints "PORT <n> PID <pid>" once nginx answers on a loopback port; LOG gets one line a
request: the path, the status, the Range header ("-" when none) and the body bytes
sent. With --tls it speaks HTTPS with that certificate (with --http2, HTTP/2 with at
most STREAMS streams at once a connection, and a connection closed after REQUESTS
requests, as nginx's keepalive_requests does, 1000 unless given), and each line goes on with the connection's
number, the request's number on it, the time it ended (seconds since 1970, to the
millisecond) and how long it took, so a test can tell which requests overlapped. nginx cannot bind port 0 and say which it got, so a free port is taken and, should
another process take it first, another one. Paths:
  /files/NAME     ROOT/NAME, ranges honoured as nginx does
  /norange/NAME   ROOT/NAME with ranges ignored: status 200 and the whole file
  /slow/NAME      as /files/, at 256 KiB a second
  /limited/NAME   as /files/, at 5 requests a second beyond a burst of 3 (429 past that),
                  as a rate-limited host answers
  /held/NAME      as /files/, at 2 KiB a second: a file of 3,000 bytes takes a second
  /crowded/NAME   as /held/, at most 12 at once a client (503 past that), as a host that
                  counts each stream as a connection
  /status         nginx's counts, the connections it accepted among them (stub_status)
nginx runs in the foreground, in this process's group, and ends with it."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import lifetime



def config(work, root, log, port, tls):
    listen = "127.0.0.1:%d" % port
    log_format = "$uri $status $http_range $body_bytes_sent"
    if tls is not None:
        cert, key, streams, requests = tls
        listen += " ssl http2" if streams else " ssl"
        listen += "; ssl_certificate %s; ssl_certificate_key %s" % (cert, key)
        if streams:
            listen += "; http2_max_concurrent_streams %d; keepalive_requests %d" % (streams, requests)
        log_format += " $connection $connection_requests $msec $request_time"
    return """daemon off; master_process off; pid %(work)s/nginx.pid; error_log %(work)s/error.log;
events { worker_connections 256; }
http {
  log_format quorv '%(log_format)s';
  access_log %(log)s quorv;
  client_body_temp_path %(work)s/body; proxy_temp_path %(work)s/proxy; fastcgi_temp_path %(work)s/fcgi;
  uwsgi_temp_path %(work)s/uwsgi; scgi_temp_path %(work)s/scgi;
  default_type application/octet-stream;
  limit_req_zone $binary_remote_addr zone=quorv:1m rate=5r/s;
  limit_conn_zone $binary_remote_addr zone=crowd:1m;
  server {
    listen %(listen)s;
    location /files/ { alias %(root)s/; }
    location /norange/ { alias %(root)s/; max_ranges 0; }
    location /slow/ { alias %(root)s/; limit_rate 256k; }
    location /limited/ { alias %(root)s/; limit_req zone=quorv burst=3 nodelay; limit_req_status 429; }
    location /held/ { alias %(root)s/; limit_rate 2k; }
    location /crowded/ { alias %(root)s/; limit_rate 2k; limit_conn crowd 12; limit_conn_status 503; }
    location = /status { stub_status; }
  }
}
""" % {"work": work, "root": root, "log": log, "listen": listen, "log_format": log_format}


def main():
    root = os.path.realpath(sys.argv[1])
    log = os.path.realpath(sys.argv[2])
    tls = None
    if len(sys.argv) > 3 and sys.argv[3] == "--tls":
        streams = int(sys.argv[7]) if len(sys.argv) > 7 and sys.argv[6] == "--http2" else 0
        requests = int(sys.argv[8]) if len(sys.argv) > 8 else 1000
        tls = (os.path.realpath(sys.argv[4]), os.path.realpath(sys.argv[5]), streams, requests)
    work = tempfile.mkdtemp(prefix="quorv-nginx-")
    path = os.path.join(work, "nginx.conf")

    def start(port):
        with open(path, "w") as f:
            f.write(config(work, root, log, port, tls))
        return subprocess.Popen([shutil.which("nginx") or "/usr/sbin/nginx", "-e", os.path.join(work, "error.log"),
                                 "-p", work, "-c", path], preexec_fn=lifetime.die_with_parent, stderr=subprocess.DEVNULL)

    started = lifetime.start_on_free_port(start)
    if started is None:
        sys.exit("nginx did not start")
    nginx, port = started
    signal.signal(signal.SIGTERM, lambda *_: (nginx.kill(), os._exit(0)))
    lifetime.listening(port)
    nginx.wait()


if __name__ == "__main__":
    main()
