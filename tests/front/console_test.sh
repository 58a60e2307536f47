#!/usr/bin/env bash
# The console mode against real local servers: its status lines on standard error
# and its exit statuses (0 all updated, 1 some file failed, 2 manifest failed), the
# check that changes nothing (3: an update is due), -C, --quiet and --list.
# Usage: console_test.sh QUORVUPDATER [QUORVMANIFEST]
# With QUORV_RUNNER=wine it runs the Windows program.
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "${2:-$(dirname "$program")/QuorvManifest}")
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-console-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
start_sample "$work" "$tool"
cd "$work/install"
failures=0

expect() { # NAME WANTED_STATUS ARGS...
  local name=$1 wanted=$2; shift 2
  $runner "$program" "$@" > "$work/out" 2> "$work/err"
  local status=$?
  sed -i 's/\r$//' "$work/out" "$work/err" # a Windows program ends its lines with CR LF
  if [ "$status" -ne "$wanted" ]; then
    echo "FAIL: $name: exit status $status, wanted $wanted"; cat "$work/err"; failures=$((failures + 1))
  fi
}
expect_line() { # NAME LINE (a whole line of standard error)
  grep -qxF -- "$2" "$work/err" || { echo "FAIL: $1: no line '$2'"; cat "$work/err"; failures=$((failures + 1)); }
}

expect "first run" 0 --update
expect_line "first run" "Downloading glacier.bsp"
expect_line "first run" "Your files are now up to date."
grep -qx "Found 4 files " "$work/out" || { echo "FAIL: first run: no summary on standard output"; failures=$((failures + 1)); }
tail -1 "$work/out" | grep -qE "^[1-9][0-9]* files? updated, [0-9.]+ (bytes|kB|MB) in [0-9]+\.[0-9] s\.$" \
  || { echo "FAIL: first run: the last line of standard output is no closing summary"; tail -3 "$work/out"; failures=$((failures + 1)); }
cmp -s quorv/maps/glacier.bsp "$work/remote/glacier.bsp" || { echo "FAIL: glacier.bsp not downloaded"; failures=$((failures + 1)); }

expect "second run" 0 --update
tail -1 "$work/out" | grep -qE "^0 files updated, 0 bytes in [0-9]+\.[0-9] s\.$" \
  || { echo "FAIL: second run: no closing summary of nothing fetched"; tail -3 "$work/out"; failures=$((failures + 1)); }
grep -A1 -xF "Checking local files..." "$work/err" | tail -1 | grep -qxF "Your files are now up to date." \
  || { echo "FAIL: second run fetched again"; cat "$work/err"; failures=$((failures + 1)); }

# A folder that shows no sign of the game: one line, before anything is fetched, says
# where the release goes; with -C the folder is named, and no line is needed.
mkdir -p "$work/nogame" "$work/named"
cd "$work/nogame"
expect "a folder without the game" 0 --update
case "$(head -1 "$work/err")" in
  "The working folder shows no sign of the game (no Hovra.exe here or one folder up, no record of an earlier run); the release goes into "*"nogame; use -C DIR to name the game folder.") ;;
  *) echo "FAIL: a folder without the game: the first line does not say where the release goes"; cat "$work/err"; failures=$((failures + 1)) ;;
esac
expect "the same folder after its run" 0 --update
grep -q "no sign of the game" "$work/err" && { echo "FAIL: the folder of an earlier run counts as no game"; failures=$((failures + 1)); }
cd "$work/named"
expect "-C . without the game" 0 --update -C .
grep -q "no sign of the game" "$work/err" && { echo "FAIL: -C . still says the folder shows no game"; cat "$work/err"; failures=$((failures + 1)); }
cd "$work/install"

# --check: what an update would fetch, with nothing touched; 0 when current, 3 when due.
expect "check when current" 0 --check
expect_line "check when current" "Your files are up to date."
printf 'x' >> quorv/maps/glacier.bsp
cp -a . "$work/before-check"
expect "check when due" 3 --check
expect_line "check when due" "Would download quorv/maps/glacier.bsp"
expect_line "check when due" "1 file is outdated."
expect "check --list" 3 --check --list
[ "$(cat "$work/out")" = "$(printf 'quorv/maps/glacier.bsp\toutdated')" ] \
  || { echo "FAIL: check --list printed '$(cat "$work/out")'"; failures=$((failures + 1)); }
