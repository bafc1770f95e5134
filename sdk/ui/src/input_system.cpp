/*
 * Reads controllers through the drivers and merges the devices of each user into one pad state.
 * UpdateDevices collects what the drivers list, DevicesOf picks the devices that feed a user, and
 * GetState remaps, merges and numbers their state. Gamepad fields come from the drivers
 * byte-swapped, are worked on in host order and are swapped back for the caller. One mutex covers
 * drivers, devices, assignment and filter, while the active device kinds can be read without it.
 */
#include "rex/input/input_system.h"

#include <algorithm>
#include <cstdlib>

#include "rex/logging.h"
#include "rex/memory/endian.h"

namespace rex::input {
namespace {

using memory::ByteSwap;

// There is no dead zone here: a stick value of 1 already counts as use.
bool ShowsUse(const X_INPUT_GAMEPAD& pad) {
  return pad.buttons != 0 || pad.left_trigger != 0 || pad.right_trigger != 0 || pad.thumb_lx != 0 ||
         pad.thumb_ly != 0 || pad.thumb_rx != 0 || pad.thumb_ry != 0;
}

bool SameGamepad(const X_INPUT_GAMEPAD& a, const X_INPUT_GAMEPAD& b) {
  return a.buttons == b.buttons && a.left_trigger == b.left_trigger && a.right_trigger == b.right_trigger &&
         a.thumb_lx == b.thumb_lx && a.thumb_ly == b.thumb_ly && a.thumb_rx == b.thumb_rx &&
         a.thumb_ry == b.thumb_ry;
}

// Several devices of one user: buttons add up, the stronger trigger wins and
// the first stick that is not at rest wins.
void Merge(X_INPUT_GAMEPAD& into, const X_INPUT_GAMEPAD& from) {
  into.buttons |= from.buttons;
  if (from.left_trigger > into.left_trigger) into.left_trigger = from.left_trigger;
  if (from.right_trigger > into.right_trigger) into.right_trigger = from.right_trigger;
  // Both axes come from one device. With (0, 500) already merged, another pad's (900, 0) is
  // ignored rather than mixed into (900, 500).
  if (into.thumb_lx == 0 && into.thumb_ly == 0) {
    into.thumb_lx = from.thumb_lx;
    into.thumb_ly = from.thumb_ly;
  }
  if (into.thumb_rx == 0 && into.thumb_ry == 0) {
    into.thumb_rx = from.thumb_rx;
    into.thumb_ry = from.thumb_ry;
  }
}

ActiveDeviceKind KindOf(const DeviceInfo& device) {
  // Tested before the subtype, so the synthetic keyboard device is never reported as a pad.
  if (device.synthetic && device.id == kKeyboardMouseDevice) return ActiveDeviceKind::kKeyboardMouse;
  switch (device.controller_subtype) {
    case ControllerSubtype::kXbox: return ActiveDeviceKind::kXbox;
    case ControllerSubtype::kPlayStation: return ActiveDeviceKind::kPlayStation;
    case ControllerSubtype::kNintendo: return ActiveDeviceKind::kNintendo;
    case ControllerSubtype::kUnknown: break;
  }
  return ActiveDeviceKind::kOtherPad;
}

}  // namespace

InputSystem::InputSystem() {
  for (auto& kind : active_) kind.store(ActiveDeviceKind::kNone);
}

InputSystem::~InputSystem() = default;

void InputSystem::AttachWindow(ui::Window* window) {
  window_ = window;
  std::lock_guard lock(mutex_);
  for (auto& driver : drivers_) driver->OnWindowAvailable(window);
}

void InputSystem::AddDriver(std::unique_ptr<InputDriver> driver) {
  if (!driver) return;
  // Setup runs before the driver joins the list; one that fails is destroyed on return, as this
  // function still owns it.
  if (std::uint32_t result = driver->Setup(); result != X_ERROR_SUCCESS) {
    log::core()->error("An input driver failed to set up ({:X}); it is not used", result);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    drivers_.push_back(std::move(driver));
  }
  // UpdateDevices takes the mutex itself, so the block above has released it first.
  UpdateDevices();
}

void InputSystem::SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment) {
  std::lock_guard lock(mutex_);
  assignment_ = std::move(assignment);
  // A null assignment brings back the default of DevicesOf. A new one is told the present devices
  // at once, because UpdateDevices reports only changes.
  if (!assignment_) return;
  std::vector<DeviceInfo> list;
  for (const auto& [device, driver] : devices_) list.push_back(device);
  assignment_->OnDevicesChanged(list);
}

