"""What both test servers do once they listen: report the port (and their process id,
for a test under wine, which stops them by it), and, given QUORV_SERVER_LIFELINE, end
when the process that started them is gone. The lifeline is a loopback port that
process listens on: the server connects to it and waits; the system resets that
connection when the process ends, however it ends. (Under wine the parent process id
says nothing: a Linux child is handed to init at once.)"""
import ctypes
import os
import signal
import socket
import threading
import time

ATTEMPTS = 20
START_SECONDS = 10


def die_with_parent():
    """For preexec_fn: the server goes when the process that started it goes."""
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start_on_free_port(start):
    """For a server that cannot bind port 0 and say which it got (nginx, proftpd): takes
    a free port, calls start(port) for its process and waits until it answers there
    (START_SECONDS at most), and, should the process end first (another took the port),
    tries another. Gives (process, port), or None when every attempt ended."""
    for _ in range(ATTEMPTS):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server = start(port)
        deadline = time.monotonic() + START_SECONDS
        while server.poll() is None and time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return server, port
            except OSError:
                time.sleep(0.02)
        if server.poll() is None:
            return server, port  # still starting: it has the port
    return None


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
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()
