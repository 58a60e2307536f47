"""Runs a test's command so that nothing it starts outlives it, however it ends: when the
command ends, or when this process goes (ctest's timeout kills it, a Ctrl-C, the end of
the process that started it), every process the command started is ended too, also one
that left its process group or was handed over by a parent that ended (an X server, a
squid, a daemon that forks away).

Usage: contained.py COMMAND [ARGUMENT...]
Exits with the command's status (128 + the signal's number when a signal ended it).

How: this process forks a keeper that is the subreaper of the command's whole tree
(PR_SET_CHILD_SUBREAPER: an orphan of the tree becomes the keeper's child, not init's), so
the keeper can always find what is left. This process waits for the keeper's report
of the command's status; the keeper knows this process has gone when the pipe between
them closes, which the system does whatever ended it."""
import ctypes
import os
import select
import signal
import sys
import time

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
# What is left gets a SIGTERM first, to clean up as it would at a normal end, then a
# SIGKILL once this grace has passed.
GRACE_SECONDS = 3
POLL_SECONDS = 0.1

libc = ctypes.CDLL("libc.so.6", use_errno=True)


def children_of(parent):
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            found.append(int(name))
    return found


def tree_of(root):
    """Every process below root, parents before their children."""
    found, todo = [], [root]
    while todo:
        for child in children_of(todo.pop()):
            found.append(child)
            todo.append(child)
    return found


def reap():
    """Collects every ended child; gives {pid: status} of those collected."""
    ended = {}
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return ended
        if pid == 0:
            return ended
        ended[pid] = status


def end_everything():
    """Ends what is left below the keeper: SIGTERM, then SIGKILL after the grace."""
    left = tree_of(os.getpid())
    if not left:
        return
    print("contained.py: ending %d process(es) the test left: %s" % (len(left), " ".join(
        name_of(pid) for pid in left)), file=sys.stderr, flush=True)
    for pid in left:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + GRACE_SECONDS
    while time.monotonic() < deadline:
        reap()
        if not tree_of(os.getpid()):
            return
        time.sleep(POLL_SECONDS)
    for pid in tree_of(os.getpid()):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    deadline = time.monotonic() + GRACE_SECONDS
    while tree_of(os.getpid()) and time.monotonic() < deadline:
        reap()
        time.sleep(POLL_SECONDS)
    reap()


def name_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return "%s(%d)" % (f.read().strip(), pid)
    except OSError:
        return str(pid)


def keeper(command, life, report):
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    # The keeper outlives a Ctrl-C to clean up; the command takes it as it would.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    test = os.fork()
    if test == 0:
        os.close(life)
        os.close(report)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_DFL)
        try:
            os.execvp(command[0], command)
        except OSError as error:
            print("contained.py: cannot run %s: %s" % (command[0], error), file=sys.stderr)
            os._exit(127)
    status = None
    while status is None:
        readable, _, _ = select.select([life], [], [], POLL_SECONDS)
        if readable and not os.read(life, 1):
            break  # the front process has gone: nobody waits for the status
        status = reap().get(test)
    end_everything()
    if status is not None:
        code = os.waitstatus_to_exitcode(status)
        os.write(report, b"%d\n" % (code if code >= 0 else 128 - code))
    os._exit(0)


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit("usage: contained.py COMMAND [ARGUMENT...]")
    # Started by another script rather than by ctest: go when it goes.
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    life_read, life_write = os.pipe()
    report_read, report_write = os.pipe()
    if os.fork() == 0:
        os.close(life_write)
        os.close(report_read)
        keeper(command, life_read, report_write)
    os.close(life_read)
    os.close(report_write)
    # The command's Ctrl-C ends the command; this process waits for its status.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    received = b""
    while True:
        chunk = os.read(report_read, 16)
        if not chunk:
            break
        received += chunk
    sys.exit(int(received) if received.strip() else 1)


if __name__ == "__main__":
    main()