expect "check --quiet" 3 --check --quiet
[ -s "$work/out" ] || [ -s "$work/err" ] && { echo "FAIL: check --quiet said something"; cat "$work/out" "$work/err"; failures=$((failures + 1)); }
diff -r "$work/before-check" . > /dev/null || { echo "FAIL: --check changed the installation"; failures=$((failures + 1)); }
rm -rf "$work/before-check"
QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}missing.xml" expect "check --quiet without a manifest" 2 --check --quiet
expect_line "check --quiet without a manifest" "Unable to locate download server."

# -C: the installation named, whatever the working folder; --quiet: nothing on either
# output when all goes well.
cd "$work"
expect "-C and --quiet" 0 -C install --update --quiet
cd "$work/install"
[ -s "$work/out" ] || [ -s "$work/err" ] && { echo "FAIL: --update --quiet said something"; cat "$work/out" "$work/err"; failures=$((failures + 1)); }
cmp -s quorv/maps/glacier.bsp "$work/remote/glacier.bsp" || { echo "FAIL: -C install: glacier.bsp not updated"; failures=$((failures + 1)); }
[ -e "$work/quorv" ] && { echo "FAIL: -C install: files went into the working folder"; failures=$((failures + 1)); }
QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}missing.xml" expect "--quiet without a manifest" 2 --update --quiet
expect_line "--quiet without a manifest" "Unable to locate download server."
[ -s "$work/out" ] && { echo "FAIL: --quiet: progress on standard output"; cat "$work/out"; failures=$((failures + 1)); }

rm "$work/remote/glacier.bsp" quorv/maps/glacier.bsp
expect "a file on no mirror" 1 --update
expect_line "a file on no mirror" "Unable to update glacier.bsp"
[ "$(tail -1 "$work/err")" = "1 file could not be updated." ] \
  || { echo "FAIL: a file on no mirror: last line '$(tail -1 "$work/err")'"; failures=$((failures + 1)); }

QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}missing.xml" expect "no manifest" 2 --update
expect_line "no manifest" "Unable to locate download server."
grep -q "$DEMO_PASSWORD" "$work/err" && { echo "FAIL: the password was shown"; failures=$((failures + 1)); }

head -c $((64 * 1024 * 1024 + 1)) /dev/zero > "$work/remote/quorv/huge.xml"
QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}huge.xml" expect "manifest over 64 MiB" 2 --update
expect_line "manifest over 64 MiB" "The manifest is larger than 64 MiB."
rm "$work/remote/quorv/huge.xml"

