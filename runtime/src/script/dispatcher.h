#pragma once
// The two guest routines of the script interpreter that the port replaces:
// the one that runs a script function's body (0x822DF9E0) and the one
// through which script code calls a function (0x822DF4D0).
#include <atomic>
#include <cstdint>

#include "rex/ppc/context.h"

REX_GUEST_FUNCTION(sub_822DF9E0);
REX_GUEST_FUNCTION(sub_822DF4D0);
// The guest's fatal error handler (0x82319958), logged before it runs.
REX_GUEST_FUNCTION(sub_82319958);

namespace tolva::script::detail {
// The engine's own PlayerInput function (and the game's), found by its owner
// the first time and compared by address from then on; 0 until found.
extern std::atomic<std::uint32_t> g_engine_player_input;
extern std::atomic<std::uint32_t> g_dun_player_input;
}  // namespace tolva::script::detail
