#!/usr/bin/env bash
# The test game program on SDL's dummy video driver: the module runs to its
# end and the program exits with the loop's status; start-up failures give
# their message and status 1; SIGTERM ends a running game with status 0.
set -uo pipefail
game=$1
make_xex=$2
invoke=$3
source "$(dirname "$0")/../../../../scripts/test-deadline.sh"
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$make_xex" "$work/game" || { echo "FAIL: no fixture image"; exit 1; }
mkdir -p "$work/empty"
touch "$work/disc.iso"

failed=0
# expect <status> <log text> <args...>
expect() {
  local want=$1 text=$2
  shift 2
  timeout "$(scaled 30)" "$game" --user_data_root="$work/user" "$@" 2>"$work/log"
  local status=$?
  if [[ $status -ne $want ]] || ! grep -qF -- "$text" "$work/log"; then
    echo "FAIL: $* -> status $status (want $want), log:"; cat "$work/log"; failed=1
  fi
}

TOLVA_FIXTURE_MODULE=exit expect 0 "Execution complete" --game_data_root="$work/game" --gpu_plugin=null
TOLVA_FIXTURE_MODULE=exit expect 0 "Execution complete" --game_data_root="$work/game"
expect 1 "--game_data_root was not provided." --gpu_plugin=null
expect 1 "--game_data_root does not exist: $work/missing" --game_data_root="$work/missing"
expect 1 "Entrypoint XEX not found: $work/empty/default.xex" --game_data_root="$work/empty"
# A disc image skips the file check; the stand-in runtime cannot read one.
expect 1 "Failed to load XEX (game:\\default.xex): C000000F" --game_data_root="$work/disc.iso"
expect 1 "Failed to load GPU plugin 'd3d12'. See log for details." --game_data_root="$work/game" --gpu_plugin=d3d12

# The launcher's achievement export: files and one result line, no game.
"$make_xex" "$work/titled" --achievements || { echo "FAIL: no fixture image"; exit 1; }
out=$(timeout "$(scaled 30)" "$game" --user_data_root="$work/user" --game_data_root="$work/titled" \
        --export_achievements="$work/export" 2>"$work/log")
status=$?
want='{"titleId":"4D5307E6","languages":["en","de"],"achievements":[{"id":1,"gamerscore":20,"flags":8,"imageId":32768,"label":{"en":"First Blood","de":"Erstes Blut"},"description":{"en":"Win a fight","de":""},"unachieved":{"en":"Fight","de":""}},{"id":2,"gamerscore":30,"flags":0,"imageId":0,"label":{"en":"Secret","de":""},"description":{"en":"Found it","de":""},"unachieved":{"en":"?","de":""}}]}'
if [[ $status -ne 0 || "$out" != '{"achievements":2}' || "$(cat "$work/export/achievements.json")" != "$want" ]] ||
   [[ ! -s "$work/export/icons/32768.png" ]]; then
  echo "FAIL: export -> status $status, output $out, log:"; cat "$work/log"; failed=1
fi
out=$(timeout "$(scaled 30)" "$game" --user_data_root="$work/user" --game_data_root="$work/game" \
        --export_achievements="$work/export2" 2>"$work/log")
status=$?
if [[ $status -ne 1 || "$out" != '{"error":"default.xex has no achievement data"}' ]]; then
  echo "FAIL: export without data -> status $status, output $out, log:"; cat "$work/log"; failed=1
fi

# SIGTERM (the launcher stopping the game) closes the window like its close button.
"$game" --user_data_root="$work/user" --game_data_root="$work/game" --gpu_plugin=null 2>"$work/log" &
pid=$!
within 20 grep -qF "Fixture module running" "$work/log"
kill -TERM "$pid"
within 20 ended "$pid" || { echo "FAIL: still running 20 s after SIGTERM"; kill -KILL "$pid"; failed=1; }
wait "$pid"; status=$?; pid=
if [[ $status -ne 0 ]] || ! grep -qF "Window closing, shutting down..." "$work/log"; then
  echo "FAIL: SIGTERM -> status $status, log:"; cat "$work/log"; failed=1
fi
# A debug script runs alongside the game with the runtime's commands, and the
# program still ends on SIGTERM.
printf 'memtrace on\npad a hold=0.05\nwait 0.1\n' >"$work/e2e.txt"
TOLVA_DEBUG_SCRIPT="$work/e2e.txt" TOLVA_DEBUG_OUTPUT="$work/e2e-out" \
  "$game" --user_data_root="$work/user" --game_data_root="$work/game" --gpu_plugin=null 2>"$work/log" &
pid=$!
within 20 grep -qF "Debug script e2e: " "$work/log"
kill -TERM "$pid"
within 20 ended "$pid" || { echo "FAIL: still running 20 s after SIGTERM"; kill -KILL "$pid"; failed=1; }
wait "$pid"; status=$?; pid=
if [[ $status -ne 0 ]] || ! grep -qF "Debug script e2e: passed (3 lines)" "$work/log" ||
   [[ ! -f "$work/e2e-out/results.jsonl" ]]; then
  echo "FAIL: debug script -> status $status, log:"; cat "$work/log"; failed=1
fi
# A shader precompile run (the launcher's Prepare shaders): the guest is held,
# the progress lines go to standard output, and the program closes by itself.
# The null plugin queues nothing, so the run ends after its 8 s of waiting.
timeout "$(scaled 40)" "$game" --user_data_root="$work/user" --game_data_root="$work/game" --gpu_plugin=null \
  --kitobj046_only=true --fullscreen=false >"$work/out" 2>"$work/log"
