#!/usr/bin/env bash
# Downloadable content, the graphics card list, disc images and diagnostics
# through the launcher's own command table (tolva-invoke), against the game
# program the kit builds: each command runs that program's one-shot mode and
# reads its answer.
#   content_test.sh TOLVA_INVOKE FIXTURE_XEX VERSIONS FIXTURE_PACKAGE FIXTURE_DISC STANDIN_GAME LOCALES
set -uo pipefail
invoke=$1
make_xex=$2
versions=$3
make_package=$4
make_disc=$5
make_addon_game=$6
locales=$7
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
export HOME=$XDG_DATA_HOME/home
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TOLVA_STANDIN_MODULE=exit
work=$XDG_DATA_HOME/work
game=$XDG_DATA_HOME/game
saves=$XDG_DATA_HOME/saves
mkdir -p "$work"
# The fixture game with the stand-in packages the add-on's script patch is made from.
"$make_xex" "$game" >/dev/null && "$make_addon_game" write "$game" "$work/standin-saves" || { echo "FAIL: no fixture game"; exit 1; }

source "$(dirname "$0")/kit_game.sh"

failed=0
expect() {  # expect <text> <output>
  if ! grep -qF -- "$1" <<<"$2"; then echo "FAIL: wanted $1 in:"; echo "$2"; failed=1; fi
}
check() {  # check <what> <command...>
  if ! "${@:2}"; then echo "FAIL: $1"; failed=1; fi
}
use_game() {  # use_game <game folder or image>
  use_game_folder "$1" "$saves" || { echo "FAIL: save_settings"; exit 1; }
}
listing() { find "$content" "$saves/.dlc-from-zip" "$XDG_DATA_HOME/outside.pkg" 2>/dev/null | sort; }
zip_of() {  # zip_of <zip> <name>=<file or ''> ...
  python3 -c "
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for arg in sys.argv[2:]:
        name, _, path = arg.partition('=')
        z.writestr(name, open(path, 'rb').read() if path else b'read me')" "$@"
}
id_of() { printf '%040x' "$1"; }  # the launcher's stand-in content id of a map pack

use_game "$game"
# The saves folder as the launcher keeps it.
saves=$(kit_call load_settings | python3 -c "import json, sys; print(json.loads(sys.stdin.read())['value']['savesFolder'])")
content=$saves/0000000000000000/4D5307E6/00000002
out=$(kit_call --timeout "$(scaled 240)" install_runtime)
expect '"installed":true' "$out"
sed -i 's/^gpu_plugin = .*/gpu_plugin = "null"/' "$data/runtime/tolva.toml"

# The graphics cards the game program can render with (Mesa's CPU device here).
out=$(kit_call list_gpus)
expect '{"ok":true,"value":{"devices":[{"name":' "$out"
expect '"type":"cpu"' "$out"

out=$(kit_call dlc_state)
expect '"entries":[{"id":"ashenVeil","status":"notInstalled"},{"id":"ironBastion","status":"notInstalled"}' "$out"

# A map pack, a .zip holding another after a text file, and the add-on.
"$make_package" "$work/IronBastion.pkg" --title 4D5307E6 --content-id "$(id_of 0xa1)" --name "Iron Bastion" \
  spa.bin=data "DunGame/CookedXbox360/MP_Bastion.xxx=map"
out=$(kit_call install_dlc "{\"package\":\"$work/IronBastion.pkg\"}")
expect '{"ok":true,"value":"Iron Bastion"}' "$out"
check "the pack's files are in the content folder" test -f "$content/IronBastion.pkg/DunGame/CookedXbox360/MP_Bastion.xxx"
check "the registry names the pack" grep -qF '"ironBastion": "IronBastion.pkg"' "$saves/dlc-packages.json"

"$make_package" "$work/EmberCrown.pkg" --title 4D5307E6 --content-id "$(id_of 0xa2)" --name "Ember Crown" spa.bin=data
zip_of "$work/ember.zip" "readme.txt=" "packs/EmberCrown.pkg=$work/EmberCrown.pkg"
out=$(kit_call install_dlc "{\"package\":\"$work/ember.zip\"}")
expect '{"ok":true,"value":"Ember Crown"}' "$out"
check "the .zip's package is installed under its own name" test -f "$content/EmberCrown.pkg/spa.bin"
check "no zip work folder is left" test ! -e "$saves/.dlc-from-zip"

