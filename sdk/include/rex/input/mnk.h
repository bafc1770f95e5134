#pragma once
// The keyboard-and-mouse driver as the game's menus use it.
#include <cstdint>

namespace rex::input::mnk {

enum class StartKey : int { kNone = 0, kReturn = 1, kEscape = 2 };
// The keyboard key behind the Start press being handled now.
StartKey HeldStartKey();
// One menu press of the pad button (X_INPUT_GAMEPAD_A, X_INPUT_GAMEPAD_B) on the next poll.
void PressForMenu(std::uint16_t button);

}  // namespace rex::input::mnk
