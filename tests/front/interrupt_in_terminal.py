"""Runs a program on a terminal of its own, as a user would from a shell, and types
Ctrl-C once the terminal has shown TEXT.

Usage: interrupt_in_terminal.py OUTPUT TEXT PROGRAM [ARGS...]
Writes what the terminal showed (standard output and error as one) to OUTPUT and ends
with the program's exit status, 128 + N when signal N ended it; 124 when TEXT never
came or the program did not end in time (it is then killed).
"""
import os
import pty
import re
import select
import signal
import sys
import time

WAIT_FOR_TEXT = 60  # seconds
WAIT_FOR_END = 60
CTRL_C = b"\x03"


def squeezed(shown):
    """The characters shown, without terminal controls and blanks: wine's console
    draws its screen a character at a time, with cursor moves for the blanks."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", shown)


def main():
    output, text, command = sys.argv[1], sys.argv[2].encode(), sys.argv[3:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = bytearray()
    typed = False
    deadline = time.monotonic() + WAIT_FOR_TEXT
    status = None
    while status is None:
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = 124
            break
        if not typed and squeezed(text) in squeezed(bytes(shown)):
            os.write(master, CTRL_C)  # the terminal turns it into SIGINT, or hands it to wine's console
            typed = True
            deadline = time.monotonic() + WAIT_FOR_END
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program and every holder of the terminal have gone
                chunk = b""
            if chunk:
                shown += chunk
                continue
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            # What is still in the terminal's buffer.
            while select.select([master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            status = os.waitstatus_to_exitcode(raw)
            status = 128 - status if status < 0 else status
            if not typed:
                status = 124
    with open(output, "wb") as f:
        f.write(bytes(shown))
    sys.exit(status)


main()
