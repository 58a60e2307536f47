#!/usr/bin/env bash
# The real window end to end under Xvfb: start QuorvUpdater in a sample installation
# with local servers, press Enter, see the outdated files replaced and the status list
# filled, press Escape and see the process end with status 0. Screenshots of the window
# are saved before a run (window-before.png), during one, with the run in the caption
# (window-during.png), and after it (window.png); and of a start without the game, the
# screen with the folder chooser (window-question.png) and the window once it was
# cancelled (window-cancelled.png).
# Every wait is bounded; a failure prints the program's exit status and output and
# saves a screenshot of the screen.
# Usage: window_test.sh QUORVUPDATER SCREENSHOT_DIR [QUORVMANIFEST [GEOMETRY]]
# With QUORV_RUNNER=wine it runs the Windows program, whose window's size follows the
# machine's dialog font: GEOMETRY "any" checks none (its dialog suites check the layout).
set -euo pipefail
program=$(realpath "$1")
shots=$(mkdir -p "$2" && cd "$2" && pwd)
tool=$(realpath "${3:-$(dirname "$program")/QuorvManifest}")
wanted_geometry=${4:-473x323}
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-window-XXXXXX")
# The X server is waited for: one still shutting down removes its display's socket
# and lock, which the next test's server may have taken by then.
cleanup() {
  kill ${FTP_PID:-} ${HTTP_PID:-} ${XVFB_PID:-} ${APP_PID:-} 2>/dev/null
  for _ in $(seq 100); do kill -0 ${XVFB_PID:-} 2>/dev/null || break; sleep 0.1; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/demo/servers.sh"
start_sample "$work" "$tool"
logs=$work/logs

# The first start of a sanitized build loads its runtime and symbols: give it time.
window_wait=60   # seconds
files_wait=60
exit_wait=20

fail() {
  echo "FAIL: $*"
  if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
    set +e; wait "$APP_PID"; echo "the program has ended with status $?"; set -e
    APP_PID=""
  elif [ -n "${APP_PID:-}" ]; then
    echo "the program is still running"
  fi
  echo "--- its standard error:"; cat "$logs/stderr"
  echo "--- the end of its standard output:"; tail -5 "$logs/stdout"
  [ -n "${DISPLAY:-}" ] && import -window root "$shots/failed.png" 2>/dev/null && echo "--- screenshot: $shots/failed.png"
  exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Xvfb picks a free display itself and writes its number once it accepts clients;
# -noreset keeps it from resetting (and refusing clients) whenever the last one leaves.
exec {xvfb_out}< <(exec Xvfb -displayfd 1 -noreset -screen 0 800x600x24 -nolisten tcp 2>"$logs/xvfb")
XVFB_PID=$!
read -r -t 30 -u "$xvfb_out" number || { echo "FAIL: Xvfb did not start"; cat "$logs/xvfb"; exit 1; }
export DISPLAY=:$number

cd "$work/install"
find_window() {
  window=$(xdotool search --onlyvisible --name '^Quorv Updater$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] || { ! kill -0 "$APP_PID" 2>/dev/null && return 0; return 1; }
}
# Without a window manager nothing gives the new window the focus: take it, and make
# sure it is there before the key goes.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
# start_window WHAT [ARGUMENTS...]: starts the program and waits for its window.
start_window() {
  local what=$1; shift
  # X11 and FLTK keep their display allocations until exit; the headless tests check our leaks.
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" $runner "$program" "$@" > "$logs/stdout" 2> "$logs/stderr" &
  APP_PID=$!
  window=""
  wait_for "$window_wait" find_window || true
  [ -n "${window:-}" ] || fail "$what: no window titled 'Quorv Updater' within $window_wait s"
}
# press_return WHAT: Return in the window, which starts a run.
press_return() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  wait_for 10 has_focus || fail "$1: the window did not take the keyboard focus"
  xdotool key Return || fail "$1: could not press Return"
}

start_window "the run"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$wanted_geometry" = any ] || [ "$geometry" = "$wanted_geometry" ] || fail "window is $geometry, not $wanted_geometry"
# shoot NAME: saves the window once it is drawn (an undrawn one is a few flat colours).
drawn() {
  import -window "$window" "$shots/$1" 2>/dev/null &&
    [ "$(identify -format %k "$shots/$1" 2>/dev/null || echo 0)" -gt 64 ]
}
shoot() { wait_for 10 drawn "$1" || fail "the window was not drawn for $1 within 10 s"; }
shoot window-before.png
press_return "the run"

glacier=quorv/maps/glacier.bsp
updated() { cmp -s "$glacier" "$work/remote/glacier.bsp" && cmp -s quorv/quorv.cfg "$work/remote/quorv.cfg"; }
wait_for "$files_wait" updated || fail "the outdated files were not replaced within $files_wait s"
# A Windows program ends its lines with CR LF.
tr -d '\r' < "$logs/stdout" | grep -q "^Found 4 files $" || fail "no summary line on standard output"
# settled: two captures of the window in a row are alike, so what it was given is drawn.
settled() {
  import -window "$window" -depth 8 "rgb:$work/shot.new" 2>/dev/null || return 1
  if [ -f "$work/shot.old" ] && cmp -s "$work/shot.old" "$work/shot.new"; then
    rm -f "$work/shot.old" "$work/shot.new"
    return 0
  fi
  mv "$work/shot.new" "$work/shot.old"
  return 1
}
wait_for 10 settled || fail "the last status lines did not reach the screen within 10 s"
import -window "$window" "$shots/window.png"

# close_with_escape WHAT: Escape ends the program with status 0.
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
close_with_escape() {
  xdotool key Escape || fail "$1: could not press Escape"
  wait_for "$exit_wait" ended || fail "$1: the program did not end within $exit_wait s of Escape"
  set +e
  wait "$APP_PID"
  local status=$?
  set -e
  APP_PID=""
  [ "$status" -eq 0 ] || fail "$1: exit status $status after Escape"
}
close_with_escape "the run"

# A change-log line of 300,000 characters: more than one X request can carry. The
# window shows its start and lives on; the console output would keep it whole.
/usr/bin/python3 -c 'import sys; sys.stdout.write("<document><update version=\"9\"><changelog>" + "long " * 60000 + "</changelog><mirrors/><files/></update></document>\n")' \
  > "$work/remote/quorv/long.xml"
export QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}long.xml"
start_window "long line"
press_return "long line"
summary() { tr -d '\r' < "$logs/stdout" | grep -q "^Found 0 files $"; }
wait_for "$files_wait" summary || fail "long line: the manifest was not read within $files_wait s"
wait_for 10 settled || fail "long line: the window did not draw it within 10 s"
kill -0 "$APP_PID" 2>/dev/null || fail "long line: the program ended"
close_with_escape "long line"

# Escape during a transfer from a slow server cancels the run: the program ends within
# 5 s, the previous copy stays, and what arrived waits for the next run to continue.
head -c 400000 /dev/zero | tr '\0' s > "$work/remote/slow.bin"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/slow.bin")
printf '<document><update version="9"><mirrors><m url="%sslow/"/></mirrors><files><f name="slow.bin" crc="%s"/></files></update></document>\n' \
  "${DEMO_LIVE_MIRROR%files/}" "$crc" > "$work/remote/quorv/slow.xml"
export QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%long.xml}slow.xml"
printf 'previous copy' > slow.bin
part=.slow.bin.quorv-part
start_window "closing during a transfer"
press_return "closing during a transfer"
arriving() { [ -s "$part" ]; }
wait_for "$files_wait" arriving || fail "closing during a transfer: no bytes arrived within $files_wait s"
closed_at=$SECONDS
exit_wait=5 close_with_escape "closing during a transfer"
[ $((SECONDS - closed_at)) -le 5 ] || fail "closing during a transfer took $((SECONDS - closed_at)) s"
[ "$(cat slow.bin)" = "previous copy" ] || fail "closing during a transfer: the previous copy changed"
[ -s "$part" ] || fail "closing during a transfer: what arrived was not kept for the next run"
# During a run of a file long in coming, the caption tells the run ("Quorv Updater –
# 0 of 1 file, 12%, 21 s left") and the window is pictured; Escape then ends it.
head -c 2000000 /dev/zero | tr '\0' d > "$work/remote/during.bin"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/during.bin")
printf '<document><update version="9"><mirrors><m url="%sslow/"/></mirrors><files><f name="during.bin" crc="%s" size="2000000"/></files></update></document>\n' \
  "${DEMO_LIVE_MIRROR%files/}" "$crc" > "$work/remote/quorv/during.xml"
export QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%slow.xml}during.xml"
start_window "a picture during a run"
press_return "a picture during a run"
caption=""
run_in_caption() {
  caption=$(xdotool getwindowname "$window" 2>/dev/null || true)
  [[ "$caption" == "Quorv Updater "*" of 1 file, "* ]]
}
wait_for "$files_wait" run_in_caption || fail "during a run the caption is '$caption', which does not tell the run"
shoot window-during.png
echo "caption during the run: $caption"
close_with_escape "a picture during a run"

# Started in a folder without the game, the window asks for the game folder with the
# system's chooser over it; cancelled, nothing is downloaded, and Exit ends it with 0.
mkdir -p "$work/elsewhere" "$work/settings"
cd "$work/elsewhere"
# The chooser's own settings and recent files stay in the test's folder too.
export HOME=$work/home XDG_CONFIG_HOME=$work/settings XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/data
mkdir -p "$HOME"
if [ -n "${QUORV_TEST_FLTK_CHOOSER:-}" ]; then
  # Under ThreadSanitizer: FLTK's own chooser in place of GTK's, whose thread pools,
  # not built with the sanitizer, it reports falsely.
  mkdir -p "$HOME/.fltk/fltk.org"
  printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
    > "$HOME/.fltk/fltk.org/fltk.prefs"
