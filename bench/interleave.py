"""Runs two or more commands in turn, a number of rounds, so that each sees the same
load, and prints per command the medians of its wall time, peak resident memory,
minor page faults and context switches (voluntary and involuntary).

Usage: interleave.py ROUNDS COMMAND [ARG...] -- COMMAND [ARG...] [-- ...]
  -> one line per command: "<seconds> <peak KiB> <page faults> <context switches>"
"""
import os
import statistics
import subprocess
import sys
import time

rounds = int(sys.argv[1])
commands = [[]]
for argument in sys.argv[2:]:
    if argument == "--":
        commands.append([])
    else:
        commands[-1].append(argument)
if rounds < 1 or len(commands) < 2 or not all(commands):
    sys.exit(__doc__)

figures = [[] for _ in commands]
for _ in range(rounds):
    for command, kept in zip(commands, figures):
        start = time.monotonic()
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("interleave.py: %s failed" % " ".join(command))
        kept.append((seconds, usage.ru_maxrss, usage.ru_minflt, usage.ru_nvcsw + usage.ru_nivcsw))
for kept in figures:
    seconds, peak, faults, switches = (statistics.median(column) for column in zip(*kept))
    print("%.4f %d %d %d" % (seconds, peak, faults, switches))