status=$?
if [[ $status -ne 0 ]] || [[ "$(cat "$work/out")" != $'TOLVA_SHADERS 0 0\nTOLVA_SHADERS_DONE 0' ]] ||
   ! grep -qF "[Tolva shaders] 0 pipelines prepared" "$work/log"; then
  echo "FAIL: precompile run -> status $status, output:"; cat "$work/out"; echo "log:"; cat "$work/log"; failed=1
fi

# Started without the launcher and without options, as its desktop entry
# starts it: the folders come from the settings file beside the program,
# where the launcher writes the game folder. Without a saves folder there it
# says in one line where to start it.
mkdir -p "$work/runtime"
cp "$game" "$work/runtime/tolva"
bare() { (cd "$work" && env -u TOLVA_LAUNCHER TOLVA_FIXTURE_MODULE=exit timeout "$(scaled 30)" "$work/runtime/tolva" >"$work/out" 2>"$work/log"); }
printf 'game_data_root = "%s"\n' "$work/game" >"$work/runtime/tolva.toml"
bare; status=$?
if [[ $status -ne 1 ]] || [[ "$(cat "$work/out" "$work/log" | grep -c 'started from the Tolva launcher')" -ne 1 ]] ||
   ! grep -qxF "Dunmere 3 is started from the Tolva launcher: the saves folder is not known yet." "$work/log"; then
  echo "FAIL: bare start without a saves folder -> status $status, log:"; cat "$work/log"; failed=1
fi
printf 'game_data_root = "%s"\nuser_data_root = "%s"\n' "$work/game" "$work/user" >"$work/runtime/tolva.toml"
bare; status=$?
if [[ $status -ne 0 ]] || ! grep -qF "Execution complete" "$work/log"; then
  echo "FAIL: bare start with the file's folders -> status $status, log:"; cat "$work/log"; failed=1
fi
# The launcher's own options still win over the file's.
(cd "$work" && TOLVA_FIXTURE_MODULE=exit timeout "$(scaled 30)" "$work/runtime/tolva" --game_data_root="$work/missing" \
   >"$work/out" 2>"$work/log"); status=$?
if [[ $status -ne 1 ]] || ! grep -qF -- "--game_data_root does not exist: $work/missing" "$work/log"; then
  echo "FAIL: an option over the file -> status $status, log:"; cat "$work/log"; failed=1
fi

# Both halves: a launch through the launcher names its folders in the file
# beside the program, and the program started bare then plays with them.
(
  export XDG_DATA_HOME="$work/xdg" HOME="$work/home"
  runtime="$XDG_DATA_HOME/com.dunmere3tolva.launcher/runtime"
  saves="$HOME/Documents/Games Saves/Dunmere3-Tolva"
  mkdir -p "$runtime" "$HOME" && cp "$game" "$runtime/tolva"
  record=$("$invoke" load_settings | python3 -c 'import json,sys; v=json.load(sys.stdin)["value"]; v["gameFolder"]=sys.argv[1]; print(json.dumps({"settings": v}))' "$work/game")
  "$invoke" save_settings "$record" >/dev/null || { echo "FAIL: save_settings"; exit 1; }
  # The stand-in runtime draws with no plugin here; the game's log says its folders.
  sed -i 's/^gpu_plugin = .*/gpu_plugin = "null"\nlog_level = "debug"/' "$runtime/tolva.toml"
  TOLVA_FIXTURE_MODULE=exit "$invoke" launch_game '{}' --until game-exit >"$work/out" 2>"$work/log"
  grep -qF '{"event":"game-exit","payload":{"code":0,"success":true}}' "$work/out" ||
    { echo "FAIL: launch through the launcher:"; cat "$work/out" "$work/log"; exit 1; }
  grep -qxF "user_data_root = \"$saves\"" "$runtime/tolva.toml" ||
    { echo "FAIL: no saves folder in the file:"; cat "$runtime/tolva.toml"; exit 1; }
  (cd "$work" && env -u TOLVA_LAUNCHER TOLVA_FIXTURE_MODULE=exit timeout "$(scaled 30)" "$runtime/tolva" >"$work/out" 2>"$work/log")
  status=$?
  if [[ $status -ne 0 ]] || ! grep -qF "Execution complete" "$work/log" ||
     ! grep -qF "User data:      $saves" "$work/log" ||
     ! grep -qF "Cache root:     $XDG_DATA_HOME/com.dunmere3tolva.launcher/cache" "$work/log"; then
    echo "FAIL: bare start after a launch -> status $status, log:"; cat "$work/log"; exit 1
  fi
  # A saves folder given as an option takes its cache along, not the file's.
  (cd "$work" && env -u TOLVA_LAUNCHER TOLVA_FIXTURE_MODULE=exit timeout "$(scaled 30)" "$runtime/tolva" \
     --user_data_root="$work/own saves" >"$work/out" 2>"$work/log")
  status=$?
  if [[ $status -ne 0 ]] || ! grep -qF "User data:      $work/own saves" "$work/log" ||
     ! grep -qF "Cache root:     $work/own saves/cache" "$work/log"; then
    echo "FAIL: own saves folder after a launch -> status $status, log:"; cat "$work/log"; exit 1
  fi
) || failed=1

[[ $failed -eq 0 ]] && echo ok
exit $failed
