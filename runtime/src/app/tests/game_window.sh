# Sourced by the game program's window tests.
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
