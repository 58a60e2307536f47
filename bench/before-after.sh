#!/usr/bin/env bash
# Runs benchmarks of this folder on an earlier commit and on this tree, in one run, one
# after the other per script, so that a change's figures before and after come from the
# same machine at the same time. The earlier commit is checked out into a scratch
# worktree and built there; a script that commit lacks is run on this tree only.
# Usage: bash bench/before-after.sh REV SCRIPT... (e.g. be9a0b9 parallel.sh current.sh)
# Each script's own settings (RUNS, ENTRIES, ports) pass through the environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: bash bench/before-after.sh REV SCRIPT..." >&2; exit 64; }
rev=$1
shift
before=$(mktemp -d "${TMPDIR:-/tmp}/quorv-before-XXXXXX")
trap 'git -C "$root" worktree remove --force "$before" 2>/dev/null || rm -rf "$before"' EXIT
git -C "$root" worktree add --detach -q "$before" "$rev"
cmake -S "$before" -B "$before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$before/build" -j"$(nproc)" >/dev/null
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null

for script in "$@"; do
  script=$(basename "$script")
  if [ -f "$before/bench/$script" ]; then
    echo "=== $script before ($(git -C "$root" rev-parse --short "$rev"))"
    (cd "$before" && bash "bench/$script") || echo "($script failed before)"
  fi
  echo "=== $script after ($(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet || echo ', with changes'))"
  (cd "$root" && bash "bench/$script") || echo "($script failed after)"
done