fi
start_window "a start without the game"
chooser=""
chooser_open() { chooser=$(xdotool search --onlyvisible --name '^Where is the game' 2>/dev/null | head -1); [ -n "$chooser" ]; }
wait_for "$window_wait" chooser_open || fail "a start without the game: no folder chooser within $window_wait s"
shoot_screen() { import -window root "$shots/$1" 2>/dev/null && [ "$(identify -format %k "$shots/$1" 2>/dev/null || echo 0)" -gt 64 ]; }
wait_for 10 shoot_screen window-question.png || fail "a start without the game: the screen was not drawn"
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool key Escape || fail "a start without the game: could not press Escape in the chooser"
chooser_closed() { ! xdotool search --onlyvisible --name '^Where is the game' > /dev/null 2>&1; }
wait_for 10 chooser_closed || fail "a start without the game: the chooser stayed open after Escape"
kill -0 "$APP_PID" 2>/dev/null || fail "a start without the game: the program ended with the chooser"
xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_for 10 has_focus || fail "a start without the game: the window did not take the keyboard focus"
shoot window-cancelled.png
# Update asks again rather than fill this folder.
press_return "a start without the game"
wait_for 10 chooser_open || fail "a start without the game: Update after a cancel did not ask again"
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool key Escape || fail "a start without the game: could not press Escape in the chooser"
wait_for 10 chooser_closed || fail "a start without the game: the second chooser stayed open after Escape"
xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_for 10 has_focus || fail "a start without the game: the window did not take the keyboard focus"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "a start without the game: the folder was written: $(ls -A "$work/elsewhere")"
[ ! -e "$work/settings/quorv-updater" ] || fail "a start without the game: a cancelled chooser was remembered"
close_with_escape "a start without the game"

# A folder named with -C is the player's choice already: no question, the run goes there.
mkdir -p "$work/named"
start_window "a start with -C" -C ../named
saw_chooser=""
named_updated() {
  chooser_open && { saw_chooser=yes; return 0; }
  [ -n "$(find "$work/named" -type f ! -name '.*' -print -quit)" ] # a file of the release, in place
}
press_return "a start with -C"
wait_for "$files_wait" named_updated || fail "a start with -C: no file arrived in the folder it names"
[ -z "$saw_chooser" ] || fail "a start with -C: the window asked for the game folder"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "a start with -C: the working folder was written: $(ls -A "$work/elsewhere")"
close_with_escape "a start with -C"
echo "window test passed; screenshots: $shots/window-before.png, $shots/window-during.png, $shots/window.png, $shots/window-question.png, $shots/window-cancelled.png"
