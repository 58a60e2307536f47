"""proftpd for the tests, started the way the other servers are: an FTP server of the
kind shared hosting runs, with one account of its own over a folder.

Usage: proftpd_server.py ROOT USER PASSWORD [--max-per-host N] [--rate KIB] [--tls CERT KEY [--tls-required]]
Prints "PORT <n> PID <pid>" once proftpd answers on a loopback port. --max-per-host
limits the connections from one address (proftpd's MaxClientsPerHost, which answers an
extra login with 530, at once); --rate sends each file at most KIB KiB a second
(TransferRate); --tls offers TLS with that certificate, at mod_tls's defaults
(a data connection must reuse its control connection's TLS session); --tls-required
refuses a login and a transfer without it, so a client that gets a file has used it.
proftpd cannot bind port 0 and say which it got, so a free port is taken and, should
another process take it first, another one. It runs in the foreground, in a process
group of its own with the process it forks for each session, and ends with this
process: the whole group when this one is stopped, the daemon by the parent death
signal however else it ends."""
import os
import pwd
import grp
import shutil
import signal
import subprocess
import sys
import tempfile

import lifetime

PROFTPD = "/usr/sbin/proftpd"
MODULES = "/usr/lib/proftpd"


def config(work, root, port, max_per_host, rate, tls, tls_required):
    uid = os.getuid()
    user = pwd.getpwuid(uid).pw_name
    group = grp.getgrgid(os.getgid()).gr_name
    lines = [
        "ServerType standalone", "DefaultServer on", "UseIPv6 off", "DefaultAddress 127.0.0.1",
        "SocketBindTight on", "Port %d" % port, "User %s" % user, "Group %s" % group,
        "PidFile %s/proftpd.pid" % work, "ScoreboardFile %s/scoreboard" % work,
        "DelayTable none", "WtmpLog off", "UseReverseDNS off", "ServerIdent off",
        "SystemLog %s/system.log" % work, "TransferLog none", "AuthOrder mod_auth_file.c",
        "AuthUserFile %s/passwd" % work, "AuthGroupFile %s/group" % work, "RequireValidShell off",
        "DefaultRoot ~", "RootLogin on", "MaxInstances 64", "Umask 022",
        "ModulePath %s" % MODULES, "<Limit SITE_CHMOD>", "DenyAll", "</Limit>",
    ]
    if max_per_host:
        # No delay before a refusal: a client hears its 530 as soon as proftpd says it.
        lines += ["MaxClientsPerHost %d" % max_per_host, "<IfModule mod_delay.c>", "DelayEngine off", "</IfModule>"]
    if rate:
        lines.append("TransferRate RETR %d" % rate)
    if tls:
        lines += [
            "LoadModule mod_tls.c", "TLSEngine on", "TLSLog %s/tls.log" % work, "TLSProtocol TLSv1.2 TLSv1.3",
            "TLSRSACertificateFile %s" % tls[0], "TLSRSACertificateKeyFile %s" % tls[1], "TLSVerifyClient off",
            "TLSRequired %s" % ("on" if tls_required else "off"), "TLSSessionCache internal: 1800",
        ]
    return "\n".join(lines) + "\n"


def hashed(password):
    return subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password.encode(), check=True,
                          stdout=subprocess.PIPE).stdout.decode().strip()


def main():
    args = sys.argv[1:]
    root, user, password = os.path.realpath(args[0]), args[1], args[2]
    max_per_host, rate, tls, tls_required = 0, 0, None, False
    rest = args[3:]
    while rest:
        if rest[0] == "--max-per-host":
            max_per_host, rest = int(rest[1]), rest[2:]
        elif rest[0] == "--rate":
            rate, rest = int(rest[1]), rest[2:]
        elif rest[0] == "--tls":
            tls, rest = (os.path.realpath(rest[1]), os.path.realpath(rest[2])), rest[3:]
        elif rest[0] == "--tls-required":
            tls_required, rest = True, rest[1:]
        else:
            sys.exit("proftpd_server.py: unknown option " + rest[0])
    work = tempfile.mkdtemp(prefix="quorv-proftpd-")
    with open(os.path.join(work, "passwd"), "w") as f:
        f.write("%s:%s:%d:%d::%s:/bin/false\n" % (user, hashed(password),
                                                  os.getuid(), os.getgid(), root))
    with open(os.path.join(work, "group"), "w") as f:
        f.write("%s:x:%d:\n" % (grp.getgrgid(os.getgid()).gr_name, os.getgid()))
    os.chmod(os.path.join(work, "passwd"), 0o600)
    os.chmod(os.path.join(work, "group"), 0o600)
    path = os.path.join(work, "proftpd.conf")

    def start(port):
        with open(path, "w") as f:
            f.write(config(work, root, port, max_per_host, rate, tls, tls_required))
        return subprocess.Popen([PROFTPD, "-n", "-q", "-c", path], preexec_fn=lifetime.die_with_parent,
                                start_new_session=True, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "stderr.log"), "w"))

    started = lifetime.start_on_free_port(start)
    if started is None:
        log = os.path.join(work, "system.log")
        sys.exit("proftpd did not start: " + open(log).read()[-2000:] if os.path.exists(log) else "proftpd did not start")
    server, port = started

    def stop(*_):
        # Each session is a child of the daemon: the whole group goes.
        try:
            os.killpg(os.getpgid(server.pid), signal.SIGKILL) if os.getpgid(server.pid) != os.getpgid(0) else None
        except OSError:
            pass
        server.kill()
        try:  # not server.wait(): the main thread's wait holds its lock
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
