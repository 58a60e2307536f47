"""What the test servers do once they listen: report the port (and their process id,
for a test under wine, which stops them by it), and end when the process that started
them is gone, however it ended. Given QUORV_SERVER_LIFELINE, that is a loopback port
that process listens on: the server connects to it and waits; the system resets that
connection when the process ends. (Under wine the parent process id says nothing: a
Linux child is handed to init at once.) Otherwise the server ends once its parent
process is no longer the one that started it."""
import ctypes
import os
import signal
import socket
import threading
import time

ATTEMPTS = 20
START_SECONDS = 10
# How often a server without a lifeline looks whether its parent is still there.
WATCH_SECONDS = 0.5


def die_with_parent():
    """For preexec_fn: the server goes when the process that started it goes."""
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def listening_inodes(port):
    """The socket inodes listening on 127.0.0.1:port (from /proc/net/tcp)."""
    wanted = "0100007F:%04X" % port
    inodes = set()
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":  # 0A: LISTEN
                inodes.add(fields[9])
    return inodes


def listens_on(pid, port):
    """Whether process pid itself holds the listening socket of 127.0.0.1:port: another
    process that took the port in the meantime answers there too."""
    inodes = listening_inodes(port)
    if not inodes:
        return False
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:[") and link[8:-1] in inodes:
                return True
    except OSError:
        pass
    return False


def start_on_free_port(start):
    """For a server that cannot bind port 0 and say which it got (nginx, proftpd): takes
    a port the system has free now, calls start(port) for its process and waits until
    that process listens there (START_SECONDS at most). The port can be taken by another
    process in between ("Address already in use"): then the server ends, or fails to
    listen, and it is stopped and started again on another port. Gives (process, port),
    or None when every attempt failed."""
    for _ in range(ATTEMPTS):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server = start(port)
        deadline = time.monotonic() + START_SECONDS
        while server.poll() is None and time.monotonic() < deadline:
            if listens_on(server.pid, port):
                return server, port
            time.sleep(0.02)
        if server.poll() is None:
            server.kill()
            server.wait()
    return None


def end():
    """Ends this server as a SIGTERM does, so that it stops what it started, and for
    certain once that has had its time."""
    os.kill(os.getpid(), signal.SIGTERM)
    time.sleep(START_SECONDS)
    os._exit(0)


def listening(port):
    print("PORT %d PID %d" % (port, os.getpid()), flush=True)
    lifeline = os.environ.get("QUORV_SERVER_LIFELINE")
    if lifeline:
        connection = socket.create_connection(("127.0.0.1", int(lifeline)), timeout=30)
        connection.settimeout(None)

        def watch():
            try:
                while connection.recv(1):
                    pass
            except OSError:
                pass
            end()

        threading.Thread(target=watch, daemon=True).start()
    else:
        parent = os.getppid()

        def watch_parent():
            while os.getppid() == parent:
                time.sleep(WATCH_SECONDS)
            end()

        threading.Thread(target=watch_parent, daemon=True).start()
