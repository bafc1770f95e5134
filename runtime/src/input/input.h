#pragma once
// The input area as the rest of the game program uses it: the player
// assignment, activity and overlay input, mouse look and the scripted pad.
#include <cstdint>

#include "input/activity.h"
#include "input/assignment_install.h"
#include "input/mouse_look.h"
#include "input/overlay_input.h"
#include "input/player_assignment.h"
#include "input/scripted_pad.h"

// The SDK's keyboard-and-mouse driver as the menus use it.
namespace rex::input::mnk {

enum class StartKey : int { kNone = 0, kReturn = 1, kEscape = 2 };
// The keyboard key behind the Start press being handled now.
StartKey HeldStartKey();
// One menu press of the pad button on the next poll.
void PressForMenu(std::uint16_t button);

}  // namespace rex::input::mnk
