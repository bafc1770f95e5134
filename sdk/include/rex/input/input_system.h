#pragma once
// The guest input system as the application shell sees it: the window it
// reads keyboard and mouse from, and whether the guest receives input now.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rex::ui {
class Window;
}

namespace rex::input {

// One connected device; a device plugged in again gets a new id.
using DeviceId = std::uint64_t;
inline constexpr DeviceId kInvalid = 0;

enum class ControllerSubtype : std::uint8_t { kUnknown = 0, kXbox = 1, kPlayStation = 2, kNintendo = 3 };

struct DeviceInfo {
  DeviceId id = kInvalid;
  std::uint32_t ordinal = 0;
  std::string name;  // shown to people
  std::string guid;  // equal for two pads of one model
  bool synthetic = false;
  ControllerSubtype controller_subtype = ControllerSubtype::kUnknown;
};

// The kind of device a guest user gave input with last.
enum class ActiveDeviceKind : std::uint8_t {
  kNone = 0,
  kKeyboardMouse = 1,
  kXbox = 2,
  kPlayStation = 3,
  kNintendo = 4,
  kOtherPad = 5,
};

enum class PadControl : std::uint8_t {
  kA = 0,
  kB = 1,
  kX = 2,
  kY = 3,
  kLeftShoulder = 4,
  kRightShoulder = 5,
  kLeftTrigger = 6,
  kRightTrigger = 7,
  kLeftThumb = 8,
  kRightThumb = 9,
  kBack = 10,
  kStart = 11,
  kDpadUp = 12,
  kDpadDown = 13,
  kDpadLeft = 14,
  kDpadRight = 15,
  kCount = 16,
};

// Entry i is the control that pad control i acts as.
using PadLayout = std::array<PadControl, 16>;

PadLayout IdentityPadLayout();
// The player's remapping: pad_remap when pad_custom is on, else the identity.
PadLayout CurrentPadLayout();
// The 16 control names in control order, comma-separated:
// "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right" for the identity.
std::string FormatPadLayout(const PadLayout& layout);
// Malformed text gives the identity.
PadLayout ParsePadLayout(std::string_view text);

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  virtual void AttachWindow(ui::Window* window) { window_ = window; }
  ui::Window* window() const { return window_; }
  // The guest receives input only while the callback returns true.
  void SetActiveCallback(std::function<bool()> callback) { active_callback_ = std::move(callback); }
  bool IsActive() const { return !active_callback_ || active_callback_(); }
  // From any thread. None until a device of the user gave input.
  virtual ActiveDeviceKind ActiveKind(std::uint32_t user) const {
    (void)user;
    return ActiveDeviceKind::kNone;
  }

 private:
  ui::Window* window_ = nullptr;
  std::function<bool()> active_callback_;
};

// The default drivers (game controllers, keyboard and mouse).
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool tool_mode);

}  // namespace rex::input
