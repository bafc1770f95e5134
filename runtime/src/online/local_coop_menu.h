#pragma once
// The local co-op menu: one column for devices nobody holds and one per
// player; left or right on a device passes it one column over at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <imgui.h>

#include "input/player_assignment.h"
#include "online/coop_ui_kit.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

class LocalCoopMenu : public rex::ui::ImGuiDialog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  LocalCoopMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                std::uint32_t language, std::string gamertag, ImFont* title_font, ImFont* body_font,
                LocalCoopMenu** owner);
  ~LocalCoopMenu() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  rex::input::DeviceId moved() const { return moved_; }
  bool closing() const { return closing_; }

 private:
  bool HandleInput();
  bool MoveDevice(rex::input::DeviceId id, int direction);
  void Draw(ImGuiIO& io);
  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  std::string gamertag_;
  ImFont* title_font_;
  ImFont* body_font_;
  LocalCoopMenu** owner_;
  TimePoint opened_;
  kitobj028::LastUsedInput last_input_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  bool closing_ = false;
  rex::input::DeviceId moved_ = rex::input::DeviceId::kInvalid;
  TimePoint moved_at_{};
  Clock clock_;
};

}  // namespace tolva
