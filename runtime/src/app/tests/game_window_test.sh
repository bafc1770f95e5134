#!/usr/bin/env bash
# The test game program in a real X window (run inside scripts/with-display):
# the window title and class, F3 toggling the debug overlay and the other overlays'
# keys, closing the window ending the program with status 0, the message
# box of a missing game folder, and SIGTERM ending the program and the process
# of its box while its box of a failed load waits.
set -uo pipefail
game=$1
make_xex=$2
source "$(dirname "$0")/game_window.sh"

title='tolva [rexglue-v0.10.0-RelWithDebInfo]'
"$game" --game_data_root="$work/game" --user_data_root="$work/user" --gpu_plugin=null \
  --log_level=debug 2>"$work/log" &
pid=$!
wait_log "Fixture module running"
find_game_window
[[ $(xdotool getwindowname "$win") == "$title" ]] || fail "title is '$(xdotool getwindowname "$win")'"
# The window's class is the program's identity, as its desktop entry's StartupWMClass names it.
class=$(xprop -id "$win" WM_CLASS)
[[ $class == 'WM_CLASS(STRING) = "com.dunmere3tolva.game", "com.dunmere3tolva.game"' ]] || fail "class is '$class'"

timeout 10 xdotool windowactivate --sync "$win" >/dev/null 2>&1 || timeout 10 xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers F3
wait_log "Debug overlay shown"
xdotool key --clearmodifiers F3
wait_log "Debug overlay hidden"
# The other overlays: console, settings, and achievements (the runtime exists by now).
xdotool key --clearmodifiers grave
wait_log "Console overlay shown"
xdotool key --clearmodifiers F4
wait_log "Settings overlay shown"
xdotool key --clearmodifiers F7
wait_log "Achievements overlay shown"

# The window manager's close (WM_DELETE_WINDOW), as the title bar's button sends it.
xdotool key --clearmodifiers alt+F4
wait_end "the close"
[[ $status -eq 0 ]] || fail "status $status after closing the window"
grep -qF "Window closing, shutting down..." "$work/log" || fail "no closing line"
grep -qF "Title terminated; hard-exiting process." "$work/log" || fail "no hard-exit line"

# find_box: sets box to the program's message box, or fails. SDL's box
# carries no class, which xdotool's search skips; xwininfo sees it.
message_box() {
  box=$(xwininfo -root -tree | awk '$2 == "\"tolva\":" {print $1; exit}')
  [[ -n $box ]]
}
find_box() {
  within 20 message_box || fail "no message box"
}

# Without a game folder: the error shows in a message box; Return dismisses it.
"$game" --user_data_root="$work/user" --gpu_plugin=null 2>"$work/log" &
pid=$!
find_box
timeout 10 xdotool windowactivate --sync "$box" >/dev/null 2>&1 || timeout 10 xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
wait_end "the message box"
[[ $status -eq 1 ]] || fail "status $status without a game folder"
grep -qF -- "--game_data_root was not provided." "$work/log" || fail "no message"

# A game folder the runtime cannot load: its box waits for a click, and
# SIGTERM (as the launcher's stop sends it) still ends the program.
touch "$work/disc.iso"
"$game" --game_data_root="$work/disc.iso" --user_data_root="$work/user" --gpu_plugin=null 2>"$work/log" &
pid=$!
find_box
grep -qF "Failed to load XEX (game:\\default.xex)" "$work/log" || fail "no load failure"
kill -TERM "$pid"
wait_end "SIGTERM with the box open"
[[ $status -eq 143 ]] || fail "status $status after SIGTERM with the box open"
# SDL draws the box in a child process: it goes with the program.
box_gone() { ! pgrep -f -- "--game_data_root=$work/disc.iso" >/dev/null; }
within 20 box_gone || fail "the message box's process outlives the program: $(pgrep -af -- "--game_data_root=$work/disc.iso")"
echo "ok"
