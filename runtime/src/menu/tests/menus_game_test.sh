#!/usr/bin/env bash
# The graphics and controls menus in the game program the launcher builds
# from the project's kit, in a real window (run inside scripts/with-display),
# opened by the fixture game's scripted calls as the patched options scene
# would open them:
#   1. the graphics menu: the render resolution and the upscaling preset are
#      changed with the keyboard; tolva.toml holds them (read back with a TOML
#      parser), and the next start applies them (its log says so);
#   2. the keyboard and mouse menu: an action is bound to K; the key then
#      presses that action's button for the game;
#   3. the controller menu, driven by the scripted pad: X and A are exchanged
#      in the custom layout; X then presses A for the game;
#   4. the graphics menu's Defaults: tolva.toml gets tolva.default.toml's values.
# Pictures of both menus in English and German go to the test artifacts.
#   menus_game_test.sh TOLVA_INVOKE TOLVA_FIXTURE_XEX TOLVA_FIXTURE_MENUS VERSIONS_FILE ARTIFACTS
set -uo pipefail
invoke=$1
make_xex=$2
fixture_menus=$3
versions=$4
artifacts=$5
source "$(dirname "$0")/../../../../scripts/test-deadline.sh"
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$XDG_DATA_HOME"' EXIT
export HOME=$XDG_DATA_HOME/home
export SDL_AUDIODRIVER=dummy
game=$XDG_DATA_HOME/game
work=$XDG_DATA_HOME/work
mkdir -p "$work" "$artifacts"

fail() {
  echo "FAIL: $*"
  echo "--- log"
  tail -n 60 "$work/log" 2>/dev/null
  exit 1
}
source "$(dirname "$0")/../../../../kit/tests/kit_game.sh"

"$make_xex" "$game" || fail "no fixture game"
"$fixture_menus" "$game" || fail "no fixture menus"
use_game_folder "$game" "$XDG_DATA_HOME/saves" || fail "save_settings"
install_kit_game >"$work/build" || fail "install_runtime: $(cat "$work/build")"
# The settings file kept by a dotfile manager: a link into the player's own folder, which stays a link.
mkdir -p "$XDG_DATA_HOME/dotfiles"
mv "$config" "$XDG_DATA_HOME/dotfiles/tolva.toml"
ln -s "$XDG_DATA_HOME/dotfiles/tolva.toml" "$config"

# The options scene of the fixture game; `open` is the call that opens a menu.
calls() {
  cat <<EOF
class Object
class UIScene Object
class UIScene_Options UIScene
function UIScene_Options.Callback_VideoOptions
function UIScene_Options.Callback_ResetTutorials
function UIScene_Options.Callback_ViewController
object options UIScene_Options
# The scene's category byte: 8 is the keyboard and mouse page.
set options+0x404 0x08000000
$1
EOF
}

# wait_log <text>: up to 30 s (scaled) for a log line holding the text.
wait_log() {
  within 30 grep -qF -- "$1" "$work/log" || fail "no log line '$1'"
}

# start <language> <menu call> [env...]: the program, in a window of its own.
start() {
  local language=$1 open=$2
  shift 2
  calls "$open" >"$work/calls"
  env "$@" "$program" --game_data_root="$game" --user_data_root="$XDG_DATA_HOME/user" \
    --fixture_calls="$work/calls" --user_language="$language" --log_level=debug 2>"$work/log" &
  pid=$!
}

# Gives the program's window the keyboard. Windows come and go while it
# starts: it searches until one stays.
game_window() {
  win=$(xdotool search --onlyvisible --name '^tolva' 2>/dev/null | head -n 1)
  [[ -n $win ]] && xwininfo -id "$win" >/dev/null 2>&1
}
focus() {
  local win=
  within 30 game_window || fail "no window"
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
}

