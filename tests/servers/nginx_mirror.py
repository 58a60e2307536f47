"""nginx as a static mirror for the tests, started the way the other servers are.

Usage: nginx_mirror.py ROOT LOG
Prints "PORT <n> PID <pid>" once nginx answers on a loopback port; LOG gets one line a
request: the path, the status, the Range header ("-" when none) and the body bytes
sent. nginx cannot bind port 0 and say which it got, so a free port is taken and, should
another process take it first, another one. Paths:
  /files/NAME     ROOT/NAME, ranges honoured as nginx does
  /norange/NAME   ROOT/NAME with ranges ignored: status 200 and the whole file
  /slow/NAME      as /files/, at 256 KiB a second
  /limited/NAME   as /files/, at 5 requests a second beyond a burst of 3 (429 past that),
                  as a rate-limited host answers
nginx runs in the foreground, in this process's group, and ends with it."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import lifetime



def config(work, root, log, port):
    return """daemon off; master_process off; pid %(work)s/nginx.pid; error_log %(work)s/error.log;
events { worker_connections 256; }
http {
  log_format quorv '$uri $status $http_range $body_bytes_sent';
  access_log %(log)s quorv;
  client_body_temp_path %(work)s/body; proxy_temp_path %(work)s/proxy; fastcgi_temp_path %(work)s/fcgi;
  uwsgi_temp_path %(work)s/uwsgi; scgi_temp_path %(work)s/scgi;
  default_type application/octet-stream;
  limit_req_zone $binary_remote_addr zone=quorv:1m rate=5r/s;
  server {
    listen 127.0.0.1:%(port)d;
    location /files/ { alias %(root)s/; }
    location /norange/ { alias %(root)s/; max_ranges 0; }
    location /slow/ { alias %(root)s/; limit_rate 256k; }
    location /limited/ { alias %(root)s/; limit_req zone=quorv burst=3 nodelay; limit_req_status 429; }
  }
}
""" % {"work": work, "root": root, "log": log, "port": port}


def main():
    root = os.path.realpath(sys.argv[1])
    log = os.path.realpath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="quorv-nginx-")
    path = os.path.join(work, "nginx.conf")

    def start(port):
        with open(path, "w") as f:
            f.write(config(work, root, log, port))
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
