// Mouse look in the game's own camera code: the mouse turns the camera
// directly, its part of each tick's turn is kept off the game's stick-shaped
// processing (look sensitivity, view adhesion, bullet aim assist) and capped
// while sprinting; the field-of-view and film-grain options.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "graphics/system_settings.h"
#include "input/mouse_look.h"
#include "log/log.h"
#include "menu/option_table.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"

namespace tolva::script {
namespace {

constexpr std::uint32_t kMaxChainEffects = 64;
constexpr std::uint32_t kCameraCacheFov = 0x1C;
constexpr std::uint8_t kSprintMove = 4;
constexpr std::uint32_t kSprintMoveIndex = 4;
constexpr int kSensitivityMessages = 16;

// One player's mouse part of the current tick, keyed by the guest address of the player input.
// DriveMouseLook resets it, RecordMouseShare fills yaw and pitch, TakeOutMouseShare subtracts them
// from the guest's axes, and PutBackMouseShare adds them again. The carries and the multiplier
// outlive the tick.
struct MouseShare {
  std::int32_t user = -1;
  bool on_mouse = false;
  // In the units of aTurn and aLookUp, after inversion and after division by Scale().
  float yaw = 0.0f;
  float pitch = 0.0f;
  // True from the subtraction until the next DriveMouseLook; it prevents a second subtraction and
  // tells PutBackMouseShare there is something to add.
  bool taken_out = false;
  float carry_yaw = 0.0f;
  float carry_pitch = 0.0f;
  // The guest's last measured look scaling factor; it stays in force when a tick's axes are too
  // small to measure it.
  float multiplier = 1.0f;
  float view_fov = 0.0f;
  bool running = false;
  // Largest mouse turn for this tick while sprinting, before the multiplier and the turn-limit
  // option are applied; meaningful only while running is set.
  float steer_cap = 0.0f;
};

// What an effect's grain bit was when first met, so that switching the option back on restores the
// game's choice instead of forcing grain.
struct GrainEffect {
  std::uint32_t effect_class = 0;
  bool original = false;
};

struct ScaledFieldOfView {
  std::uint32_t mode_class = 0;
  float original = 0.0f;
  float written = 0.0f;
};

// Under the mouse-look mutex.
std::unordered_map<std::uint32_t, MouseShare> g_mouse_shares;
std::unordered_map<std::uint32_t, GrainEffect> g_grain_effects;
std::uint32_t g_grain_class = 0;
std::int32_t g_grain_offset = -1;
std::uint32_t g_grain_mask = 0;
std::atomic<bool> g_sprint_logged{false};
std::atomic<bool> g_adhesion_logged{false};
std::atomic<bool> g_aim_assist_logged{false};
int g_sensitivity_messages = 0;

// Guards the two maps below and is separate from the mouse-look mutex.
std::mutex g_fov_mutex;
// -1 is stored for classes without a usable field, so each class is searched once.
std::unordered_map<std::uint32_t, std::int32_t> g_fov_offsets;
std::unordered_map<std::uint32_t, ScaledFieldOfView> g_scaled_fov;

// Ratio of the chosen field of view to 80: an option of 100 gives 1.25, and 80 gives exactly 1.
float Scale() { return static_cast<float>(FLAGS_field_of_view_storage_()) / 80.0f; }

// Callers check for a negative offset first, since -1 would wrap to the address just before the
// object.
std::uint32_t At(std::uint32_t object, std::int32_t offset) { return object + static_cast<std::uint32_t>(offset); }

// The offset of a property of `object`'s class, the mouse-look mutex held; -1 for a null object.
std::int32_t OffsetLocked(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  if (object == 0) return -1;
  return CachedOffsetLocked(base, ClassOf(base, object), slot, name);
}

std::uint32_t WordLocked(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  std::int32_t offset = OffsetLocked(base, object, slot, name);
  return offset < 0 ? 0 : LoadU32(base, At(object, offset));
}

std::uint8_t ByteLocked(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  std::int32_t offset = OffsetLocked(base, object, slot, name);
  return offset < 0 ? 0 : rex::memory::Load<std::uint8_t>(base, At(object, offset));
}

// 1, 0, or -1 when the class has no such bit.
int BitOf(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  BoolField bit = CachedBool(base, ClassOf(base, object), slot, name);
  if (bit.offset < 0) return -1;
  return (LoadU32(base, At(object, bit.offset)) & bit.mask) != 0 ? 1 : 0;
}

MouseShare* ShareOf(std::uint32_t player_input) {
  auto it = g_mouse_shares.find(player_input);
  return it == g_mouse_shares.end() ? nullptr : &it->second;
}

// Falls back to 1 when the value is missing, zero or negative, which lets RecordSprint divide by
// it.
float TimeDilationOf(const std::uint8_t* base, std::uint32_t controller) {
  std::uint32_t world = WordLocked(base, controller, Slot::kWorldInfo, "WorldInfo");
  if (world == 0) return 1.0f;
  std::int32_t at = OffsetLocked(base, world, Slot::kTimeDilation, "TimeDilation");
  if (at < 0) return 1.0f;
  float dilation = LoadF32(base, At(world, at));
  return dilation > 0.0f ? dilation : 1.0f;
}

// Records the class before searching, so a class without the field is not searched again;
// g_grain_offset then stays -1 and its effects are skipped.
void FindGrainBit(const std::uint8_t* base, std::uint32_t cls) {
  g_grain_class = cls;
  for (std::uint32_t field = LoadU32(base, cls + kStructChildren); field != 0;
       field = LoadU32(base, field + kFieldNext)) {
    if (!ObjectNameIs(base, field, "bEnableImageGrain")) continue;
    std::uint32_t mask = LoadU32(base, field + kBoolPropertyMask);
    // Exactly one bit must be set: 0x40 & 0x3F is 0 and passes, while 0x60 & 0x5F is 0x40 and is
    // refused.
    if (mask == 0 || (mask & (mask - 1)) != 0) continue;
    g_grain_offset = static_cast<std::int32_t>(LoadU32(base, field + kPropertyOffset));
    g_grain_mask = mask;
  }
  Info("[Tolva grain] UberPostProcessEffect.bEnableImageGrain at +{}, bit 0x{:08X}", g_grain_offset,
       g_grain_mask);
}

void ApplyFilmGrainToChain(std::uint8_t* base, std::uint32_t chain, bool enabled) {
  std::int32_t effects_at = OffsetLocked(base, chain, Slot::kEffects, "Effects");
  if (effects_at < 0) return;
  std::uint32_t data = LoadU32(base, At(chain, effects_at));
  std::uint32_t count = std::min(LoadU32(base, At(chain, effects_at) + 4), kMaxChainEffects);
  if (data == 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t effect = LoadU32(base, data + 4 * i);
    if (effect == 0) continue;
    std::uint32_t effect_class = ClassOf(base, effect);
    if (g_grain_class == 0) {
      if (effect_class == 0 || !ObjectNameIs(base, effect_class, "UberPostProcessEffect")) continue;
      FindGrainBit(base, effect_class);
    }
    if (effect_class != g_grain_class || g_grain_offset < 0) continue;
    std::uint32_t word_at = At(effect, g_grain_offset);
    std::uint32_t word = LoadU32(base, word_at);
    bool on = (word & g_grain_mask) != 0;
    // try_emplace keeps the first state seen, so a bit this code has since cleared is not mistaken
    // for the game's setting.
    auto [it, added] = g_grain_effects.try_emplace(effect, GrainEffect{effect_class, on});
    if (!added && it->second.effect_class != effect_class) it->second = {effect_class, on};
    if (!enabled) {
      if (on) StoreU32(base, word_at, word & ~g_grain_mask);
    } else if (on != it->second.original) {
      StoreU32(base, word_at, it->second.original ? word | g_grain_mask : word & ~g_grain_mask);
    }
  }
}

// Works out how far the mouse may turn the camera in this tick of a sprint. Leaving early keeps
// running false, as DriveMouseLook set it, and then PutBackMouseShare applies neither the cap nor
// the run sensitivity.
void RecordSprint(const std::uint8_t* base, std::uint32_t controller, std::uint32_t player_input, float delta_time,
                  float scale, MouseShare& share) {
  std::uint32_t pawn = WordLocked(base, controller, Slot::kMyDunPawn, "MyDunPawn");
  if (pawn == 0) return;
  std::int32_t move_at = OffsetLocked(base, pawn, Slot::kSpecialMove, "SpecialMove");
  if (move_at < 0 || rex::memory::Load<std::uint8_t>(base, At(pawn, move_at)) != kSprintMove) return;
  std::uint32_t special = 0;
  std::int32_t moves_at = OffsetLocked(base, pawn, Slot::kSpecialMoves, "SpecialMoves");
  if (moves_at >= 0) {
    std::uint32_t data = LoadU32(base, At(pawn, moves_at));
    if (data != 0 && LoadU32(base, At(pawn, moves_at) + 4) > kSprintMoveIndex) {
      special = LoadU32(base, data + 4 * kSprintMoveIndex);
    }
  }
  std::int32_t look_at = OffsetLocked(base, player_input, Slot::kLookRightScale, "LookRightScale");
  int fov_bit = BitOf(base, player_input, Slot::kEnableFOVScaling, "bEnableFOVScaling");
  std::int32_t steer_at = special == 0 ? -1 : OffsetLocked(base, special, Slot::kSteeringPct, "SteeringPct");
  if (steer_at < 0 || look_at < 0) {
    if (!g_sprint_logged.exchange(true)) {
      Warn(
          "[Tolva mouse] Sprint: cannot find its steering (SpecialMoves {}, SteeringPct {}, LookRightScale {}); "
          "the mouse turn is not capped",
          moves_at, steer_at, look_at);
    }
    return;
  }
  float steer = LoadF32(base, At(special, steer_at));
  // 0.01111 is about 1/90, so a view of 90 leaves the turn nearly as it is and one of 45 halves
  // it; without the scaling bit the factor is 1.
  float fov_factor = fov_bit == 1 && share.view_fov > 0.0f ? share.view_fov * 0.01111f : 1.0f;
  // Dividing by the dilation stretches the step again: 0.005 at half speed gives 0.01.
  float rate = delta_time / TimeDilationOf(base, controller);
  share.running = true;
  share.steer_cap = steer * 100.0f * rate * LoadF32(base, At(player_input, look_at)) * fov_factor / scale;
  // A zero time step skips the message, which divides by rate, without using up its single
  // showing.
  if (rate > 0.0f && !g_sprint_logged.exchange(true)) {
    float turn = share.steer_cap * share.multiplier / rate * 360.0f * (1.0f / 65536.0f);
    Info("[Tolva mouse] Sprint: SteeringPct {:.3f}, a full A/D steer turns {:.0f} degrees/s, the mouse at most {:.0f}",
         steer, turn, static_cast<double>(turn) * FLAGS_mnk_run_turn_limit_storage_());
  }
}

// The walk up the class chain only decides whether the class qualifies; the offset is then asked
// of cls itself. -1 when neither the class nor an ancestor is GameThirdPersonCameraMode.
std::int32_t CameraModeFovOffset(const std::uint8_t* base, std::uint32_t cls) {
  for (std::uint32_t s = cls; s != 0; s = LoadU32(base, s + kStructSuper)) {
    if (ObjectNameIs(base, s, "GameThirdPersonCameraMode")) return ClassPropertyOffset(base, cls, "FOVAngle");
  }
  return -1;
}

}  // namespace

// Takes no lock of its own, so the caller must hold the mouse-look mutex, as
// SuspendBulletAimAssist does. Ids 0 to 3 pass; the unsigned comparison also turns a stored -1
// into no user.
int UserOfController(std::uint8_t* base, std::uint32_t controller) {
  if (controller == 0) return -1;
  std::uint32_t player = WordLocked(base, controller, Slot::kPlayer, "Player");
  if (player == 0) return -1;
  std::int32_t id_at = OffsetLocked(base, player, Slot::kControllerId, "ControllerId");
  if (id_at < 0) return -1;
  std::uint32_t id = LoadU32(base, At(player, id_at));
  return id < 4 ? static_cast<int>(id) : -1;
}

// Goes through the player's, the world's and the engine's default chain; the engine is reached as
// the outer object of the viewport client. With no player only the world's chain is reached. The
// caller holds the mouse-look mutex.
void ApplyFilmGrain(std::uint8_t* base, std::uint32_t controller, std::uint32_t player) {
  const bool grain = FLAGS_film_grain_storage_();
  if (player != 0) {
    ApplyFilmGrainToChain(base, WordLocked(base, player, Slot::kPlayerPostProcess, "PlayerPostProcess"), grain);
  }
  std::uint32_t world = WordLocked(base, controller, Slot::kWorldInfo, "WorldInfo");
  if (world != 0) {
    ApplyFilmGrainToChain(base, WordLocked(base, world, Slot::kWorldPostProcessChain, "WorldPostProcessChain"),
                          grain);
  }
  std::uint32_t viewport = player == 0 ? 0 : WordLocked(base, player, Slot::kViewportClient, "ViewportClient");
  std::uint32_t engine = viewport == 0 ? 0 : LoadU32(base, viewport + kObjectOuter);
  if (engine != 0) {
    ApplyFilmGrainToChain(base, WordLocked(base, engine, Slot::kDefaultPostProcess, "DefaultPostProcess"), grain);
  }
}

// Starts a player's tick: gathers the guest addresses ApplyMouseLook needs, resets the share and
// hands over. The caller holds the mouse-look mutex, because g_mouse_shares and the offset cache
// are used without locking here.
void DriveMouseLook(std::uint8_t* base, int user, std::uint32_t controller, std::uint32_t player_input,
                    const MouseLookOffsets& offsets) {
  tolva::input::MouseLookTarget target;
  target.mouse_x = At(player_input, offsets.mouse_x);
  target.mouse_y = At(player_input, offsets.mouse_y);
  target.sensitivity = At(player_input, offsets.sensitivity);
  target.base_fov = static_cast<float>(FLAGS_field_of_view_storage_());
  std::uint32_t camera = WordLocked(base, controller, Slot::kPlayerCamera, "PlayerCamera");
  std::int32_t cache_at = OffsetLocked(base, camera, Slot::kCameraCache, "CameraCache");
  if (camera != 0 && cache_at >= 0) {
    float fov = LoadF32(base, At(camera, cache_at) + kCameraCacheFov);
    // A value outside this range, such as 0, is ignored and view_fov keeps its default.
    if (fov > 1.0f && fov < 170.0f) target.view_fov = fov;
  }
  MouseShare& share = g_mouse_shares[player_input];
  share.user = user;
  share.yaw = 0.0f;
  share.pitch = 0.0f;
  share.taken_out = false;
  share.view_fov = target.view_fov;
  share.running = false;
  share.on_mouse = tolva::input::ApplyMouseLook(base, static_cast<std::uint32_t>(user), target);
  if (!share.on_mouse) return;
  BoolField smoothing = CachedBool(base, ClassOf(base, player_input), Slot::kEnableMouseSmoothing,
                                   "bEnableMouseSmoothing");
  if (smoothing.offset < 0) return;
  std::uint32_t word = LoadU32(base, At(player_input, smoothing.offset));
  if (word & smoothing.mask) StoreU32(base, At(player_input, smoothing.offset), word & ~smoothing.mask);
}

// ApplyFieldOfView multiplies the camera's angle by Scale(); both look axes are divided by it
// here. With the option at 100 an aTurn of 50 becomes 40.
void CompensateFieldOfView(std::uint8_t* base, std::uint32_t player_input) {
  const float scale = Scale();
  if (scale == 1.0f) return;
  std::int32_t turn_at, look_at;
  {
    std::lock_guard lock(MouseLookMutex());
    turn_at = OffsetLocked(base, player_input, Slot::kTurn, "aTurn");
    look_at = OffsetLocked(base, player_input, Slot::kLookUp, "aLookUp");
  }
  if (turn_at < 0 || look_at < 0) return;
  StoreFloat(base, At(player_input, turn_at), LoadF32(base, At(player_input, turn_at)) / scale);
  StoreFloat(base, At(player_input, look_at), LoadF32(base, At(player_input, look_at)) / scale);
}

// Works out which part of aTurn and aLookUp came from the mouse, without changing either. Early
// returns leave the zeros DriveMouseLook wrote, so nothing is taken out later in the tick.
void RecordMouseShare(std::uint8_t* base, std::uint32_t player_input, float delta_time) {
  std::lock_guard lock(MouseLookMutex());
  MouseShare* share = ShareOf(player_input);
  if (!share || !share->on_mouse) return;
  std::int32_t mouse_x_at = OffsetLocked(base, player_input, Slot::kMouseX, "aMouseX");
  std::int32_t mouse_y_at = OffsetLocked(base, player_input, Slot::kMouseY, "aMouseY");
  std::int32_t turn_at = OffsetLocked(base, player_input, Slot::kTurn, "aTurn");
  std::int32_t look_at = OffsetLocked(base, player_input, Slot::kLookUp, "aLookUp");
  std::int32_t strafe_at = OffsetLocked(base, player_input, Slot::kStrafe, "bStrafe");
  int invert_mouse = BitOf(base, player_input, Slot::kInvertMouse, "bInvertMouse");
  int invert_turn = BitOf(base, player_input, Slot::kInvertTurn, "bInvertTurn");
  std::uint32_t controller = LoadU32(base, player_input + kObjectOuter);
  if (mouse_x_at < 0 || mouse_y_at < 0 || turn_at < 0 || look_at < 0 || controller == 0) return;
  if (ByteLocked(base, controller, Slot::kIgnoreLookInput, "bIgnoreLookInput") != 0) return;

  const float scale = Scale();
  // The same division CompensateFieldOfView gives the axes, so that share and axis are in the same
  // units.
  float yaw = LoadF32(base, At(player_input, mouse_x_at)) / scale;
  float pitch = LoadF32(base, At(player_input, mouse_y_at)) / scale;
  if (invert_turn == 1) yaw = -yaw;
  if (invert_mouse == 1) pitch = -pitch;
  bool strafing = strafe_at >= 0 && rex::memory::Load<std::uint8_t>(base, At(player_input, strafe_at)) != 0;
  // Horizontal mouse movement that went into strafing, or an axis the guest zeroed, holds no turn;
  // taking a share out of it would leave a false opposite turn.
  if (strafing || LoadF32(base, At(player_input, turn_at)) == 0.0f) yaw = 0.0f;
  if (LoadF32(base, At(player_input, look_at)) == 0.0f) pitch = 0.0f;
  share->yaw = yaw;
  share->pitch = pitch;
  RecordSprint(base, controller, player_input, delta_time, scale, *share);
}

// Returns the mouse's turn after the guest's processing, without the look multiplier it would have
// received. Only DriveMouseLook clears taken_out, so this is to be called once a tick; another
// call would add the share again.
void PutBackMouseShare(std::uint8_t* base, std::uint32_t player_input) {
  std::lock_guard lock(MouseLookMutex());
  MouseShare* share = ShareOf(player_input);
  if (!share || !share->on_mouse) return;
  if (!share->taken_out) {
    share->carry_yaw = 0.0f;
    share->carry_pitch = 0.0f;
    return;
  }
  std::int32_t turn_at = OffsetLocked(base, player_input, Slot::kTurn, "aTurn");
  std::int32_t look_at = OffsetLocked(base, player_input, Slot::kLookUp, "aLookUp");
  if (turn_at < 0 || look_at < 0) return;
  std::uint32_t controller = LoadU32(base, player_input + kObjectOuter);
  const float dilation = TimeDilationOf(base, controller);
  const float run = share->running ? static_cast<float>(FLAGS_mnk_run_sensitivity_storage_()) : 1.0f;
  const float turn_now = LoadF32(base, At(player_input, turn_at));
  float turn = std::fma(run * share->yaw, dilation, turn_now);
  if (share->running) {
    // The larger of the guest's own turn and the mouse cap, so the guest's turn is not cut by
    // itself. With a guest turn of -10, a cap of 120 and a sum of -210, the result is -120.
    float limit = std::max(std::fabs(turn_now), share->steer_cap * share->multiplier *
                                                    static_cast<float>(FLAGS_mnk_run_turn_limit_storage_()));
    if (std::fabs(turn) > limit) {
      turn = std::copysign(limit, turn);
      // The carry is added after the cap, so it is dropped here to keep the capped turn at the
      // limit.
      share->carry_yaw = 0.0f;
    }
  }
  float look = std::fma(run * share->pitch, dilation, LoadF32(base, At(player_input, look_at)));
  turn += share->carry_yaw;
  look += share->carry_pitch;
  // Keeps slow movement from getting lost when the axes are cut to whole units: 0.4 a tick gives
  // 0.4, 0.8 and 1.2, reaching a unit on the third. trunc keeps the sign, so -2.25 carries -0.25.
  share->carry_yaw = turn - std::trunc(turn);
  share->carry_pitch = look - std::trunc(look);
  StoreFloat(base, At(player_input, turn_at), turn);
  StoreFloat(base, At(player_input, look_at), look);
}

// Notes both axes just before the guest scales them, so TakeOutMouseShare can derive the factor.
// Empty when the mouse has no part in this tick or it has been taken out already; then there is
// nothing to pass to TakeOutMouseShare.
std::optional<LookBeforeScaling> BeforeSensitivityScaling(std::uint8_t* base, std::uint32_t controller) {
  std::lock_guard lock(MouseLookMutex());
  std::uint32_t player_input = WordLocked(base, controller, Slot::kPlayerInput, "PlayerInput");
  if (player_input == 0) return std::nullopt;
  MouseShare* share = ShareOf(player_input);
  if (!share || !share->on_mouse || share->taken_out || (share->yaw == 0.0f && share->pitch == 0.0f)) {
    return std::nullopt;
  }
  std::int32_t turn_at = OffsetLocked(base, player_input, Slot::kTurn, "aTurn");
  std::int32_t look_at = OffsetLocked(base, player_input, Slot::kLookUp, "aLookUp");
  if (turn_at < 0 || look_at < 0) return std::nullopt;
  LookBeforeScaling before{player_input, At(player_input, turn_at), At(player_input, look_at), 0.0f, 0.0f};
  before.turn_value = LoadF32(base, before.turn);
  before.look_up_value = LoadF32(base, before.look_up);
  return before;
}

// The guest's factor is measured, not read: an axis of 40 that comes out as 20 gives 0.5. With 30
// of the 40 from the mouse, 20 - 0.5 * 30 leaves 5, which is the stick's 10 scaled by the same
// factor.
void TakeOutMouseShare(std::uint8_t* base, const LookBeforeScaling& before) {
  std::lock_guard lock(MouseLookMutex());
  MouseShare& share = g_mouse_shares[before.player_input];
  const float turn = LoadF32(base, before.turn);
  const float look = LoadF32(base, before.look_up);
  float m = share.multiplier;
  // The larger axis gives the steadier quotient; when both are at most 0.001 the last multiplier
  // is kept, which avoids dividing by something near 0.
  if (std::fabs(before.turn_value) > 0.001f && std::fabs(before.turn_value) >= std::fabs(before.look_up_value)) {
    m = turn / before.turn_value;
  } else if (std::fabs(before.look_up_value) > 0.001f) {
    m = look / before.look_up_value;
  }
  if (std::fabs(m - share.multiplier) > 0.001f && g_sensitivity_messages < kSensitivityMessages) {
    ++g_sensitivity_messages;
    Info("[Tolva mouse] Profile look sensitivity {:.3f}, kept off the mouse (player {})", m, share.user + 1);
  }
  share.multiplier = m;
  StoreFloat(base, before.turn, std::fma(-m, share.yaw, turn));
  StoreFloat(base, before.look_up, std::fma(-m, share.pitch, look));
  share.taken_out = true;
}

// Saves the yaw and pitch out-parameters before the guest function in the frame alters them. It
// also applies in a tick without mouse movement, as long as PlaysWithMouse says so; otherwise
// adhesion could turn the view while the mouse rests.
std::optional<AdhesionBefore> BeforeViewAdhesion(std::uint8_t* base, std::uint32_t controller, std::uint32_t frame) {
  bool aims = false;
  {
    std::lock_guard lock(MouseLookMutex());
    MouseShare* share = ShareOf(WordLocked(base, controller, Slot::kPlayerInput, "PlayerInput"));
    aims = share && share->on_mouse &&
           (share->yaw != 0.0f || share->pitch != 0.0f ||
            tolva::input::PlaysWithMouse(static_cast<std::uint32_t>(share->user)));
  }
  if (!aims) return std::nullopt;
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::int32_t yaw_at = ParamOffset(base, function, "out_YawRot");
  std::int32_t pitch_at = ParamOffset(base, function, "out_PitchRot");
  if (yaw_at < 0 || pitch_at < 0) return std::nullopt;
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  AdhesionBefore before{At(locals, yaw_at), At(locals, pitch_at), 0, 0};
  before.yaw = LoadU32(base, before.yaw_at);
  before.pitch = LoadU32(base, before.pitch_at);
  return before;
}

void UndoViewAdhesion(std::uint8_t* base, const AdhesionBefore& before) {
  std::uint32_t yaw = LoadU32(base, before.yaw_at);
  std::uint32_t pitch = LoadU32(base, before.pitch_at);
  if ((yaw != before.yaw || pitch != before.pitch) && !g_adhesion_logged.exchange(true)) {
    Info("[Tolva mouse] View adhesion kept off the mouse (it turned yaw {} -> {}, pitch {} -> {})",
         static_cast<std::int32_t>(before.yaw), static_cast<std::int32_t>(yaw),
         static_cast<std::int32_t>(before.pitch), static_cast<std::int32_t>(pitch));
  }
  StoreU32(base, before.yaw_at, before.yaw);
  StoreU32(base, before.pitch_at, before.pitch);
}

// Zeroes the weapon's two aim-assist scales for the length of one guest call; the caller hands the
// result to RestoreBulletAimAssist afterwards, or the weapon keeps the zeros. An empty result
// means nothing was written.
std::optional<SuspendedAimAssist> SuspendBulletAimAssist(std::uint8_t* base, std::uint32_t controller,
                                                         std::uint32_t frame) {
  std::lock_guard lock(MouseLookMutex());
  int user = UserOfController(base, controller);
  if (user < 0 || !tolva::input::PlaysWithMouse(static_cast<std::uint32_t>(user))) return std::nullopt;
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::int32_t w_at = ParamOffset(base, function, "W");
  if (w_at < 0) return std::nullopt;
  std::uint32_t weapon = LoadU32(base, At(LoadU32(base, frame + kFrameLocals), w_at));
  if (weapon == 0) return std::nullopt;
  std::int32_t scale_at = OffsetLocked(base, weapon, Slot::kAimAssistScale, "AimAssistScale");
  std::int32_t targeting_at =
      OffsetLocked(base, weapon, Slot::kAimAssistScaleWhileTargeting, "AimAssistScaleWhileTargeting");
  if (!g_aim_assist_logged.exchange(true)) {
    Info("[Tolva mouse] Bullet aim assist kept off the mouse ({}: AimAssistScale at {}, "
         "AimAssistScaleWhileTargeting at {})",
         ObjectName(base, ClassOf(base, weapon)), scale_at, targeting_at);
  }
  if (scale_at < 0 || targeting_at < 0) return std::nullopt;
  SuspendedAimAssist suspended{At(weapon, scale_at), At(weapon, targeting_at), 0, 0};
  // Kept as raw words, so the restore is exact to the bit.
  suspended.scale = LoadU32(base, suspended.scale_at);
  suspended.targeting = LoadU32(base, suspended.targeting_at);
  StoreFloat(base, suspended.scale_at, 0.0f);
  StoreFloat(base, suspended.targeting_at, 0.0f);
  return suspended;
}

void RestoreBulletAimAssist(std::uint8_t* base, const SuspendedAimAssist& suspended) {
  StoreU32(base, suspended.scale_at, suspended.scale);
  StoreU32(base, suspended.targeting_at, suspended.targeting);
}

// Multiplies a camera mode's FOVAngle by Scale() without compounding. With the option at 100, 70
// becomes 87.5; the next call finds 87.5, knows it as its own and starts from 70 again. If the
// game writes 50, that becomes the new original and 62.5 is stored.
void ApplyFieldOfView(std::uint8_t* base, std::uint32_t camera_mode) {
  if (camera_mode == 0) return;
  std::lock_guard lock(g_fov_mutex);
  const std::uint32_t cls = ClassOf(base, camera_mode);
  auto found = g_fov_offsets.find(cls);
  if (found == g_fov_offsets.end()) {
    found = g_fov_offsets.emplace(cls, CameraModeFovOffset(base, cls)).first;
    if (found->second >= 0) {
      Info("[Tolva fov] Camera mode {}: FOVAngle at +{}", ObjectName(base, cls), found->second);
    }
  }
  const std::int32_t off = found->second;
  if (off < 0) return;
  const std::uint32_t at = At(camera_mode, off);
  const std::uint32_t cur = LoadU32(base, at);
  ScaledFieldOfView& entry = g_scaled_fov[camera_mode];
  // A new entry, or an address now used by a different class: whatever was remembered does not
  // apply.
  if (entry.mode_class != cls) {
    entry.mode_class = cls;
    entry.original = std::bit_cast<float>(cur);
  } else if (FloatBits(entry.written) != cur) {
    entry.original = std::bit_cast<float>(cur);
  }
  const float scaled = Scale() * entry.original;
  entry.written = scaled;
  if (FloatBits(scaled) != cur) StoreFloat(base, at, scaled);
}

}  // namespace tolva::script
