# Sourced by the tests of the game program that the launcher builds from the
# project's kit, once they have set invoke (tolva-invoke) and versions (the
# registry file) and given the test a data home of its own (XDG_DATA_HOME).
# kit_call runs one of the launcher's commands; use_game_folder saves the
# launcher's settings for a game folder; install_kit_game builds and installs
# the game program (program, its settings file config), to draw with the SDK
# layer's "null" plugin.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/test-deadline.sh"
data=$XDG_DATA_HOME/com.dunmere3tolva.launcher
kit_call() { "$invoke" --versions "$versions" "$@"; }

# use_game_folder <game folder> <saves folder>
use_game_folder() {
  local settings
  settings=$(kit_call load_settings | python3 -c "
import json, sys
v = json.loads(sys.stdin.read())['value']
v['gameFolder'] = sys.argv[1]
v['savesFolder'] = sys.argv[2]
print(json.dumps({'settings': v}))" "$1" "$2")
  kit_call save_settings "$settings" >/dev/null
}

# install_kit_game: the build's output on failure, status 1.
install_kit_game() {
  local out
  out=$(kit_call --timeout "$(scaled 240)" install_runtime)
  grep -qF '"installed":true' <<<"$out" || { echo "$out"; return 1; }
  program=$data/runtime/tolva
  config=$data/runtime/tolva.toml
  # The SDK layer's stand-in runtime draws with its "null" plugin only.
  sed -i 's/^gpu_plugin = .*/gpu_plugin = "null"/' "$config"
}
