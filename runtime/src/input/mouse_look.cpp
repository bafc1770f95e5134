/*
 * Turns the mouse movement of one take into values for the engine's two mouse axes in guest
 * memory. ApplyMouseLook takes the movement from the installed input system, drops it while an
 * overlay blocks, scales it by sensitivity, acceleration and field of view, and writes it
 * big-endian. The input system pointer is atomic and stays null until InstallMouseLook, and until
 * then the functions here report no mouse.
 */
#include "input/mouse_look.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "input/activity.h"
#include "input/overlay_input.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/sdk_flags.h"

REX_DEFINE_FLAG(double, mnk_aim_sensitivity, 1.0, "Input",
                "Mouse look while aiming, as mnk_sensitivity is the rest of the time (Options, Keyboard and "
                "mouse, Settings)",
                .range(0.01, 10));
REX_DEFINE_FLAG(double, mnk_zoom_sensitivity, 1.0, "Input",
                "Mouse look while zoomed in, as mnk_sensitivity is the rest of the time", .range(0.01, 10));
REX_DEFINE_FLAG(double, mnk_run_sensitivity, 1.0, "Input",
                "Mouse look while velk running, as a share of the rest of the time: the game turns the stick "
                "slower then",
                .range(0.1, 1));
REX_DEFINE_FLAG(double, mnk_run_turn_limit, 2.0, "Input",
                "While velk running, the fastest the mouse turns sideways, as a multiple of a full A or D "
                "steer: above 1 it steers better than the keyboard, without flicking round",
                .range(1, 10));
REX_DEFINE_FLAG(bool, mnk_invert_y, false, "Input", "Moving the mouse forward looks down");
REX_DEFINE_FLAG(double, mnk_mouse_acceleration, 0.0, "Input",
                "Mouse acceleration: 0 turns the same angle per pixel at any speed (as PC shooters do by "
                "default); up to 1, fast motion turns up to three times further",
                .range(0, 1));

namespace tolva::input {
namespace {

// With all sensitivities at 1 and no acceleration, 10 pixels to the right write 80.
constexpr double kRotatorUnitsPerPixel = 8.0;
// Pixels per take at which acceleration has its full effect.
constexpr double kAccelerationFullSpeed = 80.0;

std::atomic<rex::input::InputSystem*> g_input{nullptr};
std::atomic<bool> g_logged{false};

}  // namespace

void InstallMouseLook(rex::input::InputSystem* input) { g_input.store(input); }
rex::input::InputSystem* MouseLookInput() { return g_input.load(); }

bool PlaysWithMouse(std::uint32_t user) {
  rex::input::InputSystem* input = g_input.load();
  // The range check comes first, so ActiveKind is asked only about users 0 to 3.
  return input && user < 4 && input->ActiveKind(user) == rex::input::ActiveDeviceKind::kKeyboardMouse;
}

bool ApplyMouseLook(std::uint8_t* base, std::uint32_t user, const MouseLookTarget& target) {
  rex::input::InputSystem* input = g_input.load();
  rex::input::InputDriver::MouseLook look;
  if (!input || !input->TakeMouseLook(user, look)) return false;
  // Comes before the overlay check, so moving the mouse over an open overlay still resets the idle
  // timer. Only user 0 counts, and a take without movement does not.
  if (user == 0 && (look.dx != 0.0f || look.dy != 0.0f)) NoteActivity();
  // Movement over an open overlay is the overlay's: the camera behind it stays still.
  if (OverlayBlocking()) look.dx = look.dy = 0.0f;
  // From here on a blocked take is a movement of zero. It still runs to the end and writes 0 to
  // both axes, so no earlier value is left there.
  const double dx = look.dx;
  const double dy = FLAGS_mnk_invert_y_storage_() ? -look.dy : look.dy;

  // A broken engine setting (0, negative, not a number) is repaired, never divided by.
  float engine_sensitivity = rex::memory::Load<float>(base, target.sensitivity);
  // Written as a negated test because a comparison with NaN is false: "<= 0" would let NaN
  // through.
  if (!(engine_sensitivity > 0.0f)) {
    engine_sensitivity = 1.0f;
    rex::memory::Store<float>(base, target.sensitivity, engine_sensitivity);
  }
  // The exchange lets a single caller through, so the line is logged once per process and not on
  // each take.
  if (!g_logged.exchange(true)) {
    rex::log::core()->info("[Tolva mouse] Mouse look turns the camera directly (player {}, engine MouseSensitivity {})",
                           user + 1, rex::memory::Load<float>(base, target.sensitivity));
  }

  // Zoom wins when a take is both zoomed and aiming.
  const double sensitivity = look.zoomed   ? FLAGS_mnk_zoom_sensitivity_storage_()
                             : look.aiming ? FLAGS_mnk_aim_sensitivity_storage_()
                                           : FLAGS_mnk_sensitivity_storage_();
  // The length of the whole movement, so both axes get the same factor and the direction is kept.
  // A take of 24 by 32 pixels has speed 40; with acceleration 0.5 the factor is 1 + 2 * 0.5 * 0.5
  // = 1.5. It tops out at 3, with acceleration 1 and 80 pixels or more.
  const double speed = std::hypot(dx, dy);
  const double acceleration = FLAGS_mnk_mouse_acceleration_storage_();
  double per_pixel = sensitivity * kRotatorUnitsPerPixel *
                     (1.0 + 2.0 * acceleration * std::min(1.0, speed / kAccelerationFullSpeed)) /
                     engine_sensitivity;
  // A narrower view while aiming turns less per unit, so the value written rises.
  if (look.aiming && !look.zoomed && target.view_fov > 0.0f && target.base_fov > 0.0f) {
    // A base view of 80 narrowed to 40 doubles the value. The checks above skip this when either
    // view is 0, which also keeps the division from a zero divisor.
    per_pixel *= static_cast<double>(target.base_fov) / static_cast<double>(target.view_fov);
  }
  rex::memory::Store<float>(base, target.mouse_x, static_cast<float>(per_pixel * dx));
  // Moving the mouse forward (a negative dy) looks up unless inverted.
  rex::memory::Store<float>(base, target.mouse_y, static_cast<float>(per_pixel * -dy));
  // Also true for a take without movement: it says that the axes were written, not that the camera
  // turns.
  return true;
}

}  // namespace tolva::input