void InputSystem::SetStateFilter(StateFilter filter) {
  std::lock_guard lock(mutex_);
  // Shared ownership lets a GetState that has copied the pointer finish its call after the filter
  // is replaced. An empty filter is stored as null, which GetState tests.
  filter_ = filter ? std::make_shared<const StateFilter>(std::move(filter)) : nullptr;
}

void InputSystem::UpdateDevices() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<DeviceInfo, InputDriver*>> found;
  for (auto& driver : drivers_) {
    std::vector<DeviceInfo> listed;
    driver->EnumerateDevices(listed);
    for (DeviceInfo& device : listed) found.emplace_back(std::move(device), driver.get());
  }
  // The assignment hears nothing when the list is the same. Order counts too: the same devices
  // listed in another order are a change.
  if (found == devices_) return;
  devices_ = std::move(found);
  if (!assignment_) return;
  std::vector<DeviceInfo> list;
  for (const auto& [device, driver] : devices_) list.push_back(device);
  assignment_->OnDevicesChanged(list);
}

std::vector<DeviceInfo> InputSystem::devices() const {
  std::lock_guard lock(mutex_);
  std::vector<DeviceInfo> out;
  for (const auto& [device, driver] : devices_) out.push_back(device);
  return out;
}

// Takes no lock; callers hold the mutex. Without an assignment user 0 gets every device and the
// other users none.
std::vector<DeviceId> InputSystem::DevicesOf(std::uint32_t user) const {
  std::vector<DeviceId> ids;
  if (assignment_) {
    assignment_->DevicesForUser(user, ids);
  } else if (user == 0) {
    for (const auto& [device, driver] : devices_) ids.push_back(device.id);
  }
  return ids;
}

InputDriver* InputSystem::DriverOf(DeviceId id) const {
  for (const auto& [device, driver] : devices_) {
    if (device.id == id) return driver;
  }
  return nullptr;
}

// Passes on one driver's state as it is: no layout, merge, activity check or filter, and the
// fields stay byte-swapped.
std::uint32_t InputSystem::GetDeviceState(DeviceId id, X_INPUT_STATE* out) {
  if (!out) return X_ERROR_DEVICE_NOT_CONNECTED;
  *out = {};
  std::lock_guard lock(mutex_);
  InputDriver* driver = DriverOf(id);
  return driver ? driver->GetDeviceState(id, out) : X_ERROR_DEVICE_NOT_CONNECTED;
}

