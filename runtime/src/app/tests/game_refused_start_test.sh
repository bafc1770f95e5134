#!/usr/bin/env bash
# Started from the desktop while its settings file names the game but no
# saves folder, the game program refuses to start. Such starts write their
# reason into a log of their own and no run log: ten of them after seven
# runs, then one more run, and the eight run logs kept are all the runs'.
#   game_refused_start_test.sh TEST_GAME FIXTURE_XEX
set -uo pipefail
game=$1
make_xex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
scale=${TOLVA_TEST_TIME_SCALE:-1}
limit=$(awk -v s="$scale" 'BEGIN { printf "%d", 30 * s }')
"$make_xex" "$work/game" >/dev/null || { echo "FAIL: no fixture image"; exit 1; }
mkdir -p "$work/runtime"
cp "$game" "$work/runtime/tolva"
logs=$work/runtime/logs

failed=0
runs=0
bare() {  # bare <settings file text>: a start as the desktop entry makes it
  printf '%s' "$1" >"$work/runtime/tolva.toml"
  (cd "$work" && env -u TOLVA_LAUNCHER TOLVA_FIXTURE_MODULE=exit timeout "$limit" "$work/runtime/tolva" \
     >"$work/out" 2>"$work/err")
}
real_run() {
  bare "$(printf 'game_data_root = "%s"\nuser_data_root = "%s"\n' "$work/game" "$work/user")"
  local status=$?
  runs=$((runs + 1))
  if [[ $status -ne 0 ]]; then echo "FAIL: run $runs -> status $status:"; cat "$work/err"; failed=1; fi
}
run_logs() { find "$logs" -maxdepth 1 -name 'tolva_*.log' | sort; }

for _ in $(seq 7); do real_run; done
before=$(run_logs)
for i in $(seq 10); do
  bare "$(printf 'game_data_root = "%s"\n' "$work/game")"
  status=$?
  if [[ $status -ne 1 ]] || ! grep -qxF "Dunmere 3 is started from the Tolva launcher: the saves folder is not known yet." "$work/err"; then
    echo "FAIL: refused start $i -> status $status:"; cat "$work/err"; failed=1
  fi
done
if [[ "$(run_logs)" != "$before" ]]; then
  echo "FAIL: the refused starts changed the run logs:"; diff <(echo "$before") <(run_logs); failed=1
fi
refused=$logs/tools/tolva_refused.log
if ! grep -qF "[Tolva] Not started: $work/runtime/tolva.toml names no saves folder" "$refused" 2>/dev/null; then
  echo "FAIL: the reason is not in $refused:"; cat "$refused" 2>/dev/null; ls -R "$logs"; failed=1
fi
real_run

kept=$(run_logs)
count=$(grep -c . <<<"$kept")
if [[ $count -ne 8 ]]; then echo "FAIL: $count run logs kept, not 8:"; echo "$kept"; failed=1; fi
while read -r log; do
  if [[ -n "$log" ]] && ! grep -qF "[Tolva] Active gamertag" "$log"; then
    echo "FAIL: $log is not a run's:"; cat "$log"; failed=1
  fi
done <<<"$kept"
gone=$(comm -13 <(echo "$kept") <(echo "$before"))
if [[ -n "$gone" ]]; then echo "FAIL: a run's log is gone: $gone"; failed=1; fi

[[ $failed -eq 0 ]] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
