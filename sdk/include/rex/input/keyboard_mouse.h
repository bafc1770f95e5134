#pragma once
// The keyboard-and-mouse device: a pad made from the keys and mouse buttons
// held in the window, through the keybind_ flags, read at every poll so a
// changed binding counts at once. With mnk_mode and mnk_mouse on, the
// mouse's movement turns the camera (TakeMouseLook), and the pointer stays
// captured while the focused window shows no overlay that needs it.
#include <functional>
#include <memory>

#include "rex/input/input_system.h"
#include "rex/input/mnk.h"
#include "rex/ui/window.h"

namespace rex::input {

// Hears every change of the capture; by default the window's, switched on its UI thread.
using PointerCapture = std::function<void(bool captured)>;

std::unique_ptr<InputDriver> CreateKeyboardMouseDriver(ui::Window* window, PointerCapture capture = {});
// Return or Escape while one is held in the window and bound to Start (keybind_start), else none.
mnk::StartKey HeldKeyboardStartKey();

}  // namespace rex::input
