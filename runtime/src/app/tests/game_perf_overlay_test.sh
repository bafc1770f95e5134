#!/usr/bin/env bash
# The performance overlay in a real X window (run inside scripts/with-display),
# in the game program the launcher builds from the project's kit: with the
# stand-in module presenting a frame every 16 ms through the present hook, the
# overlay's shown frame rate rises above 0. A picture of the window goes to
# the artifacts folder.
#   game_perf_overlay_test.sh TOLVA_INVOKE TOLVA_FIXTURE_XEX VERSIONS_FILE ARTIFACTS
set -uo pipefail
invoke=$1
make_xex=$2
versions=$3
artifacts=$4
source "$(dirname "$0")/game_window.sh"
mkdir -p "$artifacts"
export XDG_DATA_HOME=$work/data HOME=$work/home SDL_AUDIODRIVER=dummy
source "$(dirname "$0")/../../../../kit/tests/kit_game.sh"
use_game_folder "$work/game" "$work/saves" || fail "no launcher settings"
install_kit_game >"$work/build" || fail "the game program was not built: $(cat "$work/build")"

# shown_fps: the last frame rate the overlay logged as shown, or nothing.
shown_fps() { sed -n 's/.*\[Tolva\] Performance overlay shows \([0-9]*\) fps.*/\1/p' "$work/log" | tail -n 1; }

"$program" --game_data_root="$work/game" --user_data_root="$work/user" \
  --performance_overlay=fps --log_level=debug 2>"$work/log" &
pid=$!
fps=
shows_fps() { fps=$(shown_fps); [[ -n $fps && $fps -gt 0 ]]; }
within 20 shows_fps || fail "the overlay shows no frame rate above 0 (last '${fps}')"
find_game_window
# The figure is drawn a frame after it is taken.
sleep 1
timeout 20 import -window "$win" "$artifacts/perf_overlay_fps.png" || fail "no picture"
[[ -s $artifacts/perf_overlay_fps.png ]] || fail "empty picture"

kill "$pid"; wait "$pid" 2>/dev/null; pid=
echo "ok: the overlay shows $fps fps"
