#!/usr/bin/env bash
# Runs benchmarks of this tree against the programs of an earlier commit and of this
# tree, in one run: each named script first with the earlier build (BUILD_DIR and
# PROGRAM point at it), then with this tree's, so that both are measured the same way
# on the same machine at the same time. The earlier commit is checked out into a
# scratch worktree and built there. A script that configures its build folder from this
# tree and takes no PROGRAM (loopback.sh: use OTHER=; the paced ones) is refused.
# Usage: bash bench/before-after.sh REV SCRIPT... (e.g. be9a0b9 current.sh program.sh)
# Each script's own settings (RUNS, ENTRIES, H2_ONLY, ports) pass through the environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: bash bench/before-after.sh REV SCRIPT..." >&2; exit 64; }
rev=$1
shift
for script in "$@"; do
  script=$(basename "$script")
  [ -f "$root/bench/$script" ] || { echo "no bench/$script" >&2; exit 64; }
  if grep -q 'cmake -S' "$root/bench/$script" && ! grep -q 'PROGRAM:-' "$root/bench/$script"; then
    echo "bench/$script builds from this tree whatever BUILD_DIR says: run it with its own comparison" >&2
    exit 64
  fi
done
before=$(mktemp -d "${TMPDIR:-/tmp}/quorv-before-XXXXXX")
trap 'git -C "$root" worktree remove --force "$before" 2>/dev/null || rm -rf "$before"' EXIT
git -C "$root" worktree add --detach -q "$before" "$rev"
cmake -S "$before" -B "$before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$before/build" -j"$(nproc)" >/dev/null
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
here=$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo ', with changes')

cd "$root"
for script in "$@"; do
  script=$(basename "$script")
  echo "=== $script with the build of $(git -C "$root" rev-parse --short "$rev")"
  BUILD_DIR="$before/build" PROGRAM="$before/build/QuorvUpdater" bash "bench/$script" || echo "($script failed)"
  echo "=== $script with the build of $here"
  BUILD_DIR="$root/build" bash "bench/$script" || echo "($script failed)"
done
