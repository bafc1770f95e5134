#include "rex/input/keyboard_mouse.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <SDL2/SDL_scancode.h>

#include "rex/cvar.h"
#include "rex/input/mnk.h"
#include "rex/memory/endian.h"
#include "rex/sdk_flags.h"
#include "rex/ui/virtual_key.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::input {
namespace {

using memory::ByteSwap;
using ui::VirtualKey;

enum class Acts { kButton, kLeftTrigger, kRightTrigger, kLeftX, kLeftY, kRightX, kRightY };

struct Binding {
  const char* flag;
  Acts acts;
  std::uint16_t button;  // kButton
  int direction;         // sticks: -1 or +1
};

// Hustle run is the game's held A, on a key of its own.
constexpr std::array<Binding, 25> kBindings{{
    {"keybind_a", Acts::kButton, X_INPUT_GAMEPAD_A, 0},
    {"keybind_run", Acts::kButton, X_INPUT_GAMEPAD_A, 0},
    {"keybind_b", Acts::kButton, X_INPUT_GAMEPAD_B, 0},
    {"keybind_x", Acts::kButton, X_INPUT_GAMEPAD_X, 0},
    {"keybind_y", Acts::kButton, X_INPUT_GAMEPAD_Y, 0},
    {"keybind_left_shoulder", Acts::kButton, X_INPUT_GAMEPAD_LEFT_SHOULDER, 0},
    {"keybind_right_shoulder", Acts::kButton, X_INPUT_GAMEPAD_RIGHT_SHOULDER, 0},
    {"keybind_start", Acts::kButton, X_INPUT_GAMEPAD_START, 0},
    {"keybind_back", Acts::kButton, X_INPUT_GAMEPAD_BACK, 0},
    {"keybind_lstick_press", Acts::kButton, X_INPUT_GAMEPAD_LEFT_THUMB, 0},
    {"keybind_rstick_press", Acts::kButton, X_INPUT_GAMEPAD_RIGHT_THUMB, 0},
    {"keybind_dpad_up", Acts::kButton, X_INPUT_GAMEPAD_DPAD_UP, 0},
    {"keybind_dpad_down", Acts::kButton, X_INPUT_GAMEPAD_DPAD_DOWN, 0},
    {"keybind_dpad_left", Acts::kButton, X_INPUT_GAMEPAD_DPAD_LEFT, 0},
    {"keybind_dpad_right", Acts::kButton, X_INPUT_GAMEPAD_DPAD_RIGHT, 0},
    {"keybind_left_trigger", Acts::kLeftTrigger, 0, 0},
    {"keybind_right_trigger", Acts::kRightTrigger, 0, 0},
    {"keybind_lstick_up", Acts::kLeftY, 0, 1},
    {"keybind_lstick_down", Acts::kLeftY, 0, -1},
    {"keybind_lstick_left", Acts::kLeftX, 0, -1},
    {"keybind_lstick_right", Acts::kLeftX, 0, 1},
    {"keybind_rstick_up", Acts::kRightY, 0, 1},
    {"keybind_rstick_down", Acts::kRightY, 0, -1},
    {"keybind_rstick_left", Acts::kRightX, 0, -1},
    {"keybind_rstick_right", Acts::kRightX, 0, 1},
}};

// The keyboard key behind a Start held now, for the game's menus (mnk::HeldStartKey).
std::atomic<mnk::StartKey> g_start_key{mnk::StartKey::kNone};

VirtualKey MouseKey(ui::MouseEvent::Button button) {
  switch (button) {
    case ui::MouseEvent::Button::kLeft: return VirtualKey::kMouseLeft;
    case ui::MouseEvent::Button::kRight: return VirtualKey::kMouseRight;
    case ui::MouseEvent::Button::kMiddle: return VirtualKey::kMouseMiddle;
    case ui::MouseEvent::Button::kX1: return VirtualKey::kMouse4;
    case ui::MouseEvent::Button::kX2: return VirtualKey::kMouse5;
    default: return VirtualKey::kNone;
  }
}

class KeyboardMouseDriver final : public InputDriver, public ui::WindowListener, public ui::WindowInputListener {
 public:
  KeyboardMouseDriver(ui::Window* window, PointerCapture capture) : InputDriver(window), capture_(std::move(capture)) {
    Listen(window);
  }
  ~KeyboardMouseDriver() override {
    Listen(nullptr);
    g_start_key.store(mnk::StartKey::kNone);
  }

