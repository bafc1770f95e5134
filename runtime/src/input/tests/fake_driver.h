/*
 * Serves scripted pad states to input tests through the driver interface. A test fills the public
 * map in host byte order, and each state query looks up the device, swaps the 16-bit fields to
 * big-endian and copies the triggers as they are, since one byte has no order. The helper at the
 * end swaps a guest state back, so a test can compare what the game would read with what it put
 * in.
 */
#pragma once
// A driver whose devices and their pad states the test sets (in host byte
// order; the driver hands them on big-endian, as real drivers do).
#include <map>
#include <vector>

#include "rex/input/input_system.h"
#include "rex/memory/endian.h"

namespace tolva::input::testing {

class FakeDriver final : public rex::input::InputDriver {
 public:
  explicit FakeDriver(std::vector<rex::input::DeviceInfo> devices) : InputDriver(nullptr), devices_(std::move(devices)) {}

  // Host byte order.
  std::map<rex::input::DeviceId, rex::input::X_INPUT_GAMEPAD> pads;

  std::uint32_t Setup() override { return 0; }
  void EnumerateDevices(std::vector<rex::input::DeviceInfo>& out) override {
    out.insert(out.end(), devices_.begin(), devices_.end());
  }
  std::uint32_t GetDeviceState(rex::input::DeviceId id, rex::input::X_INPUT_STATE* out) override {
    using rex::memory::ByteSwap;
    // An identifier must be in the list given at construction; an entry in pads alone does not
    // make a device connected.
    for (const auto& device : devices_) {
      if (device.id != id) continue;
      // A listed device without an entry gets a default pad here, inserted into the map, so even a
      // read can change the map.
      const rex::input::X_INPUT_GAMEPAD pad = pads[id];
      out->gamepad = {ByteSwap(pad.buttons),  pad.left_trigger,       pad.right_trigger,
                      ByteSwap(pad.thumb_lx), ByteSwap(pad.thumb_ly), ByteSwap(pad.thumb_rx),
                      ByteSwap(pad.thumb_ry)};
      return 0;
    }
    return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
  }
  std::uint32_t GetDeviceCapabilities(rex::input::DeviceId, std::uint32_t, rex::input::X_INPUT_CAPABILITIES*) override {
    return 0;
  }
  std::uint32_t SetDeviceVibration(rex::input::DeviceId, rex::input::X_INPUT_VIBRATION*) override { return 0; }
  std::uint32_t GetDeviceKeystroke(rex::input::DeviceId, std::uint32_t, rex::input::X_INPUT_KEYSTROKE*) override {
    return rex::input::X_ERROR_EMPTY;
  }

 private:
  std::vector<rex::input::DeviceInfo> devices_;
};

// The guest's big-endian state in host byte order.
inline rex::input::X_INPUT_GAMEPAD HostPad(const rex::input::X_INPUT_STATE& state) {
  using rex::memory::ByteSwap;
  const auto& pad = state.gamepad;
  return {ByteSwap(pad.buttons),  pad.left_trigger,       pad.right_trigger,     ByteSwap(pad.thumb_lx),
          ByteSwap(pad.thumb_ly), ByteSwap(pad.thumb_rx), ByteSwap(pad.thumb_ry)};
}

}  // namespace tolva::input::testing
