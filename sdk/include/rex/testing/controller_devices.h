#pragma once
// For tests: controller nodes of their own in place of the system's
// (tolva_sdk_ui_testing).
#include <functional>
#include <vector>

#include "rex/input/controller_devices.h"

namespace rex::input::sdl::testing {

// Answers in place of the system's nodes while set; an empty function restores them.
void SetControllerDevices(std::function<std::vector<ControllerDevice>()> devices);

}  // namespace rex::input::sdl::testing
