"""vsftpd for the tests, over TLS at its defaults: an FTP server of the kind hosting
runs, whose data connections must reuse their control connection's TLS session
(require_ssl_reuse), with only a few passive ports.

Usage: vsftpd_server.py ROOT CERT KEY PASSIVE_PORTS LOG
Serves ROOT read-only to anonymous logins, which must use TLS, as must every data
connection; prints "PORT <n> PID <pid>" once vsftpd answers on a loopback port. LOG
gets vsftpd's log of every command and reply. vsftpd is not installed: it runs from
its Debian package unpacked by scripts/install-deps.sh into
${XDG_CACHE_HOME:-~/.cache}/quorv-vsftpd (with the libwrap it links), as the user that
starts it, with no chroot. Like proftpd, it cannot bind port 0 and say which it got,
so a free port is taken and, should another process take it first, another one; its
passive ports are a random run of free ones, and one taken meanwhile only narrows it."""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import lifetime

CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "quorv-vsftpd")
PROGRAM = os.path.join(CACHE, "usr/sbin/vsftpd")
LIBRARIES = os.path.join(CACHE, "usr/lib/x86_64-linux-gnu")
LOWEST_PASSIVE, HIGHEST_PASSIVE = 20000, 60000


def free_run(count):
    """The first of count consecutive ports none of which is bound now."""
    for _ in range(100):
        first = random.randint(LOWEST_PASSIVE, HIGHEST_PASSIVE - count)
        try:
            held = []
            for port in range(first, first + count):
                s = socket.socket()
                held.append(s)
                s.bind(("127.0.0.1", port))
            return first
        except OSError:
            continue
        finally:
            for s in held:
                s.close()
    sys.exit("vsftpd_server.py: no run of %d free ports" % count)


def config(work, root, port, cert, key, first, count, log):
    lines = [
        "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
        "run_as_launching_user=YES", "seccomp_sandbox=NO", "secure_chroot_dir=%s" % work,
        "anonymous_enable=YES", "no_anon_password=YES", "anon_root=%s" % root, "local_enable=NO",
        "write_enable=NO", "ssl_enable=YES", "allow_anon_ssl=YES", "force_anon_logins_ssl=YES",
        "force_anon_data_ssl=YES", "rsa_cert_file=%s" % cert, "rsa_private_key_file=%s" % key,
        "pasv_min_port=%d" % first, "pasv_max_port=%d" % (first + count - 1),
        "xferlog_enable=YES", "xferlog_std_format=NO", "log_ftp_protocol=YES", "vsftpd_log_file=%s" % log,
        "max_clients=64", "max_per_ip=64",
    ]
    return "\n".join(lines) + "\n"


def main():
    root, cert, key = (os.path.realpath(p) for p in sys.argv[1:4])
    count, log = int(sys.argv[4]), os.path.realpath(sys.argv[5])
    if not os.access(PROGRAM, os.X_OK):
        sys.exit("vsftpd_server.py: no vsftpd at %s (scripts/install-deps.sh unpacks it there)" % PROGRAM)
    work = tempfile.mkdtemp(prefix="quorv-vsftpd-")
    path = os.path.join(work, "vsftpd.conf")
    environment = dict(os.environ, LD_LIBRARY_PATH=LIBRARIES)

    def start(port):
        with open(path, "w") as f:
            f.write(config(work, root, port, cert, key, free_run(count), count, log))
        return subprocess.Popen([PROGRAM, path], preexec_fn=lifetime.die_with_parent, start_new_session=True,
                                env=environment, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "stderr.log"), "w"))

    started = lifetime.start_on_free_port(start)
    if started is None:
        sys.exit("vsftpd did not start: " + open(os.path.join(work, "stderr.log")).read()[-2000:])
    server, port = started

    def stop(*_):
        # Each session is a process of the daemon's group: the whole group goes.
        try:
            os.killpg(os.getpgid(server.pid), signal.SIGKILL)
        except OSError:
            pass
        try:
            os.waitpid(server.pid, 0)
        except ChildProcessError:
            pass
        shutil.rmtree(work, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    lifetime.listening(port)
    server.wait()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
