#!/usr/bin/env bash
# The real window end to end under Xvfb: start QuorvUpdater in a sample installation
# with local servers, press Enter, see the outdated files replaced and the status list
# filled, save a screenshot, press Escape and see the process end with status 0.
# Usage: window_test.sh QUORVUPDATER SCREENSHOT_DIR
set -euo pipefail
program=$(realpath "$1")
shots=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-window-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${XVFB_PID:-} ${APP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
start_sample "$work"

display=:$((50 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work/install"
# X11 and FLTK keep their display allocations until exit; the headless tests check our leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$work/logs/stdout" 2> "$work/logs/stderr" &
APP_PID=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Quorv Updater$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window titled 'Quorv Updater'"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = "473x323" ] || { echo "FAIL: window is $geometry, not 473x323"; exit 1; }

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 10 10 2>/dev/null || true
xdotool key Return
glacier=quorv/maps/glacier.bsp
for _ in $(seq 100); do
  cmp -s "$glacier" "$work/remote/glacier.bsp" && cmp -s quorv/quorv.cfg "$work/remote/quorv.cfg" && break
  sleep 0.1
done
[ -f "$glacier" ] || { echo "FAIL: the missing file was not downloaded"; cat "$work/logs/stderr"; tail -3 "$work/logs/stdout"; import -window root "$shots/failed.png"; exit 1; }
cmp -s quorv/quorv.cfg "$work/remote/quorv.cfg" || { echo "FAIL: quorv.cfg not replaced"; exit 1; }
sleep 0.5
import -window "$window" "$shots/window.png"
grep -q "^Found 4 files $" "$work/logs/stdout" || { echo "FAIL: no summary line on standard output"; exit 1; }

xdotool key Escape
for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
set +e
wait "$APP_PID"
status=$?
set -e
APP_PID=""
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after Escape"; exit 1; }
echo "window test passed; screenshot: $shots/window.png"
