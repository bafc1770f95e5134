#pragma once
// The guest input system: the drivers it polls, the devices they report, the
// assignment that decides which devices feed which guest user, the state
// filter the guest's pad states pass through, and the window it reads
// keyboard and mouse from.
#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rex::ui {
class Window;
}

namespace rex::input {

// One connected device; a device plugged in again gets a new identifier.
struct DeviceId {
  std::uint64_t value = 0;
  static const DeviceId kInvalid;
  constexpr auto operator<=>(const DeviceId&) const = default;
};
inline constexpr DeviceId DeviceId::kInvalid{0};

// The keyboard-and-mouse device ("MNK\0" read big-endian); reported synthetic.
inline constexpr DeviceId kKeyboardMouseDevice{0x4D4E4B00};

enum class ControllerSubtype : std::uint8_t { kUnknown = 0, kXbox = 1, kPlayStation = 2, kNintendo = 3 };

struct DeviceInfo {
  DeviceId id;
  std::uint32_t ordinal = 0;
  std::string name;
  std::string guid;        // the model's identity: equal for two pads of one model
  bool synthetic = false;  // made up by the SDK or the program, not plugged in
  ControllerSubtype controller_subtype = ControllerSubtype::kUnknown;
  bool operator==(const DeviceInfo&) const = default;
};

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

// The guest's pad records. Their 16- and 32-bit fields hold big-endian
// values, as the guest reads them; callers byte-swap.
struct X_INPUT_GAMEPAD {
  std::uint16_t buttons = 0;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t thumb_lx = 0;
  std::int16_t thumb_ly = 0;
  std::int16_t thumb_rx = 0;
  std::int16_t thumb_ry = 0;
};
static_assert(sizeof(X_INPUT_GAMEPAD) == 12);

// Makes each control of a pad (its fields in host order) act as the layout
// says: a trigger that acts as a button presses it past a light pull, a
// button that acts as a trigger pulls it fully.
void ApplyPadLayout(const PadLayout& layout, X_INPUT_GAMEPAD& pad);

struct X_INPUT_STATE {
  std::uint32_t packet_number = 0;
  X_INPUT_GAMEPAD gamepad;
};
static_assert(sizeof(X_INPUT_STATE) == 16);

struct X_INPUT_VIBRATION {
  std::uint16_t left_motor_speed = 0;
  std::uint16_t right_motor_speed = 0;
};

struct X_INPUT_CAPABILITIES {
  std::uint8_t type = 0;
  std::uint8_t sub_type = 0;
  std::uint16_t flags = 0;
  X_INPUT_GAMEPAD gamepad;
  X_INPUT_VIBRATION vibration;
};

struct X_INPUT_KEYSTROKE {
  std::uint16_t virtual_key = 0;
  std::uint16_t unicode = 0;
  std::uint16_t flags = 0;
  std::uint8_t user_index = 0;
  std::uint8_t hid_code = 0;
};

enum X_INPUT_GAMEPAD_BUTTON : std::uint16_t {
  X_INPUT_GAMEPAD_DPAD_UP = 0x0001,
  X_INPUT_GAMEPAD_DPAD_DOWN = 0x0002,
  X_INPUT_GAMEPAD_DPAD_LEFT = 0x0004,
  X_INPUT_GAMEPAD_DPAD_RIGHT = 0x0008,
  X_INPUT_GAMEPAD_START = 0x0010,
  X_INPUT_GAMEPAD_BACK = 0x0020,
  X_INPUT_GAMEPAD_LEFT_THUMB = 0x0040,
  X_INPUT_GAMEPAD_RIGHT_THUMB = 0x0080,
  X_INPUT_GAMEPAD_LEFT_SHOULDER = 0x0100,
  X_INPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200,
  X_INPUT_GAMEPAD_GUIDE = 0x0400,
  X_INPUT_GAMEPAD_A = 0x1000,
  X_INPUT_GAMEPAD_B = 0x2000,
  X_INPUT_GAMEPAD_X = 0x4000,
  X_INPUT_GAMEPAD_Y = 0x8000,
};

// Win32-style results of the drivers.
inline constexpr std::uint32_t X_ERROR_SUCCESS = 0;
inline constexpr std::uint32_t X_ERROR_DEVICE_NOT_CONNECTED = 0x48F;
inline constexpr std::uint32_t X_ERROR_EMPTY = 0x10D2;

// Decides which devices feed which guest user. The input system calls it
// from its own threads, never while holding a lock the assignment could
// call back into.
class DeviceAssignment {
 public:
  virtual ~DeviceAssignment() = default;
  // The complete device list, on every change.
  virtual void OnDevicesChanged(const std::vector<DeviceInfo>& devices) = 0;
  virtual void DevicesForUser(std::uint32_t user, std::vector<DeviceId>& out) const = 0;
  // The device gave input for the user.
  virtual void OnActive(std::uint32_t user, DeviceId id) = 0;
};

class InputDriver {
 public:
  // Mouse movement in pixels since the last take; dy grows as the mouse
  // moves towards the person.
  struct MouseLook {
    float dx = 0.0f;
    float dy = 0.0f;
    bool aiming = false;
    bool zoomed = false;
  };

