/*
 * Stores the caller's function that returns controller devices in a shared global, holding its
 * mutex meanwhile.
 */
#include "rex/testing/controller_devices.h"

#include <utility>

#include "controller_devices_state.h"

namespace rex::input::sdl::testing {

void SetControllerDevices(std::function<std::vector<ControllerDevice>()> devices) {
  std::lock_guard lock(detail::g_devices_mutex);
  detail::g_devices = std::move(devices);
}

}  // namespace rex::input::sdl::testing