"$make_package" "$work/AshenVeil.pkg" --title 4D5307E6 --name "Ashen Veil" "DunGame/CookedXbox360/SP_Bank_P.xxx=bank"
out=$(kit_call install_dlc "{\"package\":\"$work/AshenVeil.pkg\"}")
expect '{"ok":true,"value":"Ashen Veil"}' "$out"
check "the add-on's script patch is made" test -f "$data/runtime/dlc/script-patch/DunGame/Patches/ScriptPatch_DunGame.bin"

# The status answers at once: the patch is current, and a fresh one is made in seconds.
for round in current remade; do
  [[ $round == remade ]] && rm -f "$data/runtime/dlc/script-patch/dlc_patch.json"
  start=$(date +%s)
  out=$(kit_call dlc_state)
  elapsed=$(($(date +%s) - start))
  check "dlc_state ($round) took ${elapsed}s" test "$elapsed" -lt 20
  expect '"entries":[{"id":"ashenVeil","status":"ready"},{"id":"ironBastion","status":"installed"},{"id":"emberCrown","status":"installed"},{"id":"tempestFields","status":"notInstalled"},{"id":"arenaSurge","status":"notInstalled"}],"otherPackages":0' "$out"
  expect '"ashenVeil":true,"ashenVeilPlayable":true' "$out"
done

# Every row the page lists has its name in each of the thirteen languages.
python3 - "$locales" "$out" <<'EOF' || failed=1
import json, pathlib, sys
ids = [e["id"] for e in json.loads(sys.argv[2].splitlines()[-1])["value"]["entries"]]
files = sorted(pathlib.Path(sys.argv[1]).glob("*.json"))
assert len(files) == 13, f"{len(files)} locale files"
missing = [f"{f.stem}:{i}" for f in files for i in ids
           if not str(json.loads(f.read_text("utf-8"))["install"]["dlcNames"].get(i, "")).strip()]
if missing:
    print("FAIL: no content name for", missing)
    sys.exit(1)
EOF

out=$(kit_call remove_dlc '{"id":"ironBastion"}')
expect '{"ok":true,"value":null}' "$out"
check "the pack's folder is gone" test ! -e "$content/IronBastion.pkg"
out=$(kit_call dlc_state)
expect '{"id":"ironBastion","status":"notInstalled"}' "$out"

# Bad packages: a clear error each, and the content folder as it was.
before=$(listing)
head -c 4096 "$work/EmberCrown.pkg" >"$work/Broken.pkg"
zip_of "$work/none.zip" "readme.txt=" "docs/notes.txt="
zip_of "$work/noname.zip" "packs/..=$work/EmberCrown.pkg"
cp "$work/EmberCrown.pkg" "$work/Outside.pkg"
zip_of "$work/climb.zip" "../../outside.pkg=$work/Outside.pkg"
for case in "Broken.pkg|the file is not an Xbox 360 content package" "none.zip|the .zip has no Xbox 360 content package" \
            "noname.zip|a package in the .zip has no name"; do
  out=$(kit_call install_dlc "{\"package\":\"$work/${case%%|*}\"}")
  expect "{\"ok\":false,\"value\":\"${case#*|}" "$out"
  check "nothing is left after ${case%%|*}" test "$(listing)" = "$before"
done
# The game program's own log of its failed install says why.
check "the failed install's log names the cause" \
  grep -qF "the file is not an Xbox 360 content package" "$data/runtime/logs/tools/tolva_install.log"