  std::uint32_t Setup() override { return X_ERROR_SUCCESS; }
  void EnumerateDevices(std::vector<DeviceInfo>& out) override {
    DeviceInfo device;
    device.id = kKeyboardMouseDevice;
    device.name = "Keyboard and mouse";
    device.guid = "keyboard-mouse";
    device.synthetic = true;
    out.push_back(device);
  }
  std::uint32_t GetDeviceState(DeviceId id, X_INPUT_STATE* out) override {
    if (id != kKeyboardMouseDevice) return X_ERROR_DEVICE_NOT_CONNECTED;
    std::set<VirtualKey> held;
    bool aiming = false, running = false;
    {
      std::lock_guard lock(mutex_);
      held = held_;
      // A wheel notch is held for one poll.
      for (VirtualKey wheel : wheel_) held.insert(wheel);
      wheel_.clear();
      ++packet_;
      aiming = Aiming();
      running = Running();
      NoteStartKey();
    }
    X_INPUT_GAMEPAD pad{};
    int left_x = 0, left_y = 0, right_x = 0, right_y = 0;
    for (const Binding& binding : kBindings) {
      const std::string_view flag = binding.flag;
      // With their toggles on, the aim and run keys switch what the pad holds.
      const bool down = flag == kAimBinding ? aiming : flag == kRunBinding ? running : Held(cvar::GetFlagByName(flag), held);
      if (!down) continue;
      switch (binding.acts) {
        case Acts::kButton: pad.buttons |= binding.button; break;
        case Acts::kLeftTrigger: pad.left_trigger = 255; break;
        case Acts::kRightTrigger: pad.right_trigger = 255; break;
        case Acts::kLeftX: left_x += binding.direction; break;
        case Acts::kLeftY: left_y += binding.direction; break;
        case Acts::kRightX: right_x += binding.direction; break;
        case Acts::kRightY: right_y += binding.direction; break;
      }
    }
    auto axis = [](int direction) { return static_cast<std::int16_t>(direction * 32767); };
    out->packet_number = ByteSwap(packet_);
    out->gamepad = {ByteSwap(pad.buttons), pad.left_trigger,      pad.right_trigger,     ByteSwap(axis(left_x)),
                    ByteSwap(axis(left_y)), ByteSwap(axis(right_x)), ByteSwap(axis(right_y))};
    return X_ERROR_SUCCESS;
  }
  std::uint32_t GetDeviceCapabilities(DeviceId id, std::uint32_t, X_INPUT_CAPABILITIES* out) override {
    if (id != kKeyboardMouseDevice) return X_ERROR_DEVICE_NOT_CONNECTED;
    if (out) *out = {};
    return X_ERROR_SUCCESS;
  }
  std::uint32_t SetDeviceVibration(DeviceId, X_INPUT_VIBRATION*) override { return X_ERROR_SUCCESS; }
  std::uint32_t GetDeviceKeystroke(DeviceId, std::uint32_t, X_INPUT_KEYSTROKE*) override { return X_ERROR_EMPTY; }
  void OnWindowAvailable(ui::Window* window) override {
    Listen(window);
    InputDriver::OnWindowAvailable(window);
  }

  // The window's input, on the UI thread.
  void OnKeyDown(ui::KeyEvent& e) override { Set(e.key, true); }
  void OnKeyUp(ui::KeyEvent& e) override { Set(e.key, false); }
  void OnMouseDown(ui::MouseEvent& e) override { Set(MouseKey(e.button), true); }
  void OnMouseUp(ui::MouseEvent& e) override { Set(MouseKey(e.button), false); }
  void OnMouseMove(ui::MouseEvent& e) override {
    std::lock_guard lock(mutex_);
    moved_x_ += static_cast<float>(e.dx);
    moved_y_ += static_cast<float>(e.dy);
  }
  void OnGotFocus(ui::UIEvent&) override { UpdateCapture([this] { focused_ = true; }); }
  void OnLostFocus(ui::UIEvent&) override { UpdateCapture([this] { focused_ = false; }); }
  void OnPointerNeeded(bool needed) override { UpdateCapture([&] { pointer_needed_ = needed; }); }
  bool TakeMouseLook(std::uint32_t, MouseLook& look) override {
    // Every tick of the game, so a changed mnk_ option moves the capture too.
    UpdateCapture([] {});
    if (!FLAGS_mnk_mode_storage_() || !FLAGS_mnk_mouse_storage_()) return false;
    std::lock_guard lock(mutex_);
    look.dx = std::exchange(moved_x_, 0.0f);
    look.dy = std::exchange(moved_y_, 0.0f);
    look.aiming = Aiming();
    look.zoomed = look.aiming && (FLAGS_mnk_zoom_hold_storage_() ? Held(cvar::GetFlagByName(kZoomBinding), held_) : zoomed_);
    return true;
  }
  void OnMouseWheel(ui::MouseEvent& e) override {
    if (e.scroll_y == 0) return;
    std::lock_guard lock(mutex_);
    wheel_.insert(e.scroll_y > 0 ? VirtualKey::kWheelUp : VirtualKey::kWheelDown);
  }

 private:
  // Under the drawer (64) and over the program's own binds (0).
  static constexpr std::uint32_t kListenOrder = 32;
  // The pad's right stick click zooms while aiming.
  static constexpr const char* kZoomBinding = "keybind_rstick_press";
  static constexpr std::string_view kAimBinding = "keybind_left_trigger";
  static constexpr std::string_view kRunBinding = "keybind_run";

