#!/usr/bin/env bash
# Makes the README's screenshots anew from the demo's sample installation and servers:
# the window after a run, on Linux (docs/window.png) and, given a Windows build, the
# Windows program under wine (docs/window-windows.png). The pictures are the ones the
# window test saves, so they show what the program shows now.
# Usage: tools/screenshots.sh [WINDOWS_BUILD_DIR]   (e.g. build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${1:-}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
cmake --build build --target QuorvUpdater QuorvManifest > /dev/null
bash tests/front/window_test.sh build/QuorvUpdater "$shots/linux" build/QuorvManifest > /dev/null
cp "$shots/linux/window.png" docs/window.png
echo "docs/window.png"
if [ -n "$windows" ]; then
  export WINEPREFIX=$(realpath "$windows")/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
  bash tests/windows/wine_session_up.sh
  bash tests/windows/fresh_wine_session.sh env QUORV_RUNNER=wine bash tests/front/window_test.sh \
    "$windows/project/QuorvUpdater.exe" "$shots/windows" build/QuorvManifest 551x323 > /dev/null
  cp "$shots/windows/window.png" docs/window-windows.png
  echo "docs/window-windows.png"
fi
