#pragma once
// The keyboard-and-mouse device: a pad made from the keys and mouse buttons
// held in the window, through the keybind_ flags, read at every poll so a
// changed binding counts at once. With mnk_mode and mnk_mouse on, the
// mouse's movement turns the camera (TakeMouseLook).
#include <memory>

#include "rex/input/input_system.h"
#include "rex/ui/window.h"

namespace rex::input {

std::unique_ptr<InputDriver> CreateKeyboardMouseDriver(ui::Window* window);

}  // namespace rex::input
