/*
 * Lists the game controllers by walking /sys/class/input and keeping the event nodes that udev
 * marks as joysticks. A function set in g_devices replaces that walk entirely. Nothing is cached,
 * so each call sees the devices of that moment.
 */
#include "rex/input/controller_devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <mutex>

#include "controller_devices_state.h"

namespace rex::input::sdl {

std::mutex detail::g_devices_mutex;
std::function<std::vector<ControllerDevice>()> detail::g_devices;

namespace {

// A file that cannot be opened gives an empty string, so a device without one of these files is
// still listed.
std::string FirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// udev keeps what it learnt of a device in its database, one "E:KEY=VALUE" line a property.
bool UdevJoystick(const std::string& node) {
  struct stat st{};
  // The database file is named by device number, which only a device node carries: major 13, minor
  // 64 leads to /run/udev/data/c13:64.
  if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  std::ifstream in("/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
  std::string line;
  while (std::getline(in, line))
    if (line == "E:ID_INPUT_JOYSTICK=1") return true;
  return false;
}

std::vector<ControllerDevice> SystemDevices() {
  std::vector<ControllerDevice> out;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input", ec)) {
    const std::string event = entry.path().filename().string();
    if (event.rfind("event", 0) != 0) continue;
    const std::string node = "/dev/input/" + event;
    if (!UdevJoystick(node)) continue;
    const auto device = entry.path() / "device";
    out.push_back({node, FirstLine(device / "name"), FirstLine(device / "id" / "vendor"),
                   FirstLine(device / "id" / "product"), ::access(node.c_str(), R_OK) == 0});
  }
  // Directory order is unspecified. Paths compare as text, so event10 comes before event2.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return out;
}

}  // namespace

std::vector<ControllerDevice> FindControllerDevices() {
  std::function<std::vector<ControllerDevice>()> devices;
  {
    std::lock_guard lock(detail::g_devices_mutex);
    // Copied under the lock and called after its release, so the function may run long or take the
    // lock itself.
    devices = detail::g_devices;
  }
  return devices ? devices() : SystemDevices();
}

}  // namespace rex::input::sdl
