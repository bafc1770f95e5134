// A game controller that lives only inside this process: an SDL virtual
// joystick of the game controller kind. Tests attach one in the launcher and
// press its buttons; the launcher's own reader reads it like a pad on USB.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "gamepad/gamepad.h"

struct _SDL_Joystick;

namespace tolva::gamepad {

class VirtualPad {
 public:
  // Waits up to `limit` for the reader to have started SDL's controller
  // support, then attaches the pad; the reader hears it arrive.
  static std::expected<VirtualPad, std::string> attach(std::uint16_t vendor, const std::string& name,
                                                       std::chrono::milliseconds limit);
  VirtualPad(VirtualPad&& other) noexcept;
  VirtualPad& operator=(VirtualPad&&) = delete;
  ~VirtualPad();

  // Waits up to `limit` for the reader to have opened the pad as a
  // controller: SDL drops the changes of a pad nobody opened.
  bool wait_opened(std::chrono::milliseconds limit) const;
  // Holds a button down or lets it go; the reader sees the change at its next look.
  bool set(Button button, bool down);
  // Moves an axis, -1 to 1, the vertical ones counting up as positive.
  bool tilt(Axis axis, float value);

 private:
  VirtualPad(int joystick_id, _SDL_Joystick* joystick) : id_(joystick_id), joystick_(joystick) {}
  int id_ = -1;
  _SDL_Joystick* joystick_ = nullptr;
};

}  // namespace tolva::gamepad