  explicit InputDriver(ui::Window* window) : window_(window) {}
  virtual ~InputDriver() = default;

  virtual std::uint32_t Setup() = 0;
  virtual void EnumerateDevices(std::vector<DeviceInfo>& out) = 0;
  virtual std::uint32_t GetDeviceState(DeviceId id, X_INPUT_STATE* out_state) = 0;
  virtual std::uint32_t GetDeviceCapabilities(DeviceId id, std::uint32_t flags,
                                              X_INPUT_CAPABILITIES* out_caps) = 0;
  virtual std::uint32_t SetDeviceVibration(DeviceId id, X_INPUT_VIBRATION* vibration) = 0;
  virtual std::uint32_t GetDeviceKeystroke(DeviceId id, std::uint32_t flags, X_INPUT_KEYSTROKE* out) = 0;
  virtual void OnWindowAvailable(ui::Window* window) { window_ = window; }
  virtual bool TakeMouseLook(std::uint32_t /*user*/, MouseLook& /*look*/) { return false; }
  // Whether something drawn over the game (an overlay) needs the pointer.
  virtual void OnPointerNeeded(bool /*needed*/) {}

  ui::Window* window() const { return window_; }

 private:
  ui::Window* window_;
};

class InputSystem {
 public:
  static constexpr std::uint32_t kMaxUsers = 4;
  using StateFilter = std::function<void(std::uint32_t user, X_INPUT_STATE& state)>;

  InputSystem();
  virtual ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  virtual void AttachWindow(ui::Window* window);
  ui::Window* window() const { return window_; }
  // The guest receives input only while the callback returns true.
  void SetActiveCallback(std::function<bool()> callback) { active_callback_ = std::move(callback); }
  bool IsActive() const { return !active_callback_ || active_callback_(); }

  // The driver is set up and polled like the system's own from now on.
  void AddDriver(std::unique_ptr<InputDriver> driver);
  // Takes ownership; the assignment hears of the current devices at once.
  void SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment);
  // Every state handed to the guest passes through it; empty removes it.
  void SetStateFilter(StateFilter filter);

  // Asks the drivers for their devices; a changed list goes to the assignment.
  void UpdateDevices();
  std::vector<DeviceInfo> devices() const;

  // 0 when that device's state was filled (the state is zeroed first).
  std::uint32_t GetDeviceState(DeviceId id, X_INPUT_STATE* out);
  // The guest user's state from the devices assigned to it, after the
  // filter; 0 on success. Without an assignment every device feeds user 0.
  virtual std::uint32_t GetState(std::uint32_t user, X_INPUT_STATE* out);
  // The kind of device last active for the user.
  virtual ActiveDeviceKind ActiveKind(std::uint32_t user) const;
  // The mouse movement gathered for the user since the last take, from a
  // device that feeds the user; moving counts as that device's use.
  virtual bool TakeMouseLook(std::uint32_t user, InputDriver::MouseLook& look);
  // An overlay that needs the pointer opened (true) or closed (false, once
  // for each true): no driver keeps the pointer captured while any is open.
  void NeedPointer(bool needed);
  // The button is held in user 0's next state only (rex::input::mnk::PressForMenu).
  static void QueueMenuPress(std::uint16_t button) { menu_press_.fetch_or(button); }

 private:
  InputDriver* DriverOf(DeviceId id) const;  // mutex_ held
  std::vector<DeviceId> DevicesOf(std::uint32_t user) const;  // mutex_ held

  ui::Window* window_ = nullptr;
  std::function<bool()> active_callback_;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<InputDriver>> drivers_;
  std::vector<std::pair<DeviceInfo, InputDriver*>> devices_;
  std::unique_ptr<DeviceAssignment> assignment_;
  std::shared_ptr<const StateFilter> filter_;
  std::array<X_INPUT_GAMEPAD, kMaxUsers> last_gamepad_{};
  std::array<std::uint32_t, kMaxUsers> packet_{};
  std::array<std::atomic<ActiveDeviceKind>, kMaxUsers> active_{};
  int pointer_needs_ = 0;
  static inline std::atomic<std::uint16_t> menu_press_{0};
};

// The default drivers (game controllers, keyboard and mouse).
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool tool_mode);

}  // namespace rex::input
