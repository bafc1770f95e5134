#!/usr/bin/env bash
# One title id for the game, the launcher's versions registry's: under a
# registry that names the game 5a10c0de, with a fixture game that carries that
# id, the launcher's own command table (tolva-invoke) recognises the folder by
# it and names the game so to its pages, and the game program that
# install_runtime builds with the project's kit and launch_game starts names
# itself so to the loopback service (in its status requests and in the room
# it hosts, once it has signed in with the device key the launcher linked to
# the account under that title) and knows the friends who play it as players
# of this game.
#   title_test.sh TOLVA_INVOKE TOLVA_FIXTURE_XEX TOLVA_FAKE_VASTREL KIT_DIR
set -uo pipefail
invoke=$1
make_xex=$2
fake_vastrel=$3
kit=$4
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
fake=
cleanup() {
  [[ -n $fake ]] && kill "$fake" 2>/dev/null && wait "$fake" 2>/dev/null
  rm -rf "$XDG_DATA_HOME"
}
trap cleanup EXIT
export HOME=$XDG_DATA_HOME/home
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TOLVA_STANDIN_MODULE=exit
unset VASTREL_API_URL

game=$XDG_DATA_HOME/game
"$make_xex" "$game" --title 5A10C0DE || { echo "FAIL: no fixture game"; exit 1; }
# The fixture game's code, so the fixture's manifest; written in lower case
# as a registry may.
versions=$XDG_DATA_HOME/versions.toml
cat >"$versions" <<EOF
title_id = "5a10c0de"

[[versions]]
id = "world"
name = "World (another title)"
media_id = "00000000"
xex_sha256 = "$(sha256sum "$game/default.xex" | cut -d' ' -f1)"
manifest = "kit/fixture/tolva_00000000.toml"
EOF
source "$(dirname "$0")/kit_game.sh"

failed=0
expect() {  # expect <text> <output>
  if ! grep -qF -- "$1" <<<"$2"; then echo "FAIL: wanted $1 in:"; echo "$2"; failed=1; fi
}

# The service names the game by the same registry (its friends play it).
"$fake_vastrel" --versions "$versions" >"$XDG_DATA_HOME/fake.out" &
fake=$!
within 20 grep -q . "$XDG_DATA_HOME/fake.out" 2>/dev/null
read -r url control code < <(head -1 "$XDG_DATA_HOME/fake.out" |
  python3 -c "import json, sys; s = json.loads(sys.stdin.read()); print(s['url'], s['control'], s['code'])") ||
  { echo "FAIL: tolva-fake-vastrel did not start"; exit 1; }
# The launcher's client; the game it starts has the address from it too.
kit_call() { VASTREL_API_URL=$url "$invoke" --versions "$versions" "$@"; }

use_game_folder "$game" "$XDG_DATA_HOME/saves" || { echo "FAIL: save_settings"; exit 1; }
out=$(kit_call check_game_folder "{\"path\":\"$game\"}")
expect '"status":"ok"' "$out"
expect '"titleId":"5A10C0DE"' "$out"
out=$(kit_call get_system_info)
expect '"titleId":"5A10C0DE"' "$out"
# The launcher makes the account with an e-mail code, linking this
# installation's device key (which it makes) under the registry's title.
out=$(kit_call vastrel_request_code '{"purpose":"create","email":"ash@example.org","language":"en","gamertag":"Ash"}')
expect '{"ok":true,"value":{"expiresIn":' "$out"
out=$(kit_call vastrel_verify "{\"purpose\":\"create\",\"email\":\"ash@example.org\",\"code\":\"$code\",\"gamertag\":\"Ash\"}")
expect '{"ok":true,"value":{"gamertag":"Ash"' "$out"
out=$(kit_call vastrel_account)
expect '"title_id":"5A10C0DE"' "$out"

install_kit_game || { echo "FAIL: the kit game was not installed"; exit 1; }
# The fixture's calls, then the front end's Xbox LIVE party: the game hosts
# its room at once, as its start-up party does, and logs what it knows.
calls=$XDG_DATA_HOME/online.calls
tick="body input PlayerInput.PlayerInput DeltaTime=0.016"
python3 - "$kit/manifests/tolva_00000000.calls" "$calls" "$tick" <<'EOF'
import sys
script, out, tick = open(sys.argv[1]).read(), sys.argv[2], sys.argv[3]
world = """class UIScene_FrontEnd Object
function UIScene_FrontEnd.WidgetInitialized
function UIScene_FrontEnd.Callback_DialogItemPress Idx:int
function UIScene_FrontEnd.TransitionToLIVEParty
function UIScene_FrontEnd.ClosePartyOptions
function UIScene_FrontEnd.CreateLIVEParty
function UIScene_FrontEnd.CreateSystemLinkParty
object frontend UIScene_FrontEnd
"""
first = script.index("\nbody ") + 1
calls = f"""body frontend UIScene_FrontEnd.WidgetInitialized
body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0
body frontend UIScene_FrontEnd.CreateLIVEParty
until signed_in 30 {tick}
until connected 30 {tick}
friends
friend_lines
"""
open(out, "w").write(script[:first] + world + script[first:] + calls)
EOF
printf '\nfixture_calls = "%s"\n' "$calls" >>"$config"

out=$(kit_call --timeout "$(scaled 120)" --until game-exit launch_game '{}')
expect '{"ok":true,"value":null}' "$out"
expect 'Stand-in module running (title 5A10C0DE)' "$out"
expect "Vastrel service at $url" "$out"
expect '[Tolva fixture] Now Vastrel connected' "$out"
# Without --adopt the service knows only the key the launcher linked.
expect "signed in true refusal ''" "$out"
# The service's friends play the registry's title: the overlay knows it as this game.
expect 'Vastrel friend lines Brannoc#2210: Playing Dunmere 3 · open room, Ysolde#0381: Playing Dunmere 3 · invite only' "$out"
expect '"event":"game-exit","payload":{"code":0,"success":true}' "$out"

# What the service was asked: the launcher's account request, and the game's
# status requests, its own sign-in and its room all name the registry's title.
received=$(curl -sf "$control/received") || { echo "FAIL: no requests from the stand-in"; exit 1; }
python3 - "$received" <<'EOF' || failed=1
import json, sys
received = json.loads(sys.argv[1])
def bodies(path):
    return [r["body"] for r in received if r["path"] == path]
problems = []
verified = bodies("/v1/account/verify")
if [b.get("title_id") for b in verified] != ["5A10C0DE"]:
    problems.append(f"the launcher's account request names {verified}")
status = bodies("/v1/status")
if not status:
    problems.append("the game asked for no status")
problems += [f"a status request names {b}" for b in status if b != {"title_id": "5A10C0DE"}]
if not any(str(b.get("client", "")).startswith("tolva-game/") for b in bodies("/v1/auth/session")):
    problems.append("the game did not sign in")
hosted = bodies("/v1/rooms/host")
if not hosted:
    problems.append("the game hosted no room")
problems += [f"a room names {b}" for b in hosted if b.get("title_id") != "5A10C0DE"]
for p in problems:
    print("FAIL:", p)
if problems:
    print(json.dumps(received, indent=1))
sys.exit(1 if problems else 0)
EOF

[[ $failed -eq 0 ]] && echo ok
exit $failed
