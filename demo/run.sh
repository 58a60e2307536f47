#!/usr/bin/env bash
# The demo: installs what is missing, builds, makes a sample installation and local
# servers (a dead mirror first, then a live one), and runs the updater against them:
# in the window when a display is available, otherwise in the console. Run it again
# to see everything up to date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target QuorvUpdater QuorvManifest >/dev/null
work="$root/demo-run"
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null' EXIT
source demo/servers.sh
start_sample "$work"   # a first run makes the installation; later runs keep it
cd "$work/install"
echo "Sample installation: $work/install"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Opening the updater window: press Update, then Exit (or Play)."
  "$root/build/QuorvUpdater"
else
  echo "No display: running the console mode (QuorvUpdater --update)."
  set +e
  "$root/build/QuorvUpdater" --update
  status=$?
  set -e
  echo "Exit status: $status"
  ls -l quorv quorv/maps
fi
