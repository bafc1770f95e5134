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

# The areas' own test seams, which still live in their kit objects: each one
# moved out of the areas goes from this list.
seams='
rex::cvar::testing::ResetRegistry
tolva::debug_script::testing::ClearRegistry
tolva::debug_script::testing::LastWorldLevel
tolva::debug_script::testing::LastWorldSerial
tolva::debug_script::testing::SetActive
tolva::debug_script::testing::SetReadingTimeout
tolva::script::testing::BootParty
tolva::script::testing::CurrentDebugView
tolva::script::testing::DebugMenu
tolva::script::testing::ForgetHostRules
tolva::script::testing::ForgetLobbyJoinState
tolva::script::testing::ForgetLobbyMapState
tolva::script::testing::ForgetManageInviteHeading
tolva::script::testing::ForgetMatchPlayers
tolva::script::testing::ForgetMatchState
tolva::script::testing::ForgetStartupParty
tolva::script::testing::ResetClassDump
tolva::script::testing::ResetDebugMenu
tolva::script::testing::ResetDebugNotes
tolva::script::testing::ResetDebugView
tolva::script::testing::ResetSameSideHits
tolva::script::testing::RunClassDumpAttempts
tolva::script::testing::SetDebugMenu
tolva::script::testing::SetDebugMenuClock
tolva::script::testing::SetNoting
tolva::script::testing::TakeJoinRequestFile
tolva::testing::ResetMemoryTrace
tolva::versus::testing::FollowHidden
tolva::versus::testing::SetPartySearch
'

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
unexpected=$(comm -23 <(printf '%s\n' "$found" | grep -v '^$') <(printf '%s\n' "$seams" | grep -v '^$' | sort -u))
[ -z "$unexpected" ] || fail "the player's program holds these of the tests:
$unexpected"
# The stand-in service and the fixture calls, and their flags, are the test builds' alone.
for word in UseVastrelStandIn vastrel_stand_in fixture_calls RunFixtureCalls GuestBuilder; do
  ! grep -q "$word" <<<"$symbols" || fail "the player's program holds $word: $(grep -m3 "$word" <<<"$symbols")"
  ! grep -q "$word" "$work/runtime/tolva.default.toml" || fail "its defaults file names $word"
done
echo "the player's program holds nothing of the tests but the areas' $(grep -c . <<<"$found") listed seams"
