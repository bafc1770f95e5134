// The start of each local player's input tick: which controller plays as
// which user, whether player 1 is in the front end or paused, then the
// tick's mouse look.
#include <cstdint>
#include <mutex>

#include <fmt/format.h>

#include "graphics/system_settings.h"
#include "rex/logging.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"

namespace tolva::script {
namespace {

// A reference property through the offset cache (its lock held); 0 when missing.
std::uint32_t FieldLocked(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  if (object == 0) return 0;
  // A negative offset means that the class has no such property.
  std::int32_t offset = CachedOffsetLocked(base, ClassOf(base, object), slot, name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

// Call with MouseLookMutex held, because the field lookups go through the shared offset cache.
void TrackPlayerOne(const std::uint8_t* base, std::uint32_t controller) {
  std::uint32_t cls = ClassOf(base, controller);
  bool front = cls != 0 && (ObjectNameIs(base, cls, "DunPartyPC") || ObjectNameIs(base, cls, "DunMenuPC"));
  std::uint32_t world = FieldLocked(base, controller, Slot::kWorldInfo, "WorldInfo");
  // A missing world or Pauser property gives 0 and so counts as not paused.
  g_paused.store(FieldLocked(base, world, Slot::kPauser, "Pauser") != 0);
  // The exchange gives the old value, so only a change clears the options flag and logs; further
  // ticks in the same state leave an open options scene alone.
  if (g_front_end.exchange(front) != front) {
    g_options_open.store(false);
    if (spdlog::logger* log = rex::log::core()) {
      log->info("[Tolva menus] Player 1 {} the front end ({})", front ? "is in" : "left", ObjectName(base, cls));
    }
  }
}

}  // namespace

void ApplyMouseLookFor(std::uint8_t* base, std::uint32_t player_input) {
  std::lock_guard lock(MouseLookMutex());
  std::uint32_t cls = ClassOf(base, player_input);
  MouseLookOffsets offsets{CachedOffsetLocked(base, cls, Slot::kMouseX, "aMouseX"),
                           CachedOffsetLocked(base, cls, Slot::kMouseY, "aMouseY"),
                           CachedOffsetLocked(base, cls, Slot::kMouseSensitivity, "MouseSensitivity")};
  std::uint32_t controller = LoadU32(base, player_input + kObjectOuter);
  // The checks come before the first store, so a refused input leaves the stored controllers and
  // flags as they were.
  if (offsets.mouse_x < 0 || offsets.mouse_y < 0 || offsets.sensitivity < 0 || controller == 0) return;
  int user = UserOfController(base, controller);
  // The user indexes g_player_controllers below and must lie between 0 and kMaxUsers - 1.
  if (user < 0 || user >= kMaxUsers) return;
  std::uint32_t player = FieldLocked(base, controller, Slot::kPlayer, "Player");

  ApplyFilmGrain(base, controller, player);
  tolva::system_settings::Apply(base);
  g_player_controllers[user].store(controller);
  g_guest_base.store(base);
  // User 0 is player 1; the front end and pause flags describe that player alone.
  if (user == 0) TrackPlayerOne(base, controller);
  DriveMouseLook(base, user, controller, player_input, offsets);
}

}  // namespace tolva::script
