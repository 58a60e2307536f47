#!/usr/bin/env bash
# --check and --check --list change nothing anywhere: with a release due (a file
# changed, one added, one dropped) and what a self-update moved aside lying beside the
# program, the installation folder and the program's folder are byte for byte, name
# for name and time for time as before; the same for the build with a publisher's key,
# whose folder state (.quorv-state) a newer signed release would move on.
# Usage: check_writes_nothing_test.sh QUORVUPDATER SIGNED_UPDATER QUORVMANIFEST KEY_DIR
# With QUORV_RUNNER=wine the updaters are the Windows programs.
set -uo pipefail
unsigned=$(realpath "$1")
signed=$(realpath "$2")
tool=$(realpath "$3")
keys=$(realpath "$4")
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-check-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/remote/quorv"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every name below a folder with its type, mode, size and modification time, and each
# file's SHA-256: a file rewritten with its own bytes, or made and removed again, shows.
snapshot() { # FOLDER
  (cd "$1" && find . -printf '%y %m %s %T@ %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# publish RELEASE [--sign KEY]: the release folder's manifest over the one before it.
publish() {
  local release=$1; shift
  rm -rf "$work/remote/tree"
  cp -r "$work/$release" "$work/remote/tree"
  "$tool" make "$work/$release" --release-version "$release" --mirror "${DEMO_LIVE_MIRROR}tree/" "$@" \
    -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
}

mkdir -p "$work/r1/maps" "$work/r2/maps"
head -c 5000 /dev/urandom > "$work/r1/pak0.pk3"
printf 'dropped in release 2\n' > "$work/r1/maps/old.bsp"
head -c 5000 /dev/urandom > "$work/r2/pak0.pk3"
printf 'new in release 2\n' > "$work/r2/maps/new.bsp"

# check_kind NAME PROGRAM [--sign KEY]: installs release 1, publishes release 2, then
# the read-only runs must leave both folders as they were.
check_kind() {
  local kind=$1 program=$2; shift 2
  local bin=$work/$kind/bin install=$work/$kind/install name
  name=$(basename "$program")
  mkdir -p "$bin" "$install"
  cp "$program" "$bin/$name"
  publish r1 "$@"
  (cd "$install" && $runner "$bin/$name" --update > /dev/null 2> "$work/err") \
    || { fail "$kind: release 1 did not install"; cat "$work/err"; return; }
  printf 'the program before its self-update' > "$bin/.$name.quorv-old"
  publish r2 "$@"
  snapshot "$bin" > "$work/bin-before"
  snapshot "$install" > "$work/install-before"
  for args in "--check" "--check --list"; do
    # shellcheck disable=SC2086 # the options are two words
    (cd "$install" && $runner "$bin/$name" $args > "$work/out" 2> "$work/err")
    local status=$?
    [ "$status" -eq 3 ] || { fail "$kind $args: exit status $status, wanted 3 (an update is due)"; cat "$work/err"; }
    snapshot "$bin" | diff "$work/bin-before" - > "$work/diff" \
      || { fail "$kind $args changed the program's folder:"; cat "$work/diff"; }
    snapshot "$install" | diff "$work/install-before" - > "$work/diff" \
      || { fail "$kind $args changed the installation folder:"; cat "$work/diff"; }
  done
  # The check saw the release it left alone.
  sed -i 's/\r$//' "$work/out"
  printf 'maps/new.bsp\toutdated\nmaps/old.bsp\tremoved\npak0.pk3\toutdated\n' | diff - <(sort "$work/out") > /dev/null \
    || { fail "$kind --check --list did not foresee release 2:"; cat -A "$work/out"; }
}

check_kind unsigned "$unsigned"
check_kind signed "$signed" --sign "$keys/quorv.key"

[ "$failures" -eq 0 ] && echo "check writes nothing test passed"
exit "$failures"
