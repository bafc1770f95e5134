#pragma once
// The keyboard-and-mouse device: a pad made from the keys and mouse buttons
// held in the window, through the keybind_ flags, read at every poll so a
// changed binding counts at once.
#include <memory>

#include "rex/input/input_system.h"
#include "rex/ui/window.h"

namespace rex::input {

std::unique_ptr<InputDriver> CreateKeyboardMouseDriver(ui::Window* window);

}  // namespace rex::input