std::uint32_t InputSystem::GetState(std::uint32_t user, X_INPUT_STATE* out) {
  if (!out) return X_ERROR_DEVICE_NOT_CONNECTED;
  *out = {};
  if (user >= kMaxUsers) return X_ERROR_DEVICE_NOT_CONNECTED;
  std::shared_ptr<const StateFilter> filter;
  {
    std::lock_guard lock(mutex_);
    const std::vector<DeviceId> ids = DevicesOf(user);
    bool any = false;
    X_INPUT_GAMEPAD merged{};
    // The player's own layout applies to every pad; the keyboard has bindings of its own.
    const PadLayout layout = CurrentPadLayout();
    // Compared once per call, so the default layout costs no remapping for each pad.
    const bool remapped = layout != IdentityPadLayout();
    for (DeviceId id : ids) {
      for (const auto& [device, driver] : devices_) {
        if (device.id != id) continue;
        X_INPUT_STATE state{};
        // Leaves only the inner loop: a device that fails to answer is passed over and the user's
        // next one is still read.
        if (driver->GetDeviceState(id, &state) != X_ERROR_SUCCESS) break;
        any = true;
        // Layout and Merge need host order: a stick at 256 (0x0100) would otherwise read as 1.
        X_INPUT_GAMEPAD pad{ByteSwap(state.gamepad.buttons), state.gamepad.left_trigger,
                            state.gamepad.right_trigger,     ByteSwap(state.gamepad.thumb_lx),
                            ByteSwap(state.gamepad.thumb_ly), ByteSwap(state.gamepad.thumb_rx),
                            ByteSwap(state.gamepad.thumb_ry)};
        if (remapped && id != kKeyboardMouseDevice) ApplyPadLayout(layout, pad);
        // Checked after the layout is applied. If several devices are in use in one call, the last
        // in the order of ids is the one left in active_.
        if (ShowsUse(pad)) {
          active_[user].store(KindOf(device));
          if (assignment_) assignment_->OnActive(user, id);
        }
        Merge(merged, pad);
        break;
      }
    }
    // Only when no device answers is the user disconnected; the caller's state has already been
    // zeroed.
    if (!any) return X_ERROR_DEVICE_NOT_CONNECTED;
    // While inactive the user stays connected with a pad at rest. Clearing before the comparison
    // below makes the release of held buttons count as a change.
    if (!IsActive()) merged = {};
    // The keyboard plays as user 0 here: a queued menu press is its.
    if (user == 0) merged.buttons |= menu_press_.exchange(0);
    // The packet number moves only when the merged pad changes: after a pad at rest, polls with
    // buttons 0x10, 0x10 and 0 raise it by two.
    if (!SameGamepad(merged, last_gamepad_[user])) {
      last_gamepad_[user] = merged;
      ++packet_[user];
    }
    out->packet_number = ByteSwap(packet_[user]);
    out->gamepad = {ByteSwap(merged.buttons),  merged.left_trigger,     merged.right_trigger,
                    ByteSwap(merged.thumb_lx), ByteSwap(merged.thumb_ly), ByteSwap(merged.thumb_rx),
                    ByteSwap(merged.thumb_ry)};
    filter = filter_;
  }
  // The filter may hand work elsewhere; it runs without the system's lock.
  if (filter) (*filter)(user, *out);
  return X_ERROR_SUCCESS;
}

ActiveDeviceKind InputSystem::ActiveKind(std::uint32_t user) const {
  return user < kMaxUsers ? active_[user].load() : ActiveDeviceKind::kNone;
}

void InputSystem::NeedPointer(bool needed) {
  std::lock_guard lock(mutex_);
  // Counts requests, so the pointer stays needed until each has been withdrawn. The floor of 0
  // keeps a surplus withdrawal from cancelling the next request.
  pointer_needs_ = std::max(0, pointer_needs_ + (needed ? 1 : -1));
  for (const auto& driver : drivers_) driver->OnPointerNeeded(pointer_needs_ > 0);
}

bool InputSystem::TakeMouseLook(std::uint32_t user, InputDriver::MouseLook& look) {
  if (user >= kMaxUsers) return false;
  std::lock_guard lock(mutex_);
  // Only a device that feeds the user turns its camera.
  for (DeviceId id : DevicesOf(user)) {
    for (const auto& [device, driver] : devices_) {
      // The first of the user's devices whose driver has a look to give ends the search; movements
      // are not added up.
      if (device.id != id || !driver->TakeMouseLook(user, look)) continue;
      // While inactive the look is still taken but zeroed: the caller gets true and no turn, and
      // the device is not marked active.
      if (!IsActive()) {
        look.dx = look.dy = 0.0f;
      } else if (look.dx != 0.0f || look.dy != 0.0f) {
        active_[user].store(KindOf(device));
        if (assignment_) assignment_->OnActive(user, id);
      }
      return true;
    }
  }
  return false;
}

}  // namespace rex::input
