#pragma once
// What FindControllerDevices answers in place of the system's nodes while
// set; the tests set it (rex/testing/controller_devices.h).
#include <functional>
#include <mutex>
#include <vector>

#include "rex/input/controller_devices.h"

namespace rex::input::sdl::detail {

extern std::mutex g_devices_mutex;
extern std::function<std::vector<ControllerDevice>()> g_devices;  // behind g_devices_mutex

}  // namespace rex::input::sdl::detail
