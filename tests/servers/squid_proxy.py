"""squid as an HTTP proxy for the tests, started the way the other servers are.

Usage: squid_proxy.py WORK_DIR [ACCESS_LOG]
Prints "PORT <n> PID <pid>" once squid listens on a loopback port; it keeps nothing
(no cache, and no access log unless ACCESS_LOG names one) and writes its own log and pid file in WORK_DIR, which its
own user must be able to write. squid cannot bind port 0 and say which it got, so a
free port is taken and, should another process take it first, another one. squid runs
in the foreground (-N) and ends with this process."""
import os
import signal
import subprocess
import sys

import lifetime

SQUID = "/usr/sbin/squid"


def config(work, port, access_log):
    return """http_port 127.0.0.1:%(port)d
http_access allow all
cache deny all
cache_mem 8 MB
access_log %(log)s
cache_log %(work)s/squid.log
pid_filename %(work)s/squid.pid
coredump_dir %(work)s
shutdown_lifetime 0 seconds
""" % {"work": work, "port": port, "log": access_log}


def main():
    work = os.path.realpath(sys.argv[1])
    path = os.path.join(work, "squid.conf")
    access_log = os.path.realpath(sys.argv[2]) if len(sys.argv) > 2 else "none"

    def start(port):
        with open(path, "w") as f:
            f.write(config(work, port, access_log))
        return subprocess.Popen([SQUID, "-N", "-f", path], preexec_fn=lifetime.die_with_parent,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "squid.out"), "a"))

    started = lifetime.start_on_free_port(start)
    if started is None:
        sys.exit("squid did not start: see %s/squid.out and squid.log" % work)
    squid, port = started
    signal.signal(signal.SIGTERM, lambda *_: (squid.kill(), os._exit(0)))
    lifetime.listening(port)
    squid.wait()


if __name__ == "__main__":
    main()
