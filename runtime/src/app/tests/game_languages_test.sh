#!/usr/bin/env bash
# The game's own dialogs in all thirteen menu languages, in the game program
# the launcher builds from the project's kit (run inside scripts/with-display):
# for each language the graphics menu (opened by the fixture game's options
# scene), the Vastrel overlay and the versus menu open over one another, and
# the drawer never draws a character the font atlas lacks. Pictures of the
# overlay and the versus menu in Russian, Japanese, Korean and Chinese go to
# the artifacts folder.
#   game_languages_test.sh TOLVA_INVOKE TOLVA_FIXTURE_XEX TOLVA_FIXTURE_MENUS VERSIONS_FILE ARTIFACTS
set -uo pipefail
invoke=$1
make_xex=$2
fixture_menus=$3
versions=$4
artifacts=$5
source "$(dirname "$0")/game_window.sh"
mkdir -p "$artifacts"
export XDG_DATA_HOME=$work/data HOME=$work/home SDL_AUDIODRIVER=dummy
source "$(dirname "$0")/../../../../kit/tests/kit_game.sh"
"$fixture_menus" "$work/game" || fail "no fixture menus"
use_game_folder "$work/game" "$work/saves" || fail "no launcher settings"
install_kit_game >"$work/build" || fail "the game program was not built: $(cat "$work/build")"

cat >"$work/vastrel.toml" <<'TOML'
signed_in = true
[identity]
gamertag = "Nimbus"
tag = 4827
[[friends]]
id = 7
name = "Orrin"
online = true
[[invitations]]
id = "inv-1"
from_id = 9
from_name = "Brisk"
TOML
# The options scene opens the graphics menu as the game would.
cat >"$work/calls" <<'CALLS'
class Object
class UIScene Object
class UIScene_Options UIScene
function UIScene_Options.Callback_VideoOptions
object options UIScene_Options
body options UIScene_Options.Callback_VideoOptions
CALLS
cat >"$work/run.txt" <<'SCRIPT'
wait 1
online overlay
wait 2
online versus 0
wait 2
SCRIPT

# Menu language values: English, Japanese, German, French, Spanish, Italian,
# Korean, Chinese, Portuguese, Polish, Russian, Czech, Hungarian.
declare -A names=([1]=en [2]=ja [3]=de [4]=fr [5]=es [6]=it [7]=ko [8]=zh [9]=pt [11]=pl [12]=ru [100]=cs [101]=hu)
for code in 1 2 3 4 5 6 7 8 9 11 12 100 101; do
  lang=${names[$code]}
  rm -f "$work/log"
  TOLVA_DEBUG_SCRIPT="$work/run.txt" TOLVA_DEBUG_OUTPUT="$work/run-$lang" \
    "$program" --game_data_root="$work/game" --user_data_root="$work/user" \
    --vastrel_stand_in="$work/vastrel.toml" --fixture_calls="$work/calls" --user_language=$code \
    --log_level=debug 2>"$work/log" &
  pid=$!
  wait_log "[Tolva options] Opening the graphics menu"
  wait_log "Opening the Vastrel overlay"
  if [[ $lang == ru || $lang == ja || $lang == ko || $lang == zh ]]; then
    find_game_window
    sleep 1
    timeout 20 import -window "$win" "$artifacts/languages_overlay_$lang.png" || fail "no overlay picture in $lang"
  fi
  wait_log "Opening the versus online menu (0)"
  if [[ $lang == ru || $lang == ja || $lang == ko || $lang == zh ]]; then
    sleep 1
    timeout 20 import -window "$win" "$artifacts/languages_versus_$lang.png" || fail "no versus picture in $lang"
  fi
  wait_log "[Tolva debug script]" 20
  kill "$pid"; wait "$pid" 2>/dev/null; pid=
  grep -qF "Dialog font:" "$work/log" || fail "no dialog font was made in $lang"
  grep -F "font atlas has no glyph" "$work/log" && fail "a dialog drew characters the font lacks in $lang"
  grep -F "No installed font draws" "$work/log" && fail "the system lacks faces in $lang"
  echo "ok: $lang"
done
for lang in ru ja ko zh; do
  for name in overlay versus; do
    [[ -s "$artifacts/languages_${name}_$lang.png" ]] || fail "empty picture $name in $lang"
  done
done
echo "PASS"
