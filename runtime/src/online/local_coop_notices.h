#pragma once
// Notices about local controllers over the game for its whole run: a player
// whose controller went away (and how to go on), a new controller nobody
// holds, and a controller the system does not let the game read.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <imgui.h>

#include "input/player_assignment.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_dialog.h"

REX_DECLARE_FLAG(std::string, debug_unreadable_controller_notice);

namespace tolva {

class LocalCoopNotices : public rex::ui::ImGuiDialog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  LocalCoopNotices(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                   std::uint32_t language, std::string gamertag, ImFont* title_font, ImFont* body_font);
  ~LocalCoopNotices() override;

  bool NeedsContinuousPaint() const override { return showing_; }
  void OnDraw(ImGuiIO& io) override;

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // What the last frame showed.
  int disconnected_shown() const { return disconnected_shown_; }
  bool connected_shown() const { return connected_shown_; }
  const std::string& unreadable_shown() const { return unreadable_shown_name_; }

 private:
  void TakeOverWithUnassigned(int player);
  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  std::string gamertag_;
  ImFont* title_font_;
  ImFont* body_font_;
  bool showing_ = false;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  std::set<rex::input::DeviceId> known_;
  bool known_initialized_ = false;
  rex::input::DeviceInfo connected_;
  TimePoint connected_at_{};
  TimePoint unreadable_checked_at_{};
  bool unreadable_checked_ = false;
  std::set<std::string> unreadable_shown_;
  std::string unreadable_name_;
  TimePoint unreadable_at_{};
  int disconnected_shown_ = 0;
  bool connected_shown_ = false;
  std::string unreadable_shown_name_;
  Clock clock_;
};

}  // namespace tolva
