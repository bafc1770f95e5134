// Apart from the input system, so that a program can give its own.
#include "rex/input/mnk.h"

#include "rex/input/input_system.h"
#include "rex/input/keyboard_mouse.h"

namespace rex::input::mnk {

// The keyboard's virtual pad presses Start with the keys bound to it.
StartKey HeldStartKey() { return HeldKeyboardStartKey(); }

void PressForMenu(std::uint16_t button) { InputSystem::QueueMenuPress(button); }

}  // namespace rex::input::mnk
