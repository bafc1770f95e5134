#pragma once
// The input area as the rest of the game program uses it: the player
// assignment, activity and overlay input, mouse look and the scripted pad.
#include <cstdint>
#include <string>
#include <vector>

#include "input/activity.h"
#include "input/assignment_install.h"
#include "input/overlay_input.h"
#include "input/player_assignment.h"
#include "rex/cvar.h"
#include "rex/input/input_system.h"

REX_DECLARE_FLAG(double, mnk_run_sensitivity);
REX_DECLARE_FLAG(double, mnk_run_turn_limit);

namespace tolva::input {

// Guest addresses the mouse movement of a tick is written to.
struct MouseLookTarget {
  std::uint32_t mouse_x = 0;
  std::uint32_t mouse_y = 0;
  std::uint32_t sensitivity = 0;
  float view_fov = 0.0f;
  float base_fov = 0.0f;
};

// True, with the movement written, when `user` (0 to 3) has mouse look this tick.
bool ApplyMouseLook(std::uint8_t* base, std::uint32_t user, const MouseLookTarget& target);
bool PlaysWithMouse(std::uint32_t user);

struct ScriptedPadInput {
  std::vector<std::string> buttons;
  float left_x = 0.0f;
  float left_y = 0.0f;
  float right_x = 0.0f;
  float right_y = 0.0f;
  double hold_seconds = 0.2;
};

// Empty text when queued, else why not.
std::string QueueScriptedPadInput(const ScriptedPadInput& input);

}  // namespace tolva::input

// The SDK's keyboard-and-mouse driver as the menus use it.
namespace rex::input::mnk {

enum class StartKey : int { kNone = 0, kReturn = 1, kEscape = 2 };
// The keyboard key behind the Start press being handled now.
StartKey HeldStartKey();
// One menu press of the pad button on the next poll.
void PressForMenu(std::uint16_t button);

}  // namespace rex::input::mnk
