#pragma once
// The input area as the rest of the game program uses it: the player
// assignment, activity and overlay input, mouse look and the scripted pad.
#include <cstdint>
#include <string>
#include <vector>

#include "input/activity.h"
#include "input/assignment_install.h"
#include "input/mouse_look.h"
#include "input/overlay_input.h"
#include "input/player_assignment.h"

namespace tolva::input {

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
