#!/bin/sh
# Runs the scripted menu with and without --script_trace and checks the
# trace lines the log file holds.
set -eu
run="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$run" --log_file="$dir/trace.log" --script_trace=true 2>/dev/null
expected='[Tolva script] UIScene_MainMenu.Tick (event)
[Tolva script] UIScene_MainMenu.HandleMenuSelection (event)
[Tolva script] call UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=false)
[Tolva script] return UIScene_MainMenu.HandleMenuSelection(Index=2, ReturnValue=true)'
actual=$(sed -n 's/.*\] \(\[Tolva script\] .*\)$/\1/p' "$dir/trace.log")
if [ "$actual" != "$expected" ]; then
  printf 'trace lines differ:\n%s\n--- log file:\n' "$actual"
  cat "$dir/trace.log"
  exit 1
fi

"$run" --log_file="$dir/plain.log" 2>/dev/null
if grep -F '[Tolva script]' "$dir/plain.log"; then
  echo "trace lines without --script_trace"
  exit 1
fi
echo "trace lines as expected"
