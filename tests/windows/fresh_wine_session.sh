#!/usr/bin/env bash
# Runs a command in a wine session of its own. A session's first process fixes its
# display for every later one, and the tests without windows share one with none; so
# this ends that session first (this test runs alone), and afterwards leaves a new
# one without a display for the tests that follow. The sessions between are kept
# running (persistent): a wine server that ends when idle can end just as the next
# test connects, and that test then fails.
# Usage: fresh_wine_session.sh COMMAND...
set -uo pipefail
wineserver -k 2>/dev/null
wineserver -w
"$@"
status=$?
wineserver -k 2>/dev/null
wineserver -w
bash "$(dirname "$0")/wine_session_up.sh"
exit $status