# What is no package file is refused at once, and the content folder stays as it was:
# a named pipe (reading it would wait for a writer for ever), a device, a folder.
mkfifo "$work/Pipe.pkg"
mkdir -p "$work/Folder.pkg"
for case in "$work/Pipe.pkg|a named pipe" "/dev/zero|a device" "$work/Folder.pkg|a folder"; do
  before=$(listing)
  start=$(date +%s%N)
  out=$(timeout "$(scaled 60)" "$invoke" --versions "$versions" install_dlc "{\"package\":\"${case%%|*}\"}")
  echo "install_dlc of ${case#*|} answered in $((($(date +%s%N) - start) / 1000000)) ms"
  expect "{\"ok\":false,\"value\":\"${case%%|*} is ${case#*|}, not a content package file\"}" "$out"
  check "nothing is left after ${case#*|}" test "$(listing)" = "$before"
done

# A package whose file name is 250 bytes of letters beyond ASCII installs under it and is listed.
long_name=$(python3 -c "print('ø' * 123 + '.pkg')")
"$make_package" "$work/$long_name" --title 4D5307E6 --content-id "$(id_of 0xa4)" --name "Arena Surge" spa.bin=data
out=$(kit_call install_dlc "{\"package\":\"$work/$long_name\"}")
expect '{"ok":true,"value":"Arena Surge"}' "$out"
check "the long name is installed as it is" test -f "$content/$long_name/spa.bin"
out=$(kit_call dlc_state)
expect '{"id":"arenaSurge","status":"installed"}' "$out"
expect "\"$long_name\"" "$out"
check "no work folder is left beside it" test -z "$(find "$content" -maxdepth 1 -name '.*')"
out=$(kit_call remove_dlc '{"id":"arenaSurge"}')
expect '{"ok":true,"value":null}' "$out"

# A stored name that climbs out lands in the work folder by its last name only.
out=$(kit_call install_dlc "{\"package\":\"$work/climb.zip\"}")
expect '{"ok":true,"value":"Ember Crown"}' "$out"
check "nothing was written outside the work folder" test ! -e "$XDG_DATA_HOME/outside.pkg" -a ! -e "$saves/../outside.pkg"
check "the climbing entry is installed by its own name" test -d "$content/outside.pkg"

# Zip entry names and unreadable entries read the same in every locale: a name
# with the zip's UTF-8 flag, one in the old DOS code page, a folder entry before
# the package, an entry named "..", an encrypted one; each through install_dlc,
# dlc_state and remove_dlc.
raw_zip() {  # raw_zip <zip> <name as Python bytes> <general purpose flags> <file> ...
  python3 -c "
import struct, sys, zlib
out, central = b'', b''
args = sys.argv[2:]
for i in range(0, len(args), 3):
    name, flags, path = eval(args[i]), int(args[i + 1], 0), args[i + 2]
    data = open(path, 'rb').read() if path else b''
    crc, at = zlib.crc32(data), len(out)
    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flags, 0, 0, 0, crc, len(data), len(data), len(name), 0) + name + data
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, flags, 0, 0, 0, crc, len(data), len(data),
                           len(name), 0, 0, 0, 0, 0o100644 << 16 if path else 0o40755 << 16, at) + name
