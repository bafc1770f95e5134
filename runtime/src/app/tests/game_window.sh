# Sourced by the game program's window tests once they have set game and
# make_xex: a work folder of the test's own with the fixture image in it
# (removed at exit, the game ended first if it still runs as $pid), fail,
# wait_log, wait_end and find_game_window. Limits scale with TOLVA_TEST_TIME_SCALE.
source "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/test-deadline.sh"
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$make_xex" "$work/game" || { echo "FAIL: no fixture image"; exit 1; }

# fail <text>: ends the test with the text, the game's log and, while the
# game still runs, where each of its threads is (a stall shows there).
fail() {
  echo "FAIL: $*"
  echo "--- log"
  cat "$work/log" 2>/dev/null
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && command -v gdb >/dev/null; then
    echo "--- threads of the running game"
    timeout "$(scaled 60)" gdb -batch -nx -p "$pid" -ex "thread apply all bt" 2>/dev/null | grep -E '^(Thread|#)'
  fi
  exit 1
}
# wait_log <text> [seconds]: waits (60 s unless told, scaled) for a log line containing the text.
wait_log() {
  within "${2:-60}" grep -qF -- "$1" "$work/log" || fail "no log line '$1' (the log's last line above)"
}
# wait_end <what>: waits for the game of $pid to end and sets status to its exit status.
wait_end() {
  within 20 ended "$pid" || fail "still running after $1"
  wait "$pid"; status=$?; pid=
}

# find_game_window: sets win to the game's live window, or fails.
# Polled, not xdotool's --sync, which dies on a window that goes away while it
# looks (BadWindow); SDL may make the window again for its renderer, so a
# window that is gone by the time its name is read is skipped.
game_window() {
  local w
  for w in $(timeout 5 xdotool search --name '^tolva \[rexglue' 2>/dev/null); do
    timeout 5 xdotool getwindowname "$w" >/dev/null 2>&1 && { win=$w; return 0; }
  done
  return 1
}
find_game_window() {
  win=
  within 20 game_window || fail "no window"
}
