#!/usr/bin/env bash
# The player's game program holds nothing of the tests: built with the
# project's kit from the World edition's own manifest (in place of the
# fixture's) by tolva-build, as the launcher's Play builds it, its symbols
# name no `testing::` function, class or stand-in, and neither it nor its
# defaults file knows the test builds' flags.
#   player_program_test.sh TOLVA_BUILD FIXTURE_XEX KIT WORLD_MANIFEST
set -uo pipefail
build=$1
make_xex=$2
kit=$3
manifest=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$make_xex" "$work/game" >/dev/null || fail "no fixture game"
# The project's kit with the World manifest as its only one.
mkdir -p "$work/kit/manifests"
for entry in "$kit"/*; do
  [ "$(basename "$entry")" = manifests ] || ln -s "$entry" "$work/kit/"
done
cp "$manifest" "$work/kit/manifests/$(basename "$manifest")"
"$build" --kit "$work/kit" --game "$work/game" --work "$work/work" --runtime "$work/runtime" \
  --manifest "$(basename "$manifest")" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the build failed"; }
program=$work/runtime/tolva
[ -x "$program" ] || fail "no game program at $program"

symbols=$(nm -C --defined-only "$program") || fail "nm failed on $program"
# Every `testing::` name: its scope and the name that follows.
found=$(grep -o '[A-Za-z0-9_:]*testing::[A-Za-z0-9_]*' <<<"$symbols" | sort -u)
[ -z "$found" ] || fail "the player's program holds these of the tests:
$found"
# The stand-in service and the fixture calls, and their flags, are the test builds' alone.
for word in UseVastrelStandIn vastrel_stand_in fixture_calls RunFixtureCalls GuestBuilder; do
  ! grep -q "$word" <<<"$symbols" || fail "the player's program holds $word: $(grep -m3 "$word" <<<"$symbols")"
  ! grep -q "$word" "$work/runtime/tolva.default.toml" || fail "its defaults file names $word"
done
echo "the player's program holds nothing of the tests"