count = len(args) // 3
open(sys.argv[1], 'wb').write(out + central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(out), 0))
" "$@"
}
"$make_package" "$work/Tempest.pkg" --title 4D5307E6 --content-id "$(id_of 0xa3)" --name "Tempest Fields" spa.bin=data
pack_name="Tempête Ünd Fælds.pkg"
raw_zip "$work/utf8.zip" "'packs/$pack_name'.encode()" 0x800 "$work/Tempest.pkg"
raw_zip "$work/cp437.zip" "'packs/$pack_name'.encode('cp437')" 0 "$work/Tempest.pkg"
raw_zip "$work/folder.zip" "b'packs/'" 0 "" "b'packs/Tempest.pkg'" 0 "$work/Tempest.pkg"
raw_zip "$work/dotdot.zip" "b'packs/..'" 0 "$work/Tempest.pkg"
raw_zip "$work/locked.zip" "b'readme.txt'" 0 "" "b'packs/Tempest.pkg'" 1 "$work/Tempest.pkg"
for locale in C C.UTF-8; do
  for case in "utf8.zip|$pack_name" "cp437.zip|$pack_name" "folder.zip|Tempest.pkg" \
              "dotdot.zip|!a package in the .zip has no name" \
              "locked.zip|!the .zip cannot be read: packs/Tempest.pkg is encrypted with a password"; do
    zip=${case%%|*} want=${case#*|}
    before=$(listing)
    out=$(LC_ALL=$locale kit_call install_dlc "{\"package\":\"$work/$zip\"}")
    if [[ $want == !* ]]; then
      expect "{\"ok\":false,\"value\":\"${want#!}\"}" "$out"
      check "nothing is left after $zip ($locale)" test "$(listing)" = "$before"
      continue
    fi
    expect '{"ok":true,"value":"Tempest Fields"}' "$out"
    check "$zip ($locale) is installed under its name" test -f "$content/$want/spa.bin"
    check "the registry holds the name on disk ($zip, $locale)" grep -qF "\"tempestFields\": \"$want\"" "$saves/dlc-packages.json"
    out=$(LC_ALL=$locale kit_call dlc_state)
    expect '{"id":"tempestFields","status":"installed"}' "$out"
    out=$(LC_ALL=$locale kit_call remove_dlc '{"id":"tempestFields"}')
    expect '{"ok":true,"value":null}' "$out"
    check "$zip ($locale) is removed" test ! -e "$content/$want"
    out=$(LC_ALL=$locale kit_call dlc_state)
    expect '{"id":"tempestFields","status":"notInstalled"}' "$out"
  done
done

# The fixture game from a disc image plays as from its folder.
"$make_disc" "$game" "$work/game.iso" || { echo "FAIL: no disc image"; exit 1; }
use_game "$work/game.iso"
out=$(kit_call --until game-exit launch_game '{"offline":true}')
expect 'Stand-in module running (title 4D5307E6)' "$out"
expect '"event":"game-exit","payload":{"code":0,"success":true}' "$out"

# A bundle after that run holds its game log and the card list, and gathering
# it (the card list runs the game program) leaves the log as it was.
log=$(ls -t "$data"/runtime/logs/tolva_*.log | head -1)
check "the run wrote its log" grep -qF "Stand-in module running" "$log"
sum=$(sha256sum "$log")
logs_before=$(ls "$data/runtime/logs")
out=$(kit_call --dialog "path:$work/bundle.zip" create_diagnostic '{"leftOut":[],"gameOutput":[]}')
expect '{"ok":true' "$out"
check "the log is unchanged" test "$(sha256sum "$log")" = "$sum"
check "no other game log appeared" test "$(ls "$data/runtime/logs")" = "$logs_before"
python3 - "$work/bundle.zip" "$(basename "$log")" <<'EOF' || failed=1
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
name = "logs/" + sys.argv[2]
if name not in z.namelist() or b"Stand-in module running" not in z.read(name):
    print("FAIL: the bundle lacks", name, "in", z.namelist())
    sys.exit(1)
system = z.read("system.txt").decode("utf-8", "replace")
if "Graphics: " not in system or "(cpu)" not in system:
    print("FAIL: the bundle lacks the game program's card list:", system)
    sys.exit(1)
summary = z.read("summary.txt").decode("utf-8", "replace")
if "No game run found" in summary:
    print("FAIL: the summary found no game run")
    sys.exit(1)
# The run quit cleanly: no error line of it.
if "\nNo error lines in it.\n" not in summary:
    print("FAIL: a clean run's summary lists error lines:", summary)
    sys.exit(1)
EOF

# A cut disc image: the check says so, the game program's install says why,
# and nothing is installed.
before=$(listing)
head -c 70000 "$work/game.iso" >"$work/cut.iso"
out=$(kit_call check_game_folder "{\"path\":\"$work/cut.iso\"}")
expect '{"ok":true,"value":{"status":"' "$out"
check "a cut image is not a good game" test -z "$(grep -F '"status":"ok"' <<<"$out")"
out=$("$data/runtime/tolva" --game_data_root="$work/cut.iso" --user_data_root="$saves" \
      --install_content="$work/EmberCrown.pkg" 2>/dev/null)
expect '{"ok":false,"error":"default.xex could not be loaded"}' "$out"
check "nothing is installed from a cut image" test "$(listing)" = "$before"

[[ $failed -eq 0 ]] && echo ok
exit $failed