# Names are shown, never obeyed: an escape sequence and a line break in a name stay
# visible inside their one line.
manifests=${QUORV_MANIFEST_URL%filelist.xml}
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="%s" crc="1"/><f name="%s" crc="1"/></files></update></document>\n' \
  "$DEMO_LIVE_MIRROR" "$(printf '\033[31mred.bin')" "a&#10;Your files are now up to date." > "$work/remote/quorv/odd.xml"
QUORV_MANIFEST_URL="${manifests}odd.xml" expect "control characters in names" 1 --update
# (Windows allows no such file names: there the lines say that they cannot be written.)
grep -qF 'Unable to update \x1B[31mred.bin' "$work/err" \
  || { echo "FAIL: no line that shows the escape in red.bin's name"; cat "$work/err"; failures=$((failures + 1)); }
grep -qxF 'Unable to update a\nYour files are now up to date.' "$work/err" \
  || { echo "FAIL: no line that shows the line break in a name"; cat "$work/err"; failures=$((failures + 1)); }
grep -q "$(printf '\033')" "$work/err" && { echo "FAIL: an escape character reached the console"; failures=$((failures + 1)); }
grep -qxF "Your files are now up to date." "$work/err" && { echo "FAIL: a name faked a status line"; failures=$((failures + 1)); }

# One run per folder: a second run while one is going changes nothing and fails; a
# run killed with kill -9 leaves no lock behind.
head -c 4000 /dev/urandom > "$work/remote/slow.bin"
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="slow.bin"/></files></update></document>\n' \
  "${DEMO_LIVE_MIRROR%files/}trickle/" > "$work/remote/quorv/slow.xml"
QUORV_MANIFEST_URL="${manifests}slow.xml" $runner "$program" --update > /dev/null 2> "$work/first.err" &
first=$!
for _ in $(seq 300); do grep -q "^Downloading slow.bin" "$work/first.err" && break; sleep 0.1; done
grep -q "^Downloading slow.bin" "$work/first.err" || { echo "FAIL: the first run did not start downloading"; cat "$work/first.err"; failures=$((failures + 1)); }
cp -a . "$work/before-second"
QUORV_MANIFEST_URL="${manifests}slow.xml" expect "a second run in the folder" 2 --update
expect_line "a second run in the folder" "Another update is running in this folder; this one changes nothing. Try again when it has finished."
grep -q "^Downloading" "$work/err" && { echo "FAIL: the second run downloaded"; failures=$((failures + 1)); }
kill -9 "$first"; wait "$first" 2> /dev/null
[ -e slow.bin ] && { echo "FAIL: the killed run installed a part of slow.bin"; failures=$((failures + 1)); }
diff -r -x '.slow.bin.quorv-part' "$work/before-second" . > /dev/null || { echo "FAIL: the second run changed the installation"; failures=$((failures + 1)); }
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/slow.bin")
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="slow.bin" crc="%s"/></files></update></document>\n' \
  "$DEMO_LIVE_MIRROR" "$crc" > "$work/remote/quorv/fast.xml"
QUORV_MANIFEST_URL="${manifests}fast.xml" expect "a run after kill -9" 0 --update
expect_line "a run after kill -9" "Your files are now up to date."
cmp -s slow.bin "$work/remote/slow.bin" || { echo "FAIL: a run after kill -9: slow.bin not installed"; failures=$((failures + 1)); }

# Ctrl-C on the terminal cancels the run as closing the window does: the progress line
# ends, "Update aborted." is the last line, the status is 130 and what arrived stays
# for the next run, which continues it. A mirror of its own logs the requests.
/usr/bin/python3 -u "$root/tests/servers/http_mirror.py" "$work/remote" "$work/logs/requests.log" \
  > "$work/logs/logged.port" 2> /dev/null &
LOGGED_PID=$!
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${LOGGED_PID:-} ${ACTIVE_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 300); do grep -q PORT "$work/logs/logged.port" 2>/dev/null && break; sleep 0.1; done
logged="http://127.0.0.1:$(awk '{print $2}' "$work/logs/logged.port")"
head -c 4000 /dev/urandom > "$work/remote/ctrlc.bin"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/ctrlc.bin")
for route in trickle files; do
  printf '<document><update version="1"><mirrors><m url="%s/%s/"/></mirrors><files><f name="ctrlc.bin" crc="%s" size="4000"/></files></update></document>\n' \
    "$logged" "$route" "$crc" > "$work/remote/quorv/ctrlc-$route.xml"
done
QUORV_MANIFEST_URL="${manifests}ctrlc-trickle.xml" /usr/bin/python3 "$root/tests/front/interrupt_in_terminal.py" \
  "$work/terminal" " bytes of 4.0 kB" $runner "$program" --update
status=$?
tr -d '\r' < "$work/terminal" > "$work/err"
if [ -z "$runner" ]; then # wine's console draws a screen, not lines
  # The run line before it ended with its erase-to-end-of-line, then a line break.
  grep -q "$(printf '\033')\[K$" "$work/err" || { echo "FAIL: Ctrl-C: no run line was shown and ended"; cat -v "$work/err"; failures=$((failures + 1)); }
  grep -q "^Update aborted.$" "$work/err" || { echo "FAIL: Ctrl-C: \"Update aborted.\" is not a line of its own"; cat -v "$work/err"; failures=$((failures + 1)); }
  [ "$(grep -v '^$' "$work/err" | tail -1)" = "Update aborted." ] \
    || { echo "FAIL: Ctrl-C: the last line is not \"Update aborted.\""; cat -v "$work/err"; failures=$((failures + 1)); }
fi
[ "$status" -eq 130 ] || { echo "FAIL: Ctrl-C: exit status $status, wanted 130"; cat -v "$work/err"; echo; failures=$((failures + 1)); }
[ -e ctrlc.bin ] && { echo "FAIL: Ctrl-C: a part of ctrlc.bin was installed"; failures=$((failures + 1)); }
kept=$(stat -c %s .ctrlc.bin.quorv-part 2> /dev/null || echo 0)
[ "$kept" -gt 0 ] || { echo "FAIL: Ctrl-C: what arrived of ctrlc.bin was not kept"; failures=$((failures + 1)); }
QUORV_MANIFEST_URL="${manifests}ctrlc-files.xml" expect "a run after Ctrl-C" 0 --update
cmp -s ctrlc.bin "$work/remote/ctrlc.bin" || { echo "FAIL: a run after Ctrl-C: ctrlc.bin not installed"; failures=$((failures + 1)); }
grep -q "^/files/ctrlc.bin bytes=$kept- " "$work/logs/requests.log" \
  || { echo "FAIL: a run after Ctrl-C did not continue from byte $kept"; cat "$work/logs/requests.log"; failures=$((failures + 1)); }

# Progress on standard output is optional: a reader that goes after the first line
# does not end the run. The file comes slowly, so its progress lines follow the close.
head -c 60 /dev/urandom > "$work/remote/pipe.bin"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/pipe.bin")
printf '<document><update version="1"><mirrors><m url="%s/trickle/"/></mirrors><files><f name="pipe.bin" crc="%s"/></files></update></document>\n' \
  "$logged" "$crc" > "$work/remote/quorv/pipe.xml"
QUORV_MANIFEST_URL="${manifests}pipe.xml" $runner "$program" --update 2> "$work/err" | head -1 > /dev/null
statuses=("${PIPESTATUS[@]}")
sed -i 's/\r$//' "$work/err"
[ "${statuses[0]}" -eq 0 ] || { echo "FAIL: a closed standard output: exit status ${statuses[0]}, wanted 0"; cat "$work/err"; failures=$((failures + 1)); }
expect_line "a closed standard output" "Your files are now up to date."
cmp -s pipe.bin "$work/remote/pipe.bin" || { echo "FAIL: a closed standard output: pipe.bin not installed"; failures=$((failures + 1)); }

# A server without passive mode: QUORV_FTP_ACTIVE=1 fetches from it in active mode.
mkdir -p "$work/active/quorv"
head -c 5000 /dev/urandom > "$work/active/act.bin"
/usr/bin/python3 -u "$root/tests/servers/ftp_server.py" "$work/active" "$DEMO_USER" "$DEMO_PASSWORD" 0 active-only \
  > "$work/logs/active.port" 2> /dev/null &
ACTIVE_PID=$!
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${LOGGED_PID:-} ${ACTIVE_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 300); do grep -q PORT "$work/logs/active.port" 2>/dev/null && break; sleep 0.1; done
active_base="ftp://$DEMO_USER:$DEMO_PASSWORD@127.0.0.1:$(awk '{print $2}' "$work/logs/active.port")"
printf '<document><update version="1"><mirrors><m url="%s/"/></mirrors><files><f name="act.bin"/></files></update></document>\n' \
  "$active_base" > "$work/active/quorv/filelist.xml"
QUORV_MANIFEST_URL="$active_base/quorv/filelist.xml" expect "a server without passive mode" 2 --update
QUORV_FTP_ACTIVE=1 QUORV_MANIFEST_URL="$active_base/quorv/filelist.xml" expect "active FTP" 0 --update
cmp -s act.bin "$work/active/act.bin" || { echo "FAIL: active FTP: act.bin not installed"; failures=$((failures + 1)); }

expect "unknown option" 64 --frobnicate
expect "unknown option after --update" 64 --update --bogus
grep -q "unknown option '--bogus'" "$work/err" || { echo "FAIL: --update --bogus does not name --bogus"; cat "$work/err"; failures=$((failures + 1)); }
expect "two modes" 64 --update --check
grep -q "excludes" "$work/err" || { echo "FAIL: --update --check does not say why"; cat "$work/err"; failures=$((failures + 1)); }
expect "an option after --" 64 -- --update
expect "a folder that is not there" 64 -C "$work/nowhere" --update
grep -qF "$work/nowhere" "$work/err" || { echo "FAIL: -C names no missing folder"; cat "$work/err"; failures=$((failures + 1)); }
for help in --help -h; do
  expect "help ($help)" 0 "$help"
  for word in --update --check --folder --quiet --list QUORV_MANIFEST_URL QUORV_MAX_TRANSFERS "HTTP/2 carries up" QUORV_KEEP_REMOVED --limit-rate QUORV_LIMIT_RATE "Exit status"; do
    grep -q -- "$word" "$work/out" || { echo "FAIL: $help does not tell of $word"; failures=$((failures + 1)); }
  done
done
for version in --version -V; do
  expect "version ($version)" 0 $version
  grep -qx "Quorv Updater 1.0.0.3" "$work/out" || { echo "FAIL: $version printed $(cat "$work/out")"; failures=$((failures + 1)); }
done
if [ -z "$runner" ]; then # Windows always has a display
  DISPLAY= expect "no display" 1
  grep -q -- "--update" "$work/err" || { echo "FAIL: no hint at the console mode without a display"; failures=$((failures + 1)); }
else
  # Under wine the hidden dialog of a console run needs a display too: a run that
  # cannot start says why.
  env -u DISPLAY WINEDEBUG=-all $runner "$program" --update > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" -eq 2 ] || { echo "FAIL: no display under wine: exit status $status, wanted 2"; failures=$((failures + 1)); }
  grep -q "^QuorvUpdater: the update could not start: " "$work/err" \
    || { echo "FAIL: no display under wine: no reason given"; cat "$work/err"; failures=$((failures + 1)); }
fi

[ "$failures" -eq 0 ] && echo "console test passed"
exit "$failures"
