#!/usr/bin/env bash
# tolva-invoke, whose pad reader opens SDL, in an X session without a session
# bus (run inside scripts/with-display): the reader still opens the pads, and
# once the program has ended with its reader running, nothing it started is
# left (libdbus would otherwise fork dbus-launch from the reader's thread and
# leave a bus behind, or a child stuck before its exec).
#   no_bus_test.sh TOLVA_INVOKE
set -uo pipefail
invoke=$1
work=$(mktemp -d)
mark=no-bus-$$-$RANDOM
pid=
trap '[[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  cat "$work/err" 2>/dev/null
  exit 1
}

# The processes whose environment carries the mark: the program and all it started.
marked() {
  local p
  for p in /proc/[0-9]*; do
    grep -qzx "TOLVA_TEST_MARK=$mark" "$p/environ" 2>/dev/null && echo "${p#/proc/} $(cat "$p/comm" 2>/dev/null)"
  done
}
reading() { grep -qx pad-reader /proc/"$pid"/task/*/comm 2>/dev/null; }

# An awaited event that never comes keeps the program and its reader on for
# three seconds; then it ends with status 2, its reader still running.
env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR TOLVA_TEST_MARK="$mark" XDG_DATA_HOME="$work" HOME="$work/home" \
  "$invoke" --timeout 3 --until never-sent load_settings >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 200); do reading && break; sleep 0.02; done
reading || fail "no pad reader thread"
# What the reader's start forks comes at once; a dbus-launch ends soon after the program.
sleep 1.5
started=$(marked | grep -v "^$pid ")
[[ -z $started ]] || fail "the program started: $started"
wait "$pid"
status=$?
pid=
[[ $status == 2 ]] || fail "status $status, not 2: $(cat "$work/out")"
grep -q '"ok":true' "$work/out" || fail "load_settings: $(cat "$work/out")"
! grep -q "Controllers are not available" "$work/err" || fail "the reader could not open SDL"
left=$(marked)
[[ -z $left ]] || fail "left running after the program ended: $left"
echo PASS
