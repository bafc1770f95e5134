#!/usr/bin/env bash
# The online menus in the test game program's real window (run inside
# scripts/with-display), with the SDK's stand-in Vastrel service: an
# invitation notice accepted with its chord, the overlay opened with its key,
# join by code from the room tab
# (a wrong code, then a right one), a versus search to the match, the
# connection and local co-op menus. Pictures of each go to the artifacts
# folder, once in English and once in German.
set -uo pipefail
game=$1
make_xex=$2
artifacts=$3
source "$(dirname "$0")/game_window.sh"
mkdir -p "$artifacts"

# shot <name>: the window as it is a moment later.
shot() {
  sleep 1
  timeout "$(scaled 20)" import -window "$win" "$artifacts/online_$1_$lang.png" || fail "no picture $1"
}
# keys <key>...: taps, one a frame apart: the drawer keeps a tap down for the
# frame after it, and a tap never lasts into the menus' key repeat.
keys() {
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.35
  done
}
# The overlay was opened twice: by its key, then by the pad's chord.
overlay_opened_twice() { (( $(grep -cF "Opening the Vastrel overlay" "$work/log") >= 2 )); }

cat >"$work/vastrel.toml" <<'TOML'
signed_in = true
[identity]
gamertag = "Nimbus"
tag = 4827
[[friends]]
id = 7
name = "Orrin"
online = true
playing = true
joinable = true
title_id = 0x4D5307E6
[[friends]]
id = 8
name = "Quill"
last_seen = "2026-12-30T10:00:00Z"
[[invitations]]
id = "inv-1"
from_id = 9
from_name = "Brisk"
[[invitations]]
id = "inv-2"
from_id = 10
from_name = "Tamsin"
[[notices]]
after = 1.0
kind = "invitation"
id = "inv-1"
from_id = 9
from_name = "Brisk"
[rooms]
codes = ["K7M2P9QX"]
[search]
seconds = 4
phase = "host"
mode = "playlist:11"
players = ["Nimbus#4827", "Orrin#77", "Brisk#12", "Tamsin#5", "Wren#400", "Vale#9"]
TOML

# The game's menu openers, as the script hooks' handlers would open them;
# the keys come from the shell, the last chord (Back with the right shoulder,
# which opens the overlay) from the scripted pad, which the stand-in game
# reads as a game reads its pad.
cat >"$work/run.txt" <<'SCRIPT'
wait 45
online versus 0
wait 16
online connection
wait 5
online local_coop
wait 5
pad back rb hold=0.4
wait 5
SCRIPT

for lang in en de; do
  code=1
  [[ $lang == de ]] && code=3
  rm -f "$work/log"
  TOLVA_DEBUG_SCRIPT="$work/run.txt" TOLVA_DEBUG_OUTPUT="$work/run-$lang" \
    "$game" --game_data_root="$work/game" --user_data_root="$work/user" --gpu_plugin=null \
    --vastrel_stand_in="$work/vastrel.toml" --user_language=$code --log_level=debug 2>"$work/log" &
  pid=$!
  wait_log "Fixture module running"
  find_game_window
  timeout "$(scaled 10)" xdotool windowactivate --sync "$win" >/dev/null 2>&1 ||
    timeout "$(scaled 10)" xdotool windowfocus --sync "$win"

  # The invitation's card, then the chord that accepts it.
  wait_log "[Tolva online] Notice shown: "
  shot notice
  # Shift held, as a player holds it, while the overlay key goes down.
  xdotool keydown shift; sleep 0.4; xdotool key F1; sleep 0.4; xdotool keyup shift
  wait_log "Accepting the invitation shown"
  wait_log "Vastrel stand-in: AcceptInvitation(inv-1)"
  sleep 2.5

  # The overlay key opens the overlay; it shows the friends.
  keys F1
  wait_log "Opening the Vastrel overlay"
  shot overlay
  keys Tab
  shot invitations
  # The room tab's primary action closes the overlay and opens join by code.
  keys Tab Return
  wait_log "Opening the join-by-code menu"
  keys A B C D 1 2 3 4 Return
  wait_log "Vastrel stand-in: JoinGame(ABCD1234)"
  shot join_wrong_code
  keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace K 7 M 2 P 9 Q X Return
  wait_log "Vastrel stand-in: JoinGame(K7M2P9QX)"

  # The versus search runs four seconds to a match this player hosts.
  wait_log "Opening the versus online menu (0)" 60
  shot versus
  keys Return
  wait_log "Vastrel stand-in: Matchmake(versus)"
  sleep 1.5
  shot versus_searching
  wait_log "Vastrel stand-in: SetSearchModes()" 10
  shot versus_ready

  wait_log "Opening the connection menu" 30
  shot connection
  keys Escape
  wait_log "Opening the local co-op menu" 20
  shot local_coop
  keys Escape

  # The pad's chord opens the overlay a second time; Escape closes it.
  within 20 overlay_opened_twice || fail "the pad's chord did not open the overlay"
  shot overlay_chord
  keys Escape

  wait_log "[Tolva debug script]" 20
  xdotool key --clearmodifiers alt+F4
  wait_end "the close"
  grep -qF "Vastrel stand-in: SetSearchModes(playlist:11,playlist:15,playlist:13)" "$work/log" ||
    fail "the search did not ask for the marked modes"
  for name in notice overlay invitations join_wrong_code versus versus_searching versus_ready connection local_coop overlay_chord; do
    [[ -s "$artifacts/online_${name}_$lang.png" ]] || fail "no picture $name in $lang"
  done
done
echo "PASS"