# SIGTERM ends the game; every change was written when it was made.
stop() {
  kill "$pid" 2>/dev/null
  within 10 ended "$pid"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

# Taps, one a frame or more apart: a frame sees a tap shorter than itself,
# and a key held long would repeat.
key() {
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.5
  done
}

# The whole screen: the game fills it, and its window may have been made anew since start.
shot() {
  sleep 0.5  # past the fade-in
  timeout 20 import -window root "$artifacts/$1.png" 2>"$work/import.log" || fail "no picture $1: $(cat "$work/import.log")"
}

# 1. The graphics menu, in English: down to Render resolution (calibration,
# full screen, preset, resolution), one step right; up to the preset, one
# step right; leave.
start 1 "body options UIScene_Options.Callback_VideoOptions"
wait_log "[Tolva options] Opening the graphics menu"
focus
sleep 1
key Down Down Down Right
wait_log "[Tolva options] render_resolution = 1280x720"
key Up Right
wait_log "[Tolva options] upscaling_preset = native"
shot game_graphics_menu_en
key Escape
stop
[[ -L $config && $(readlink "$config") == "$XDG_DATA_HOME/dotfiles/tolva.toml" ]] || fail "tolva.toml is no longer the link"
grep -q '^render_resolution = .1280x720' "$XDG_DATA_HOME/dotfiles/tolva.toml" ||
  fail "the link's file: $(cat "$XDG_DATA_HOME/dotfiles/tolva.toml")"
python3 - "$config" <<'EOF' || fail "tolva.toml: $(cat "$config")"
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    settings = tomllib.load(f)
assert settings["render_resolution"] == "1280x720", settings
assert settings["upscaling_preset"] == "native", settings
EOF
# The next start applies them before the renderer starts, and the menu shows them.
start 3 "body options UIScene_Options.Callback_VideoOptions"
wait_log "[Tolva options] Upscaling preset native for a"
wait_log "[Tolva options] Render resolution "
wait_log "[Tolva options] Opening the graphics menu"
shot game_graphics_menu_de
stop

# 2. The keyboard and mouse menu, in German: Take Cover (row 4) gets K in its
# first slot; after the menu K presses A for the game.
start 3 "body options UIScene_Options.Callback_ResetTutorials" TOLVA_RECORD_PAD="$work/keys.rec"
wait_log "[Tolva options] Opening the keyboard and mouse controls menu"
focus
sleep 1
key Down Down Down Down Return
sleep 0.5
key k
wait_log '[Tolva controls] keybind_a = K'
shot game_controls_menu_de
key Escape
sleep 1
# A press as a player makes it: the game reads the pad once a frame.
xdotool keydown k
sleep 0.3
xdotool keyup k
sleep 1
stop
grep -qx 'keybind_a = "K"' "$config" || fail "keybind_a in tolva.toml: $(cat "$config")"
# The game's own Start press as it starts is no press of the player's.
grep -qE '^[0-9.]+:a,$' "$work/keys.rec" || fail "K did not press A: '$(cat "$work/keys.rec")'"

# 3. The controller menu, in English, by the scripted pad: the custom layout
# (RB twice), to the A row (right, five times down), capture X, leave; then X
# presses A for the game.
cat >"$work/pad.script" <<'EOF'
wait 6
pad rb
wait 0.5
pad rb
wait 0.5
pad right
wait 0.5
pad down
wait 0.4
pad down
wait 0.4
pad down
wait 0.4
pad down
wait 0.4
pad down
wait 0.5
pad a
wait 0.5
pad x
wait 2
pad b
wait 1.5
pad x
wait 1
EOF
start 1 "body options UIScene_Options.Callback_ViewController" TOLVA_DEBUG_SCRIPT="$work/pad.script" \
  TOLVA_RECORD_PAD="$work/pad.rec"
wait_log "[Tolva options] Opening the controller controls menu"
wait_log "[Tolva controls] pad_custom = true"
wait_log "[Tolva controls] pad_remap = X,B,A,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right"
shot game_controller_menu_en
within 10 grep -q ':a,' "$work/pad.rec" 2>/dev/null
stop
grep -qx 'pad_custom = true' "$config" || fail "pad_custom in tolva.toml: $(cat "$config")"
grep -qx 'pad_remap = "X,B,A,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right"' "$config" ||
  fail "pad_remap in tolva.toml: $(cat "$config")"
# The menu kept the pad from the game; after it, the X press reaches the game as A.
grep -qE '^[0-9.]+:a,$' "$work/pad.rec" || fail "X did not press A: '$(cat "$work/pad.rec")'"

# 4. The graphics menu's Defaults (R twice): every Video setting takes the
# value of tolva.default.toml, installed beside the program, and a windowed
# player gets a new player's full screen, as the launcher shows it.
defaults=$(dirname "$program")/tolva.default.toml
[[ -f $defaults ]] || fail "no tolva.default.toml beside the program"
sed -i 's/^fullscreen = .*/fullscreen = false/' "$config"
start 1 "body options UIScene_Options.Callback_VideoOptions"
wait_log "[Tolva options] Opening the graphics menu"
focus
sleep 1
key r r
wait_log "[Tolva options] fullscreen reset to true"
wait_log "[Tolva options] render_resolution reset to auto"
key Escape
stop
grep -oE '\[Tolva options\] [a-z_]+ reset to' "$work/log" | awk '{print $3}' >"$work/reset"
python3 - "$config" "$defaults" "$work/reset" <<'EOF' || fail "Defaults: $(cat "$config")"
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    settings = tomllib.load(f)
with open(sys.argv[2], "rb") as f:
    defaults = tomllib.load(f)
names = open(sys.argv[3]).read().split()
assert len(names) >= 10, names
# As a flag takes the value: 0 and "0" set the same text.
def flag(value):
    if isinstance(value, bool):
        return str(value).lower()
    try:
        return float(value)
    except ValueError:
        return value
for name in names:
    assert flag(settings[name]) == flag(defaults[name]), (name, settings[name], defaults[name])
assert settings["fullscreen"] is True and defaults["fullscreen"] is True, settings
EOF
echo ok
