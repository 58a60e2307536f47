"""Runs a command and prints its wall time, peak resident memory and processor time.

Usage: measure.py COMMAND...   ->   "<seconds> <peak KiB> <user + system seconds>"
"""
import resource
import subprocess
import sys
import time

start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seconds = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %d %.3f" % (seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime))
sys.exit(code)
