#!/usr/bin/env bash
# Runs a command with an X display of its own: wine needs one to create any window,
# also the hidden dialog of the console mode. The server is waited for at the end.
# Usage: with_display.sh COMMAND...
set -uo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/quorv-xvfb-XXXXXX")
exec {xvfb_out}< <(exec Xvfb -displayfd 1 -noreset -screen 0 800x600x24 -nolisten tcp 2>"$log")
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
  rm -f "$log"
}
trap stop EXIT
read -r -t 30 -u "$xvfb_out" number || { echo "Xvfb did not start:"; cat "$log"; exit 1; }
DISPLAY=:$number "$@"
