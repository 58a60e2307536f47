#!/usr/bin/env bash
# The download rate limit against real local servers: --limit-rate, QUORV_LIMIT_RATE
# and the user's setting limit-rate each hold a run of four files fetched at once to
# one limit for the run as a whole (a limit per transfer would let it go four times as
# fast), and the summary says so; a value that is no rate is refused with a line that
# names it. No speed is asserted: only that the run took well over what the limit
# allows to go faster, which no machine can beat.
# Usage: rate_limit_test.sh QUORVUPDATER [QUORVMANIFEST]
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "${2:-$(dirname "$program")/QuorvManifest}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-rate-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
mkdir -p "$work/logs" "$work/release" "$work/remote/quorv" "$work/config/quorv-updater"
start_servers "$work/remote" "$work/logs" || exit 1
# The run's own settings folder, never the user's.
export HOME=$work XDG_CONFIG_HOME=$work/config
unset QUORV_LIMIT_RATE
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 96 KiB at 32 KiB a second: about 3 s, less the quarter of a second a run may take at
# once; 1.5 s is far below that and far above what four transfers of their own limit,
# or none, take on loopback.
for i in 1 2 3 4; do head -c $((24 * 1024)) /dev/urandom > "$work/release/part$i.bin"; done
cp "$work/release/"*.bin "$work/remote/"
"$tool" make "$work/release" --flat --release-version 1 --mirror "$DEMO_LIVE_MIRROR" --no-maps \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
least_ms=1500

limited_run() { # NAME ARGS... (the environment as the caller set it)
  local name=$1; shift
  rm -rf "$work/install" && mkdir "$work/install" && touch "$work/install/Hovra.exe"
  local start end status
  start=$(date +%s%N)
  (cd "$work/install" && "$program" --update "$@" > "$work/out" 2> "$work/err")
  status=$?
  end=$(date +%s%N)
  [ "$status" -eq 0 ] || { fail "$name: exit status $status"; cat "$work/err"; return; }
  local took=$(((end - start) / 1000000))
  [ "$took" -ge "$least_ms" ] || fail "$name: the run took $took ms, less than the limit allows ($least_ms ms at least)"
  tail -1 "$work/out" | grep -qE "^4 files updated, .* in [0-9]+\.[0-9] s, limited to 32 KiB/s\.$" \
    || { fail "$name: the summary does not say the limit held"; tail -1 "$work/out"; }
}
limited_run "--limit-rate" --limit-rate 32k
QUORV_LIMIT_RATE=32K limited_run "QUORV_LIMIT_RATE"
printf '32k\n' > "$work/config/quorv-updater/limit-rate"
limited_run "the setting limit-rate"
# The command line before the environment, the environment before the setting.
QUORV_LIMIT_RATE=2X limited_run "a bad QUORV_LIMIT_RATE"
grep -qxF "QUORV_LIMIT_RATE=2X is not a rate (a number of bytes a second, or with k, M or G after it: 500k, 2M); it is not used." "$work/err" \
  || { fail "a bad QUORV_LIMIT_RATE is not named"; cat "$work/err"; }
rm "$work/config/quorv-updater/limit-rate"

# Unlimited, the summary says nothing of a limit.
rm -rf "$work/install" && mkdir "$work/install" && touch "$work/install/Hovra.exe"
(cd "$work/install" && "$program" --update > "$work/out" 2> "$work/err") || fail "the unlimited run failed"
tail -1 "$work/out" | grep -q "limited" && fail "an unlimited run's summary speaks of a limit: $(tail -1 "$work/out")"

"$program" --update --limit-rate 2X > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 64 ] || fail "--limit-rate 2X: exit status $status, wanted 64"
grep -qF -- "--limit-rate 2X is not a rate" "$work/err" || { fail "--limit-rate 2X is not named"; cat "$work/err"; }

[ "$failures" -eq 0 ] && echo "rate limit test passed"
exit "$failures"
