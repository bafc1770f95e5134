#pragma once
// The mouse turns the camera directly: the movement of each take, scaled to
// the engine's rotation units, goes straight into the engine's mouse axes.
#include <cstdint>

#include "rex/cvar.h"

REX_DECLARE_FLAG(double, mnk_aim_sensitivity);
REX_DECLARE_FLAG(double, mnk_zoom_sensitivity);
REX_DECLARE_FLAG(double, mnk_run_sensitivity);
REX_DECLARE_FLAG(double, mnk_run_turn_limit);
REX_DECLARE_FLAG(bool, mnk_invert_y);
REX_DECLARE_FLAG(double, mnk_mouse_acceleration);

namespace rex::input {
class InputSystem;
}

namespace tolva::input {

// Guest addresses the mouse movement of a tick is written to.
struct MouseLookTarget {
  std::uint32_t mouse_x = 0;      // the engine's horizontal mouse axis (float)
  std::uint32_t mouse_y = 0;      // the vertical one
  std::uint32_t sensitivity = 0;  // the engine's own MouseSensitivity (float)
  float view_fov = 0.0f;          // the current field of view; 0 for none
  float base_fov = 0.0f;          // the field of view when not aiming
};

// Once at start-up.
void InstallMouseLook(rex::input::InputSystem* input);
rex::input::InputSystem* MouseLookInput();
// The user (0 to 3) plays with keyboard and mouse now.
bool PlaysWithMouse(std::uint32_t user);
// True, with the movement written, when `user` has mouse look this take;
// false, with nothing written, otherwise.
bool ApplyMouseLook(std::uint8_t* base, std::uint32_t user, const MouseLookTarget& target);

}  // namespace tolva::input
