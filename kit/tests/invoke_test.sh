#!/usr/bin/env bash
# The road of Play through the launcher's own command table (tolva-invoke):
# the status asks for a build, install_runtime builds the fixture game with
# the project's kit and sends progress, the status becomes installed, and
# launch_game starts the program, whose output reaches the caller and which
# takes the launcher's Vastrel address from it;
# get_achievements has the program export the game's achievements.
#   invoke_test.sh TOLVA_INVOKE TOLVA_FIXTURE_XEX VERSIONS_FILE
set -uo pipefail
invoke=$1
make_xex=$2
versions=$3
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
# The default saves folder lies in the home folder: a home of the test's own.
export HOME=$XDG_DATA_HOME/home
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TOLVA_STANDIN_MODULE=exit
# The game must learn the address from the launcher, not from the environment.
unset VASTREL_API_URL
game=$XDG_DATA_HOME/game
# The fixture game with title data, so that its achievements can be read.
"$make_xex" "$game" --achievements || { echo "FAIL: no fixture game"; exit 1; }

source "$(dirname "$0")/kit_game.sh"

failed=0
expect() {  # expect <text> <output>
  if ! grep -qF -- "$1" <<<"$2"; then echo "FAIL: wanted $1 in:"; echo "$2"; failed=1; fi
}

use_game_folder "$game" "$XDG_DATA_HOME/saves" || { echo "FAIL: save_settings"; exit 1; }

out=$(kit_call get_runtime_status)
expect '"installed":false' "$out"
expect '"source":"kit","updateKind":"build"' "$out"

out=$(kit_call --timeout "$(scaled 240)" install_runtime)
expect '"event":"runtime-build-progress"' "$out"
expect '"payload":{"phase":"compiling","done":' "$out"
expect '"phase":"installing"' "$out"
expect '{"ok":true,"value":{"installed":true,"buildFound":true,"updateAvailable":false' "$out"

out=$(kit_call get_runtime_status)
expect '"installed":true' "$out"
expect '"updateKind":null' "$out"

# The SDK layer's stand-in runtime offers only its "null" graphics plugin.
sed -i 's/^gpu_plugin = .*/gpu_plugin = "null"/' "$data/runtime/tolva.toml"
out=$(kit_call --until game-exit launch_game '{"offline":true}')
expect '{"ok":true,"value":null}' "$out"
expect 'Stand-in module running (title 4D5307E6)' "$out"
expect 'Vastrel service at https://vastrel.dunmere3tolva.com' "$out"
expect '"event":"game-exit","payload":{"code":0,"success":true}' "$out"

# Hand edits the game does not take: each is said once in its log, with the
# file, the line, the key and what is used instead; the file stays as it is.
config=$data/runtime/tolva.toml
printf 'fulscreen = false\nuser_name = true\nbind_kitobj058 = "NotAKey"\n' >>"$config"
edited=$(sha256sum "$config")
out=$(kit_call --until game-exit launch_game '{"offline":true}')
expect '"event":"game-exit","payload":{"code":0,"success":true}' "$out"
log=$(ls -t "$data"/runtime/logs/tolva_*.log | head -1)
lines=$(wc -l <"$config")
for want in "line $((lines - 2)): there is no option fulscreen; it is not used" \
            "line $((lines - 1)): flag user_name takes text, not the switch true; it keeps its value" \
            "line $lines: flag bind_kitobj058 names no key: \"NotAKey\"; it keeps its value \"F8\""; do
  [[ $(grep -cF -- "Config $config $want" "$log") -eq 1 ]] || { echo "FAIL: not once in the log: $want"; cat "$log"; failed=1; }
done
[[ $(sha256sum "$config") == "$edited" ]] || { echo "FAIL: the game changed the edited file"; failed=1; }

# A launcher file broken by hand: the answer names it and its line, and it stays.
printf 'ui_language = "fr"\naccount = \n' >"$data/launcher.toml"
out=$(kit_call load_settings)
expect "\"launcherFileProblem\":\"$data/launcher.toml line 2: " "$out"
[[ $(cat "$data/launcher.toml") == $'ui_language = "fr"\naccount = ' ]] || { echo "FAIL: the launcher file changed"; failed=1; }
rm "$data/launcher.toml"

# The achievements page: the installed program exports the title's data once
# into the cache, and the saves folder's unlock file marks what is unlocked.
saves=$(kit_call load_settings | python3 -c "import json, sys; print(json.loads(sys.stdin.read())['value']['savesFolder'])")
mkdir -p "$saves/achievements"
printf '[unlocked]\n1 = { filetime = 116444736000010000 }\n' >"$saves/achievements/4D5307E6.toml"
for round in first cached; do
  out=$(kit_call get_achievements "{\"gameFolder\":\"$game\",\"gameLanguage\":\"DEU\",\"uiLocale\":\"en\"}")
  expect '{"ok":true,"value":{"status":"ok","achievements":[{"id":1,"name":"Erstes Blut","description":"Win a fight","gamerscore":20,"hidden":false,"unlocked":true,"unlockedAt":1,"icon":"data:image/png;base64,iVBORw0KGgo="},{"id":2,"name":null,"description":null,"gamerscore":null,"hidden":true,"unlocked":false,"unlockedAt":null,"icon":null}],"unlockedCount":1,"earnedGamerscore":20,"totalGamerscore":50,"completedAt":null}}' "$out"
done
[[ -f $data/achievements/titled/achievements.json && ! -e $data/achievements/titled.tmp ]] ||
  { echo "FAIL: no cached export"; ls -R "$data/achievements"; failed=1; }

[[ $failed -eq 0 ]] && echo ok
exit $failed
