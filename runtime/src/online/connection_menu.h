#pragma once
// The connection menu over the game: the player's Vastrel account and two
// switches, a direct connection to the room's players (relay as fallback)
// and the latency read-out of the performance overlay.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include <imgui.h>

#include "input/player_assignment.h"
#include "online/coop_ui_kit.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

class ConnectionMenu : public rex::ui::ImGuiDialog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  // One frame's input.
  struct Presses {
    int move = 0;
    bool toggle = false;
    bool close = false;
  };

  ConnectionMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                 std::uint32_t language, ImFont* title_font, ImFont* body_font, ConnectionMenu** owner);
  ~ConnectionMenu() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  void Toggle(int row);
  // Moves, toggles or closes; true means close.
  bool Apply(const Presses& presses);

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  int focus() const { return focus_; }

 private:
  bool HandleInput();
  void Draw(ImGuiIO& io);
  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  ConnectionMenu** owner_;
  TimePoint opened_;
  kitobj028::LastUsedInput last_input_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  int focus_ = 0;
  bool closing_ = false;
  Clock clock_;
};

}  // namespace tolva
