# Sourced by the game program's window tests once they have set game and
# make_xex: a work folder of the test's own with the fixture image in it
# (removed at exit, the game ended first if it still runs as $pid), fail,
# wait_log and find_game_window.
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$make_xex" "$work/game" || { echo "FAIL: no fixture image"; exit 1; }

# fail <text>: ends the test with the text and the game's log.
fail() { echo "FAIL: $*"; echo "--- log"; cat "$work/log" 2>/dev/null; exit 1; }
# wait_log <text> [seconds]: waits (20 s unless told) for a log line containing the text.
wait_log() {
  for _ in $(seq $((${2:-20} * 10))); do grep -qF -- "$1" "$work/log" && return 0; sleep 0.1; done
  fail "no log line '$1'"
}

# find_game_window: sets win to the game's live window, or fails.
# Polled, not xdotool's --sync, which dies on a window that goes away while it
# looks (BadWindow); SDL may make the window again for its renderer, so a
# window that is gone by the time its name is read is skipped.
find_game_window() {
  win=
  for _ in $(seq 200); do
    for w in $(timeout 5 xdotool search --name '^tolva \[rexglue' 2>/dev/null); do
      timeout 5 xdotool getwindowname "$w" >/dev/null 2>&1 && { win=$w; return 0; }
    done
    sleep 0.1
  done
  fail "no window"
}
