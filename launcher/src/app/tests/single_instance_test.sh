#!/usr/bin/env bash
# A second start of the real launcher on the same data folder, on the test
# display and a session bus of its own: the first window comes to the front,
# the second process ends with 0, one window remains, also when the second
# reaches the folder through a symbolic link. A launcher of another data
# folder is one of its own.
#   single_instance_test.sh LAUNCHER
set -uo pipefail
launcher=$1
source "$(dirname "$0")/../../../../scripts/test-deadline.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
  exit 1
}
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"

windows() { xdotool search --onlyvisible --name '^Tolva Launcher$' 2>/dev/null | sort; }
count() { windows | grep -c . ; }
shows() { [[ $(count) == "$1" ]]; }
active_is() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
close() {
  timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool key --clearmodifiers alt+F4
}

"$launcher" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
within 60 shows 1 || fail "the first launcher's window did not show"
win=$(windows)
# The player has put it away; another program has the focus.
xdotool windowminimize --sync "$win" || fail "could not minimize the window"

# No time is asked of it here (a loaded machine takes seconds); the limit
# only catches a second launcher that hangs.
timeout "$(scaled 60)" "$launcher" >"$work/second.log" 2>&1
status=$?
[[ $status == 0 ]] || fail "the second launcher ended with $status"
within 10 active_is "$win" || fail "the first window did not come to the front (active: $(xdotool getactivewindow))"
shows 1 || fail "$(count) launcher windows after the second start"
kill -0 "$first" 2>/dev/null || fail "the first launcher has ended"

# The same data folder through a symbolic link is the same launcher.
ln -s "$XDG_DATA_HOME" "$work/link"
xdotool windowminimize --sync "$win" || fail "could not minimize the window"
XDG_DATA_HOME=$work/link timeout 60 "$launcher" >"$work/linked.log" 2>&1
status=$?
[[ $status == 0 ]] || fail "the launcher started through a link ended with $status"
within 10 active_is "$win" || fail "the first window did not come to the front for the link (active: $(xdotool getactivewindow))"
shows 1 || fail "$(count) launcher windows after the start through a link"

XDG_DATA_HOME=$work/other "$launcher" >"$work/other.log" 2>&1 &
other=$!
pids+=("$other")
within 60 shows 2 || fail "a launcher of another data folder did not open its own window"

# A close key can miss a window the window manager has not yet brought to the
# front: the windows still shown get it again, a few times at most.
for try in 1 2 3; do
  for w in $(windows); do close "$w"; done
  within 20 ended "$first" && within 20 ended "$other" && break
done
ended "$first" || fail "the first launcher did not end after its window's close ($(ls /proc/"$first"/task 2>/dev/null | wc -l) threads left)"
ended "$other" || fail "the other launcher did not end after its window's close ($(ls /proc/"$other"/task 2>/dev/null | wc -l) threads left)"
wait "$first"; status=$?
[[ $status == 0 ]] || fail "the first launcher ended with $status"
wait "$other"; status=$?
[[ $status == 0 ]] || fail "the other launcher ended with $status"
echo "a second start handed over to the first"
