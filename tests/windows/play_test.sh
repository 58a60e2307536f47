#!/usr/bin/env bash
# Play in the Windows program under wine: with the game beside it, Play starts it with
# the modification selected (the system's WinExec) and the updater ends with status 0.
# Run inside with_display.sh. Usage: play_test.sh QUORVUPDATER_EXE FAKE_GAME_EXE
set -uo pipefail
program=$(realpath "$1")
game=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-play-XXXXXX")
trap 'kill ${APP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/stderr" 2>/dev/null; exit 1; }
wait_for() { # SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$deadline" ] || return 1; sleep 0.1; done
}
cp "$game" "$work/Hovra.exe"
cd "$work"
wine "$program" > "$work/stdout" 2> "$work/stderr" &
APP_PID=$!
find_window() { window=$(xdotool search --onlyvisible --name '^Quorv Updater$' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 60 find_window || fail "no window within 60 s"
xdotool windowfocus --sync "$window" 2>/dev/null || true
# The tab order of the resource script: Update, Exit, the list, Play.
xdotool key Tab Tab Tab Return || fail "could not press the keys"
started() { grep -q 'quorv]' launched.txt 2>/dev/null; }
wait_for 30 started || fail "the game was not started within 30 s"
[ "$(tail -n +2 launched.txt)" = "$(printf '[+set]\n[fs_game]\n[quorv]')" ] || fail "the game got '$(cat launched.txt)'"
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
wait_for 20 ended || fail "the updater did not end after Play"
wait "$APP_PID"
status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "exit status $status after Play"
echo "play test passed"
