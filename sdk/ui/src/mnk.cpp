// Apart from the input system, so that a program can give its own.
#include "rex/input/mnk.h"

#include "rex/input/input_system.h"

namespace rex::input::mnk {

// This layer's keyboard presents no virtual pad, so no Start press comes from a key.
StartKey HeldStartKey() { return StartKey::kNone; }

void PressForMenu(std::uint16_t button) { InputSystem::QueueMenuPress(button); }

}  // namespace rex::input::mnk
