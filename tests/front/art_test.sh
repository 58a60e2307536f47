#!/usr/bin/env bash
# The committed pictures are what tools/make_art.py draws now: every letter of every
# banner is in its font (a missing one stops the drawing), and no picture is stale.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-art-XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tools/make_art.py" "$work" || exit 1
status=0
for drawn in "$work"/*; do
  cmp -s "$drawn" "$root/WinUpdater/res/$(basename "$drawn")" \
    || { echo "FAIL: WinUpdater/res/$(basename "$drawn") is not what make_art.py draws"; status=1; }
done
[ "$status" -eq 0 ] && echo "art test passed"
exit "$status"
