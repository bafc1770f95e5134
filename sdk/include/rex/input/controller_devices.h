#pragma once
// The input event nodes of the game controllers on this system, and whether
// this process may read them.
#include <string>
#include <vector>

namespace rex::input::sdl {

struct ControllerDevice {
  std::string path;  // /dev/input/eventN
  std::string name;
  std::string vendor_id;   // four hexadecimal digits, as the kernel gives them
  std::string product_id;
  bool readable = false;
};

// Every event node that udev marks as a joystick.
std::vector<ControllerDevice> FindControllerDevices();

}  // namespace rex::input::sdl
