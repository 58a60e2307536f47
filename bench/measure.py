"""Runs a command and prints its wall time and peak resident memory.

Usage: measure.py COMMAND...   ->   "<seconds> <peak KiB>"
"""
import resource
import subprocess
import sys
import time

start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print("%.3f %d" % (seconds, peak))
sys.exit(code)