  // Any key of the binding's comma-separated names is held.
  static bool Held(const std::string& binding, const std::set<VirtualKey>& held) {
    std::size_t start = 0;
    while (start <= binding.size()) {
      const std::size_t comma = binding.find(',', start);
      std::string_view name(binding.data() + start, (comma == std::string::npos ? binding.size() : comma) - start);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      for (VirtualKey key : held) {
        if (!name.empty() && ui::KeyNameMatches(name, key)) return true;
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return false;
  }
  // Under the mutex. A toggle's key switches its latch at each new press;
  // with the toggle off the latch is let go, so turning it on starts released.
  bool Aiming() {
    if (!FLAGS_mnk_aim_toggle_storage_()) aim_latched_ = false;
    return FLAGS_mnk_aim_toggle_storage_() ? aim_latched_ : Held(cvar::GetFlagByName(kAimBinding), held_);
  }
  bool Running() {
    if (!FLAGS_mnk_run_toggle_storage_()) run_latched_ = false;
    return FLAGS_mnk_run_toggle_storage_() ? run_latched_ : Held(cvar::GetFlagByName(kRunBinding), held_);
  }
  // At each poll: Return or Escape, when one is held and bound to Start. It
  // stays until the next poll, as the Start the game read does.
  void NoteStartKey() {
    const std::string binding = cvar::GetFlagByName("keybind_start");
    mnk::StartKey key = mnk::StartKey::kNone;
    for (VirtualKey held : held_) {
      if (!Held(binding, {held})) continue;
      const auto scancode = static_cast<int>(held);
      if (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) key = mnk::StartKey::kReturn;
      if (scancode == SDL_SCANCODE_ESCAPE) key = mnk::StartKey::kEscape;
    }
    g_start_key.store(key);
  }
  void Set(VirtualKey key, bool down) {
    if (key == VirtualKey::kNone) return;
    std::lock_guard lock(mutex_);
    // A key's repeats are no new press.
    const bool pressed = down && held_.insert(key).second;
    if (!down) held_.erase(key);
    if (pressed && FLAGS_mnk_aim_toggle_storage_() && Held(cvar::GetFlagByName(kAimBinding), {key}))
      aim_latched_ = !aim_latched_;
    if (pressed && FLAGS_mnk_run_toggle_storage_() && Held(cvar::GetFlagByName(kRunBinding), {key}))
      run_latched_ = !run_latched_;
    // The zoom key toggles the zoom while aiming; aiming ends it.
    if (!Aiming()) {
      zoomed_ = false;
    } else if (pressed && Held(cvar::GetFlagByName(kZoomBinding), {key})) {
      zoomed_ = !zoomed_;
    }
  }
  void Listen(ui::Window* window) {
    if (listening_ == window) return;
    // The app may destroy its window before the input system that owns this driver.
    if (auto alive = listening_lifetime_.lock(); alive && *alive) {
      listening_->RemoveInputListener(this);
      listening_->RemoveListener(this);
    }
    listening_ = window;
    listening_lifetime_ = window ? window->lifetime() : std::weak_ptr<ui::Window*>();
    if (!listening_) return;
    listening_->AddInputListener(this, kListenOrder);
    listening_->AddListener(this);
    std::lock_guard lock(mutex_);
    focused_ = listening_->HasFocus();
    captured_ = false;
  }
  // The pointer is captured while mouse look drives the game in the focused
  // window and no overlay needs the pointer; `change` moves one of those.
  template <typename Change>
  void UpdateCapture(Change&& change) {
    bool captured;
    {
      std::lock_guard lock(mutex_);
      change();
      captured = focused_ && !pointer_needed_ && FLAGS_mnk_mode_storage_() && FLAGS_mnk_mouse_storage_();
      if (captured == captured_) return;
      captured_ = captured;
      // Movement gathered before a capture is the free pointer's.
      if (captured) moved_x_ = moved_y_ = 0.0f;
    }
    if (capture_) {
      capture_(captured);
    } else if (listening_) {
      listening_->app_context().CallInUIThread([window = listening_, alive = listening_lifetime_, captured] {
        if (auto live = alive.lock(); live && *live) window->SetPointerCaptured(captured);
      });
    }
  }

  ui::Window* listening_ = nullptr;
  std::weak_ptr<ui::Window*> listening_lifetime_;
  std::mutex mutex_;
  std::set<VirtualKey> held_;
  std::set<VirtualKey> wheel_;
  std::uint32_t packet_ = 0;
  PointerCapture capture_;
  bool focused_ = false;
  bool pointer_needed_ = false;
  bool captured_ = false;
  // Mouse look: the movement since the last take.
  float moved_x_ = 0.0f;
  float moved_y_ = 0.0f;
  bool zoomed_ = false;
  bool aim_latched_ = false;
  bool run_latched_ = false;
};

}  // namespace

mnk::StartKey HeldKeyboardStartKey() { return g_start_key.load(); }

std::unique_ptr<InputDriver> CreateKeyboardMouseDriver(ui::Window* window, PointerCapture capture) {
  return std::make_unique<KeyboardMouseDriver>(window, std::move(capture));
}

}  // namespace rex::input
