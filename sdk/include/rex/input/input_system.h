#pragma once
// The guest input system as the application shell sees it: the window it
// reads keyboard and mouse from, and whether the guest receives input now.
#include <functional>
#include <memory>

namespace rex::ui {
class Window;
}

namespace rex::input {

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  virtual void AttachWindow(ui::Window* window) { window_ = window; }
  ui::Window* window() const { return window_; }
  // The guest receives input only while the callback returns true.
  void SetActiveCallback(std::function<bool()> callback) { active_callback_ = std::move(callback); }
  bool IsActive() const { return !active_callback_ || active_callback_(); }

 private:
  ui::Window* window_ = nullptr;
  std::function<bool()> active_callback_;
};

// The default drivers (game controllers, keyboard and mouse).
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool tool_mode);

}  // namespace rex::input
