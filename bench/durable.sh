#!/usr/bin/env bash
# What flushing each installed file to the disk costs: a release of 2,000 files of
# 1 KiB, spread over 20 folders, installed into an empty folder by each build's
# QuorvUpdater --update, RUNS times each, alternating; prints each run's time and
# the median. The folder lies on the file system of TMPDIR (the disk, not a tmpfs,
# or the flush costs nothing).
# Usage: bash bench/durable.sh BEFORE_UPDATER AFTER_UPDATER [RUNS]
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/quorv-durable-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/release"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs"
/usr/bin/python3 - "$work/release" <<'PY'
import os, sys
for i in range(2000):
    folder = os.path.join(sys.argv[1], "quorv", "f%02d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.cfg" % i), "wb") as f:
        f.write(os.urandom(1024))
PY
mkdir -p "$work/remote/quorv"
cp -r "$work/release" "$work/remote/tree"
"$root/build/QuorvManifest" make "$work/release" --version 1 --mirror "${DEMO_LIVE_MIRROR}tree/" \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err"
export XDG_CONFIG_HOME=$work/settings
declare -A times
for run in $(seq "$runs"); do
  for name in before after; do
    program=$before
    [ "$name" = after ] && program=$after
    rm -rf "$work/install"
    mkdir "$work/install"
    sync
    start=$(date +%s.%N)
    (cd "$work/install" && "$program" --update --quiet) || { echo "$name: the run failed"; exit 1; }
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    times[$name]="${times[$name]:-} $took"
    echo "$name run $run: $took s"
  done
done
for name in before after; do
  echo "$name: median $(printf '%s\n' ${times[$name]} | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') s"
done
